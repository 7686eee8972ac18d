// The cutter end to end: the built program runs in a fresh folder, and every
// byte of its output, its exit status and every file it leaves are checked.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "image_builder.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::RunResult;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace {

// The program writes its messages' bytes as they are, with LF line ends,
// on every platform; on Windows its standard streams are binary.
const std::string kCutter = testsupport::cutterProgram();

const std::string kCannotOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";

std::string recognised(char letter) {
    return std::string("Disk ") + letter +
           " \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";
}

// Where each file lies on the disk, written out sector by sector.
struct ExpectedCut {
    const char* name;
    std::vector<Span> spans;
};

const std::vector<ExpectedCut> kCuts = {
    {"PROG", {{150, 1, 26}, {151, 1, 26}, {152, 1, 26}, {153, 1, 10}}},
    {"DATA", {{12, 22, 26}, {13, 1, 11}}},
    {"MUS00", {{21, 5, 13}}},
    {"MUS01", {{21, 14, 20}}},
    {"MUS02", {{21, 21, 26}, {22, 1, 1}}},
    {"MUS03", {{22, 2, 12}}},
    {"MUS04", {{22, 13, 24}}},
    {"MUS05", {{22, 25, 26}, {23, 1, 11}}},
    {"MUS06", {{23, 12, 19}}},
    {"MUS07", {{91, 1, 2}}},
    {"MUS08", {{91, 3, 10}}},
    {"MUS09", {{91, 11, 17}}},
    {"MUS10", {{91, 18, 23}}},
    {"MUS11", {{91, 24, 26}, {92, 1, 4}}},
};

using Files = std::map<std::string, std::string>;

// The fourteen files of a complete disk whose sectors carry tag.
Files completeFiles(char tag) {
    Files files;
    for (const ExpectedCut& cut : kCuts)
        files[cut.name] = testsupport::asString(spanBytes(tag, cut.spans));
    return files;
}

std::string cuttingLines(const Files& files, const char* skipped = nullptr) {
    std::string out;
    for (const ExpectedCut& cut : kCuts) {
        if (skipped != nullptr && std::strcmp(cut.name, skipped) == 0) continue;
        if (files.count(cut.name) != 0) out += std::string("cutting ... ") + cut.name + "\n";
    }
    return out;
}

std::string allCuttingLines() {
    return cuttingLines(completeFiles('A'));
}

class Cutter : public ::testing::Test {
protected:
    RunResult cut(const std::vector<Disk>& disks, bool merge = false) {
        writeFile(imagePath, build(disks));
        return testsupport::runProgram(kCutter, {"cutter", imagePath}, work.path(), merge);
    }
    Files files() const { return testsupport::filesIn(work.path()); }

    ScratchDir work;
    ScratchDir input;
    std::string imagePath = input / "image.d88";
};

TEST_F(Cutter, CutsDiskAOfThreeRecognisedDisks) {
    const RunResult r = cut({softwareDisk('A'), softwareDisk('B'), softwareDisk('C')});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, recognised('A') + recognised('B') + recognised('C'));
    EXPECT_EQ(r.out, allCuttingLines());
    EXPECT_EQ(files(), completeFiles('A'));
}

TEST_F(Cutter, EveryDiskAIsCutAndTheLaterReplacesTheEarlier) {
    Disk second = softwareDisk('A', '2');
    second.tracks.erase(150);  // no PROG on the second disk A
    const RunResult r = cut({softwareDisk('A'), softwareDisk('B'), second});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, recognised('A') + recognised('B') + recognised('A'));
    Files expected = completeFiles('2');
    expected["PROG"] = completeFiles('A')["PROG"];
    EXPECT_EQ(r.out, allCuttingLines() + cuttingLines(expected, "PROG"));
    EXPECT_EQ(files(), expected);
}

struct RecognitionCase {
    const char* what;
    std::vector<Disk> disks;
    std::string err;
};

void PrintTo(const RecognitionCase& c, std::ostream* os) {
    *os << c.what;
}

class Recognition : public Cutter, public ::testing::WithParamInterface<RecognitionCase> {};

TEST_P(Recognition, ReportsOnlyDisksThatCarryTheSignatureAndCutsNone) {
    const RunResult r = cut(GetParam().disks);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files(), Files{});
}

Disk withIdSector(Disk d, Sector id) {
    d.tracks[1].sectors[0] = std::move(id);
    return d;
}

// A disk A whose identification sector holds only its first bytes.
Disk shortIdentification(std::size_t length) {
    Sector id = idSector('A');
    id.data.resize(length);
    return withIdSector(softwareDisk('A'), id);
}

Disk withoutTrack(Disk d, int track) {
    d.tracks.erase(track);
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Cutter, Recognition,
    ::testing::Values(
        RecognitionCase{"lowercase a", {softwareDisk('a')}, recognised('a')},
        RecognitionCase{"letter byte outside ASCII", {softwareDisk('\x8A')}, recognised('\x8A')},
        RecognitionCase{"signature in another case",
                        {withIdSector(softwareDisk('A'), idSector('A', ":KestivoPC-9801"))},
                        ""},
        RecognitionCase{"signature one byte off",
                        {withIdSector(softwareDisk('A'), idSector('A', ":kestivoPC-9802"))},
                        ""},
        RecognitionCase{"no track 1", {withoutTrack(softwareDisk('A'), 1)}, ""},
        RecognitionCase{"no file of disks", {}, ""},
        // After disk B's sector the buffer holds a whole signature; a short
        // identification sector must not borrow its missing bytes from it.
        RecognitionCase{"1-byte identification after disk B",
                        {softwareDisk('B'), shortIdentification(1)},
                        recognised('B')},
        RecognitionCase{"15-byte identification after disk B",
                        {softwareDisk('B'), shortIdentification(15)},
                        recognised('B')}),
    [](const auto& info) { return testsupport::caseName(info.param.what); });

TEST_F(Cutter, WithoutTrack150ThereIsNoProgAndTheRestIsCut) {
    const RunResult r = cut({withoutTrack(softwareDisk('A'), 150)});
    Files expected = completeFiles('A');
    expected.erase("PROG");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, recognised('A'));
    EXPECT_EQ(r.out, cuttingLines(expected));
    EXPECT_EQ(files(), expected);
}

// Track 150 without R 11: PROG holds ten sectors, then zero bytes.
Disk progMissingEleventhSector() {
    Disk d = softwareDisk('A');
    auto& sectors = d.tracks[150].sectors;
    sectors.erase(sectors.begin() + 10);
    return d;
}

TEST_F(Cutter, AShortRunIsZeroFilledAndWarnedAbout) {
    const RunResult r = cut({progMissingEleventhSector()});
    Files expected = completeFiles('A');
    expected["PROG"] =
        testsupport::asString(spanBytes('A', {{150, 1, 10}})) + std::string(22528 - 2560, '\0');
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              recognised('A') +
                  "warning: PROG: only 2560 of 22528 bytes could be read; the rest is zero\n");
    EXPECT_EQ(r.out, allCuttingLines());
    EXPECT_EQ(files(), expected);
}

TEST_F(Cutter, AShortRunAfterALongOneHoldsNothingOfEitherEarlierRead) {
    // DATA's third sector has 100 bytes only; the buffer still holds PROG.
    Disk d = softwareDisk('A');
    d.tracks[12].sectors[23].data.resize(100);
    const RunResult r = cut({d});
    Files expected = completeFiles('A');
    expected["DATA"] =
        testsupport::asString(spanBytes('A', {{12, 22, 23}})) + std::string(4096 - 512, '\0');
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, recognised('A') +
                         "warning: DATA: only 512 of 4096 bytes could be read; the rest is zero\n");
    EXPECT_EQ(files(), expected);
}

// Disk A's track 153 has an R 27 where R 10 should be, and its counts lie;
// its last record claims the 688 bytes of disk B's header as well, so that a
// walk that went on past disk A's end would run through disk B and find B's
// R 10 of track 153.
Disk lastTrackRunningIntoTheNextDisk() {
    Disk d = softwareDisk('A');
    auto& sectors = d.tracks[153].sectors;
    sectors[9].r = 27;
    for (Sector& s : sectors) s.count = 99;
    sectors.back().dataLength = 256 + 0x2B0;
    return d;
}

TEST_F(Cutter, NoSectorOfTheNextDiskLandsInAFile) {
    const RunResult r = cut({lastTrackRunningIntoTheNextDisk(), softwareDisk('B')});
    Files expected = completeFiles('A');
    expected["PROG"] = testsupport::asString(spanBytes(
                           'A', {{150, 1, 26}, {151, 1, 26}, {152, 1, 26}, {153, 1, 9}})) +
                       std::string(256, '\0');
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              recognised('A') +
                  "warning: PROG: only 22272 of 22528 bytes could be read; the rest is zero\n" +
                  recognised('B'));
    EXPECT_EQ(files(), expected);
}

TEST_F(Cutter, MessagesKeepTheirOrderWhenBothStreamsGoToOneFile) {
    const RunResult r = cut({progMissingEleventhSector()}, true);
    const std::string cutting = allCuttingLines();
    const std::string firstLine = "cutting ... PROG\n";
    EXPECT_EQ(r.out,
              recognised('A') + firstLine +
                  "warning: PROG: only 2560 of 22528 bytes could be read; the rest is zero\n" +
                  cutting.substr(firstLine.size()));
}

TEST_F(Cutter, ReplacesAnExistingFile) {
    writeFile(work / "PROG", Bytes(30000, 'x'));
    const RunResult r = cut({softwareDisk('A')});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), completeFiles('A'));
}

// What this platform's C library says when a folder stands where a file
// is to be created.
std::string folderInTheWay(const fs::path& folder) {
    errno = 0;
    std::FILE* f = std::fopen(folder.string().c_str(), "wb");
    const int error = errno;
    if (f != nullptr) std::fclose(f);
    return std::strerror(error);
}

TEST_F(Cutter, ReportsAFolderInTheWayAndCutsTheRest) {
    fs::create_directory(work.path() / "PROG");
    const RunResult r = cut({softwareDisk('A')});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, allCuttingLines());
    EXPECT_EQ(r.err, recognised('A') +
                         "cannot write PROG: " + folderInTheWay(work.path() / "PROG") + "\n");
    Files expected = completeFiles('A');
    expected.erase("PROG");
    EXPECT_EQ(files(), expected);
}

TEST_F(Cutter, ReportsAFullDiskAndCutsTheRest) {
    std::error_code error;
    fs::create_symlink("/dev/full", work.path() / "DATA", error);  // a large file
    if (error || !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to write to";
    fs::create_symlink("/dev/full", work.path() / "MUS07");  // and a small one
    const RunResult r = cut({softwareDisk('A')});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, allCuttingLines());
    EXPECT_EQ(r.err, recognised('A') + "cannot write DATA: " + std::strerror(ENOSPC) + "\n" +
                         "cannot write MUS07: " + std::strerror(ENOSPC) + "\n");
    Files expected = completeFiles('A');
    Files written = files();
    for (const char* name : {"DATA", "MUS07"}) {
        expected.erase(name);
        written.erase(name);  // /dev/full reads as zeros
    }
    EXPECT_EQ(written, expected);
}

TEST_F(Cutter, OpensAnImageInAFolderWithAJapaneseName) {
    // On Windows the ANSI code page can't spell these names; the path must
    // travel as a wide string all the way to the file being opened.
    const fs::path folder = input.path() / fs::u8path(u8"\u30C7\u30A3\u30B9\u30AF");  // "disk"
    fs::create_directory(folder);
    const fs::path image = folder / fs::u8path(u8"\u30B2\u30FC\u30E0.d88");  // "game.d88"
    writeFile(image, build({softwareDisk('A')}));
    const RunResult r = testsupport::runProgram(kCutter, {"cutter", image.u8string()}, work.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, recognised('A'));
    EXPECT_EQ(r.out, allCuttingLines());
    EXPECT_EQ(files(), completeFiles('A'));
}

TEST_F(Cutter, ReportsAReadOnlyFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders have no write bit";
#else
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
#endif
    fs::permissions(work.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const RunResult r = cut({softwareDisk('A')});
    EXPECT_EQ(r.status, 1);
    std::string err = recognised('A');
    for (const ExpectedCut& c : kCuts)
        err += std::string("cannot write ") + c.name + ": " + std::strerror(EACCES) + "\n";
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out, allCuttingLines());
}

// ---------------------------------------------------------- command line

struct CommandLineCase {
    const char* what;
    std::vector<std::string> argv;
    std::string err;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.what;
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, FailsWithAMessageAndStatus1) {
    if (GetParam().argv.empty()) {
#ifdef _WIN32
        GTEST_SKIP() << "Windows always passes argument 0";
#endif
        if (testsupport::emulatorCommand() != nullptr)
            GTEST_SKIP() << "an emulator always passes argument 0";
    }
    ScratchDir work;
    writeFile(work / "a.d88", build({softwareDisk('A')}));
    const RunResult r = testsupport::runProgram(kCutter, GetParam().argv, work.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(testsupport::filesIn(work.path()).size(), 1u);  // the image alone
}

INSTANTIATE_TEST_SUITE_P(
    Cutter, CommandLine,
    ::testing::Values(
        CommandLineCase{"no argument", {"./cut"}, "Usage: ./cut [d88file]\n"},
        CommandLineCase{"two arguments", {"cutter", "a.d88", "a.d88"}, "Usage: cutter [d88file]\n"},
        CommandLineCase{"no argument 0 at all", {}, "Usage: cutter [d88file]\n"},
        CommandLineCase{"a path that does not exist", {"cutter", "missing.d88"}, kCannotOpen},
        CommandLineCase{"a directory", {"cutter", "."}, kCannotOpen}),
    [](const auto& info) { return testsupport::caseName(info.param.what); });

}  // namespace
