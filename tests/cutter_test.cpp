// The cutter end to end: the built program runs in a fresh folder, and every
// byte of its output, its exit status and every file it leaves are checked.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "image_builder.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::recognised;
using testsupport::RunResult;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace {

using testsupport::operator<<;

// The program writes its messages' bytes as they are, with LF line ends,
// on every platform; on Windows its standard streams are binary.
const std::string kCutter = testsupport::cutterProgram();

const std::string kCannotOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";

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

// The warning for a cut whose first sector, at the address given, can't be
// read.
std::string nothingRead(const std::string& name, const std::string& address) {
    return "warning: " + name + ": nothing could be read (" + address +
           " is missing or short); no file written\n";
}

std::string noDiskOfTheSoftware(const std::string& image) {
    return "cutter: no disk of this software in " + image + " (see d88info " + image + ")\n";
}

std::string noDiskA(const std::string& image) {
    return "cutter: no disk A in " + image + ": no file cut\n";
}

std::string cannotOpen(const std::string& image, int error) {
    return kCannotOpen + "cutter: cannot open " + image + ": " + std::strerror(error) + "\n";
}

class Cutter : public ::testing::Test {
protected:
    RunResult cut(const std::vector<Disk>& disks, bool merge = false) {
        writeFile(imagePath, build(disks));
        return testsupport::runProgram(kCutter, {"cutter", imagePath}, work.path(), merge);
    }
    RunResult cut(const std::vector<Disk>& disks, const testsupport::RunOptions& options) {
        writeFile(imagePath, build(disks));
        return testsupport::runProgram(kCutter, {"cutter", imagePath}, work.path(), options);
    }
    // Root may write any file and enter any folder: as root, the program
    // runs as nobody, and both folders are given to nobody first.
    RunResult cutUnprivileged(const std::vector<Disk>& disks) {
        testsupport::giveToUnprivileged(work.path());
        testsupport::giveToUnprivileged(input.path());
        testsupport::RunOptions options;
        options.unprivileged = true;
        return cut(disks, options);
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
    EXPECT_EQ(r.err, recognised('A') + recognised('B') + recognised('A') +
                         "warning: disk 2 is also disk A: its files replace those of disk 0\n" +
                         nothingRead("PROG", "track 150 C 75 H 0 R 1 N 1"));
    Files expected = completeFiles('2');
    expected["PROG"] = completeFiles('A')["PROG"];
    EXPECT_EQ(r.out, allCuttingLines() + cuttingLines(expected, "PROG"));
    EXPECT_EQ(files(), expected);
}

// A case's disks are made when it runs, not when the program starts, which
// ctest does once for every test.
struct RecognitionCase {
    const char* what;
    std::function<std::vector<Disk>()> disks;
    std::string err;
};

class Recognition : public Cutter, public ::testing::WithParamInterface<RecognitionCase> {};

// The pass ends by saying why nothing was cut: no disk carries the
// signature, or those that do are no disk A.
TEST_P(Recognition, ReportsOnlyDisksThatCarryTheSignatureAndCutsNone) {
    const RunResult r = cut(GetParam().disks());
    const std::string& said = GetParam().err;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, said + (said.empty() ? noDiskOfTheSoftware(imagePath) : noDiskA(imagePath)));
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
        RecognitionCase{"lowercase a", [] { return std::vector<Disk>{softwareDisk('a')}; },
                        recognised('a')},
        RecognitionCase{"letter byte outside ASCII",
                        [] { return std::vector<Disk>{softwareDisk('\x8A')}; }, recognised('\x8A')},
        RecognitionCase{"signature in another case",
                        [] {
                            return std::vector<Disk>{
                                withIdSector(softwareDisk('A'), idSector('A', ":KestivoPC-9801"))};
                        },
                        ""},
        RecognitionCase{"signature one byte off",
                        [] {
                            return std::vector<Disk>{
                                withIdSector(softwareDisk('A'), idSector('A', ":kestivoPC-9802"))};
                        },
                        ""},
        RecognitionCase{"no track 1",
                        [] { return std::vector<Disk>{withoutTrack(softwareDisk('A'), 1)}; }, ""},
        RecognitionCase{"no file of disks", [] { return std::vector<Disk>{}; }, ""},
        // After disk B's sector the buffer holds a whole signature; a short
        // identification sector must not borrow its missing bytes from it.
        RecognitionCase{"1-byte identification after disk B",
                        [] {
                            return std::vector<Disk>{softwareDisk('B'), shortIdentification(1)};
                        },
                        recognised('B')},
        RecognitionCase{"15-byte identification after disk B",
                        [] {
                            return std::vector<Disk>{softwareDisk('B'), shortIdentification(15)};
                        },
                        recognised('B')}),
    testsupport::NameByWhat());

struct NothingReadCase {
    const char* what;
    std::function<Disk()> disk;
    const char* name;
    const char* address;
};

class NothingRead : public Cutter, public ::testing::WithParamInterface<NothingReadCase> {};

// The file is missing, and so is its progress line; a warning on standard
// error, in the order of the cuts, says which sector was not found, and the
// exit status stays 0.
TEST_P(NothingRead, IsWarnedAboutAndTheRestIsCut) {
    const NothingReadCase& tc = GetParam();
    const RunResult r = cut({tc.disk()}, true);
    Files expected = completeFiles('A');
    expected.erase(tc.name);
    EXPECT_EQ(r.status, 0);
    std::string merged = recognised('A');
    for (const ExpectedCut& c : kCuts) {
        merged += c.name == std::string(tc.name) ? nothingRead(c.name, tc.address)
                                                 : std::string("cutting ... ") + c.name + "\n";
    }
    EXPECT_EQ(r.out, merged);
    EXPECT_EQ(files(), expected);
}

Disk withShortSector(Disk d, int track, std::size_t index, std::size_t length) {
    d.tracks[track].sectors[index].data.resize(length);
    return d;
}

Disk withoutSector(Disk d, int track, std::ptrdiff_t index) {
    auto& sectors = d.tracks[track].sectors;
    sectors.erase(sectors.begin() + index);
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Cutter, NothingRead,
    ::testing::Values(NothingReadCase{"no track 150",
                                      [] { return withoutTrack(softwareDisk('A'), 150); }, "PROG",
                                      "track 150 C 75 H 0 R 1 N 1"},
                      NothingReadCase{"MUS00's first sector short",
                                      [] { return withShortSector(softwareDisk('A'), 21, 4, 100); },
                                      "MUS00", "track 21 C 10 H 1 R 5 N 1"},
                      NothingReadCase{"DATA's first sector gone",
                                      [] { return withoutSector(softwareDisk('A'), 12, 21); },
                                      "DATA", "track 12 C 6 H 0 R 22 N 1"}),
    testsupport::NameByWhat());

// Some tools write a 672-byte header, whose table has 160 entries; the
// cutter never looks past track 153, so it cuts the same files.
TEST_F(Cutter, CutsADiskWithA672ByteHeaderAsAnyOther) {
    Disk a = softwareDisk('A');
    a.headerSize = 0x2A0;
    Disk b = softwareDisk('B');
    b.headerSize = 0x2A0;
    const RunResult r = cut({a, b});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, recognised('A') + recognised('B'));
    EXPECT_EQ(r.out, allCuttingLines());
    EXPECT_EQ(files(), completeFiles('A'));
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

TEST_F(Cutter, ReplacesAnExistingFileAndKeepsItsPermissions) {
    // Modes the file-creation mask leaves whole and one it would cut down.
    using fs::perms;
    const std::map<std::string, perms> modes = {
        {"PROG", perms::owner_read | perms::owner_write},
        {"DATA", perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                     perms::others_read | perms::others_write},
        {"MUS00", perms::owner_read | perms::owner_write | perms::group_read},
    };
    for (const auto& [name, mode] : modes) {
        writeFile(work / name, Bytes(30000, 'x'));
        fs::permissions(work.path() / name, mode);
    }
#ifndef _WIN32
    const mode_t mask = umask(022);
#endif
    const RunResult r = cut({softwareDisk('A')});
#ifndef _WIN32
    umask(mask);
#endif
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), completeFiles('A'));
#ifndef _WIN32
    for (const auto& [name, mode] : modes) {
        EXPECT_EQ(fs::status(work.path() / name).permissions(), mode) << name;
    }
    // A new file gets what the mask leaves.
    EXPECT_EQ(fs::status(work.path() / "MUS01").permissions(),
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
#endif
}

TEST_F(Cutter, AFileRootReplacesKeepsItsOwnerAndGroup) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no owner and group of this kind";
#else
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    writeFile(work / "PROG", Bytes(5, 'p'));
    ASSERT_EQ(chown((work / "PROG").c_str(), 1234, 2345), 0);
    ASSERT_EQ(chmod((work / "PROG").c_str(), 0640), 0);
    const RunResult r = cut({softwareDisk('A')});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), completeFiles('A'));
    struct stat prog;
    ASSERT_EQ(stat((work / "PROG").c_str(), &prog), 0);
    EXPECT_EQ(prog.st_uid, 1234u);
    EXPECT_EQ(prog.st_gid, 2345u);
    EXPECT_EQ(prog.st_mode & 07777, 0640u);
    // The files that replaced nothing are root's.
    struct stat data;
    ASSERT_EQ(stat((work / "DATA").c_str(), &data), 0);
    EXPECT_EQ(data.st_uid, 0u);
#endif
}

TEST_F(Cutter, LeavesAFileItMayNotWriteAsItIs) {
#ifdef _WIN32
    GTEST_SKIP() << "the read-only attribute is tested with the folder in the way";
#else
    if (!testsupport::permissionsBind())
        GTEST_SKIP() << "root, and can't run the cutter as nobody here";
    writeFile(work / "DATA", Bytes(5, 'd'));
    fs::permissions(work.path() / "DATA", fs::perms::owner_read);
    const RunResult r = cutUnprivileged({softwareDisk('A')});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, recognised('A') + "cannot write DATA: " + std::strerror(EACCES) + "\n");
    Files expected = completeFiles('A');
    expected["DATA"] = "ddddd";
    EXPECT_EQ(files(), expected);
#endif
}

// ------------------------------------------ the image at an output's name

struct ImageAtANameCase {
    const char* what;
    const char* name;
    enum { itself, symbolicLink, hardLink } how;
};

class ImageAtAName : public Cutter, public ::testing::WithParamInterface<ImageAtANameCase> {};

TEST_P(ImageAtAName, IsLeftAloneAndTheRestIsCut) {
    const ImageAtANameCase& tc = GetParam();
    const Bytes image = build({softwareDisk('A'), softwareDisk('B')});
    const fs::path atName = work.path() / tc.name;
    std::string path = imagePath;
    writeFile(imagePath, image);
    std::error_code error;
    switch (tc.how) {
        case ImageAtANameCase::itself:
            fs::rename(imagePath, atName);
            path = tc.name;
            break;
        case ImageAtANameCase::symbolicLink:
            fs::create_symlink(imagePath, atName, error);
            break;
        case ImageAtANameCase::hardLink:
            fs::create_hard_link(imagePath, atName, error);
            break;
    }
    if (error) GTEST_SKIP() << "cannot make the link here: " << error.message();

    const RunResult r = testsupport::runProgram(kCutter, {"cutter", path}, work.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, allCuttingLines());
    EXPECT_EQ(r.err, recognised('A') + "cannot write " + tc.name +
                         ": it is the image being read\n" + recognised('B'));
    Files expected = completeFiles('A');
    expected[tc.name] = testsupport::asString(image);
    EXPECT_EQ(files(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cutter, ImageAtAName,
    ::testing::Values(ImageAtANameCase{"the image named PROG", "PROG", ImageAtANameCase::itself},
                      ImageAtANameCase{"the image named MUS11", "MUS11", ImageAtANameCase::itself},
                      ImageAtANameCase{"DATA a symbolic link to the image", "DATA",
                                       ImageAtANameCase::symbolicLink},
                      ImageAtANameCase{"DATA another name of the image", "DATA",
                                       ImageAtANameCase::hardLink}),
    testsupport::NameByWhat());

// Disk A as NFD r0 whose last slot says N 0 where 256 bytes are stored:
// its table accounts for 128 bytes less than the file holds.
Bytes nfdOfMismatchedTable() {
    Bytes nfd = imagebuilder::buildNfdR0(softwareDisk('A'));
    nfd.at(0x120 + (153 * 26 + 25) * 16 + 3) = 0;
    return nfd;
}

// A container whose table, header or map accounts for other data than
// the file holds is cut all the same, and one warning names the disk and
// says where: the NFD r1 track counting 1 sector where 26 are
// stored, an NFD r0 slot of N 0, and FDI and DIM files with data past
// what they account for.
TEST_F(Cutter, WarnsOnceOfATableThatDoesNotMatchTheFile) {
    struct Mismatch {
        const char* what;
        Bytes image;
        std::string place;
    };
    const imagebuilder::Geometry uniform = {77, 26, 1, false};
    Bytes counted = imagebuilder::buildNfdR1(softwareDisk('A'));
    const std::size_t header = counted.at(0x120 + 4 * 20) | counted.at(0x121 + 4 * 20) << 8 |
                               counted.at(0x122 + 4 * 20) << 16;  // track 20's header
    counted.at(header) = 1;
    counted.at(header + 1) = 0;
    Bytes fdi = imagebuilder::buildFdi(imagebuilder::uniformSoftwareDisk('A'), uniform);
    fdi.resize(fdi.size() + 6400, 0);
    Bytes dim = imagebuilder::buildDim(imagebuilder::uniformSoftwareDisk('A'), 17, uniform);
    dim.resize(dim.size() + 6400, 0);
    const std::string anywhere =
        "; every sector from track 0 on can be read from the wrong place\n";
    const Mismatch cases[] = {
        {"an NFD r1 track counting 1 sector of 26", counted,
         "the table accounts for 1,015,296 bytes of data, the file holds 6,400 more after track "
         "153" +
             anywhere},
        {"an NFD r0 slot of N 0", nfdOfMismatchedTable(),
         "the table accounts for 1,021,568 bytes of data, the file holds 128 more after track 153" +
             anywhere},
        {"an FDI with data past its body", fdi,
         "the header accounts for 1,025,024 bytes of data, the file holds 6,400 more after track "
         "153" +
             anywhere},
        {"a DIM with data past its map's tracks", dim,
         "the map accounts for 1,025,024 bytes of data, the file holds 6,400 more after track 153" +
             anywhere},
    };
    for (const Mismatch& m : cases) {
        fs::remove_all(work.path());
        fs::create_directories(work.path());
        writeFile(imagePath, m.image);
        const RunResult r = testsupport::runProgram(kCutter, {"cutter", imagePath}, work.path());
        EXPECT_EQ(r.status, 0) << m.what;
        EXPECT_EQ(r.err, recognised('A') +
                             "warning: disk 0 is read from a table that does not match the file: " +
                             m.place)
            << m.what;
        EXPECT_EQ(r.out, allCuttingLines()) << m.what;
        EXPECT_EQ(files().size(), 14u) << m.what;
    }
}

// A block device is read as a file is: here a loop device over the image,
// padded to whole 512-byte blocks, which is all a loop device holds.
TEST_F(Cutter, CutsTheImageOnABlockDevice) {
#ifdef _WIN32
    GTEST_SKIP() << "loop devices are Linux's";
#else
    const char* const losetup = "/usr/sbin/losetup";
    if (geteuid() != 0 || !fs::exists(losetup) || testsupport::emulatorCommand() != nullptr)
        GTEST_SKIP() << "a loop device takes root and losetup, and no emulator";
    Bytes image = build({softwareDisk('A')});
    image.resize((image.size() + 511) / 512 * 512, 0);
    writeFile(imagePath, image);
    const RunResult attached = testsupport::runProgram(
        losetup, {"losetup", "--find", "--show", "--read-only", imagePath}, input.path());
    if (attached.status != 0) GTEST_SKIP() << "no loop device here: " << attached.err;
    const std::string device = attached.out.substr(0, attached.out.find('\n'));
    const RunResult r = testsupport::runProgram(kCutter, {"cutter", device}, work.path());
    (void)testsupport::runProgram(losetup, {"losetup", "--detach", device}, input.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, recognised('A'));
    EXPECT_EQ(files(), completeFiles('A'));
#endif
}

// ------------------------------------ whatever else stands at the name

struct AtTheNameCase {
    const char* what;
    // Makes it stand at PROG in work; "other" in input is the file a link
    // there names, when it exists.
    void (*make)(const fs::path& prog, const fs::path& other);
    bool otherExists;
};

class AtTheName : public Cutter, public ::testing::WithParamInterface<AtTheNameCase> {};

TEST_P(AtTheName, IsReplacedNeverWrittenThrough) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links, hard links and FIFOs are tested on POSIX systems";
#else
    const AtTheNameCase& tc = GetParam();
    const fs::path other = input.path() / "other";
    GetParam().make(work.path() / "PROG", other);
    testsupport::RunOptions options;
    options.timeoutSeconds = 30;  // a FIFO opened for writing would block
    const RunResult r = cut({softwareDisk('A')}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, recognised('A'));
    EXPECT_FALSE(fs::is_symlink(work.path() / "PROG"));
    EXPECT_EQ(files(), completeFiles('A'));
    Files inputs = {{"image.d88", testsupport::readFile(imagePath)}};
    if (tc.otherExists) inputs["other"] = "the other file";
    EXPECT_EQ(testsupport::filesIn(input.path()), inputs);
#endif
}

#ifndef _WIN32
void writeOther(const fs::path& other) {
    writeFile(other, {'t', 'h', 'e', ' ', 'o', 't', 'h', 'e', 'r', ' ', 'f', 'i', 'l', 'e'});
}

void symbolicLinkToOther(const fs::path& prog, const fs::path& other) {
    writeOther(other);
    fs::create_symlink(other, prog);
}

void symbolicLinkToNothing(const fs::path& prog, const fs::path& other) {
    fs::create_symlink(other, prog);
}

void hardLinkToOther(const fs::path& prog, const fs::path& other) {
    writeOther(other);
    fs::create_hard_link(other, prog);
}

void fifo(const fs::path& prog, const fs::path&) {
    if (mkfifo(prog.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

const std::vector<AtTheNameCase> kAtTheName = {
    {"a symbolic link to another file", symbolicLinkToOther, true},
    {"a symbolic link to nothing", symbolicLinkToNothing, false},
    {"another name of another file", hardLinkToOther, true},
    {"a FIFO", fifo, false},
};
#else
const std::vector<AtTheNameCase> kAtTheName = {
    {"links and FIFOs", nullptr, false},
};
#endif

INSTANTIATE_TEST_SUITE_P(Cutter, AtTheName, ::testing::ValuesIn(kAtTheName),
                         testsupport::NameByWhat());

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

TEST_F(Cutter, AFailedRewriteLeavesTheEarlierFileAsItWas) {
#ifdef _WIN32
    GTEST_SKIP() << "no file-size limit to set on Windows";
#else
    // A file-size limit makes PROG's write fail part way; the PROG of an
    // earlier run stays whole, and no temporary file is left.
    writeFile(work / "PROG", Bytes(5, 'p'));
    testsupport::RunOptions options;
    options.fileSizeLimit = 8192;
    const RunResult r = cut({softwareDisk('A')}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, allCuttingLines());
    EXPECT_EQ(r.err, recognised('A') + "cannot write PROG: " + std::strerror(EFBIG) + "\n");
    Files expected = completeFiles('A');
    expected["PROG"] = "ppppp";
    EXPECT_EQ(files(), expected);
#endif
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

TEST_F(Cutter, WritesIntoAFolderWithAJapaneseName) {
    const fs::path folder = work.path() / fs::u8path(u8"\u51FA\u529B");  // "output"
    fs::create_directory(folder);
    writeFile(imagePath, build({softwareDisk('A')}));
    const RunResult r = testsupport::runProgram(
        kCutter, {"cutter", "-C", folder.u8string(), imagePath}, input.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, recognised('A'));
    EXPECT_EQ(testsupport::filesIn(folder), completeFiles('A'));

    // A folder that is not there is named as it was given, in UTF-8 on
    // every platform.
    const fs::path missing = work.path() / fs::u8path(u8"\u7121\u3044");  // "absent"
    const RunResult refused = testsupport::runProgram(
        kCutter, {"cutter", "-C", missing.u8string(), imagePath}, input.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "cutter: cannot use " + missing.u8string() + ": " + std::strerror(ENOENT) + "\n");
}

TEST_F(Cutter, ReportsAReadOnlyFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders have no write bit";
#else
    if (!testsupport::permissionsBind())
        GTEST_SKIP() << "root, and can't run the cutter as nobody here";
#endif
    fs::permissions(work.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const RunResult r = cutUnprivileged({softwareDisk('A')});
    EXPECT_EQ(r.status, 1);
    std::string err = recognised('A');
    for (const ExpectedCut& c : kCuts)
        err += std::string("cannot write ") + c.name + ": " + std::strerror(EACCES) + "\n";
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out, allCuttingLines());
}

TEST_F(Cutter, RefusesAFolderItCannotEnterBeforeReadingTheImage) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders have no search bit";
#else
    if (!testsupport::permissionsBind())
        GTEST_SKIP() << "root, and can't run the cutter as nobody here";
#endif
    const fs::path closed = work.path() / "closed";
    fs::create_directory(closed);
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write);
    testsupport::giveToUnprivileged(work.path());
    testsupport::RunOptions unprivileged;
    unprivileged.unprivileged = true;
    const RunResult r = testsupport::runProgram(kCutter, {"cutter", "-C", "closed", "missing.d88"},
                                                work.path(), unprivileged);
    fs::permissions(closed, fs::perms::owner_all);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("cutter: cannot use closed: ") + std::strerror(EACCES) + "\n");
}

// ------------------------------------------------ failing standard streams

struct StreamCase {
    const char* what;
    testsupport::Stream out;
    testsupport::Stream err;
    int error;  // the errno the cutter names at the end, 0 for none
};

class FailingStream : public Cutter, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(FailingStream, CutsEveryFileAndSaysOnceWhatFailed) {
#ifdef _WIN32
    GTEST_SKIP() << "pipes with no reader, /dev/full and closed streams are set up on POSIX";
#else
    const StreamCase& tc = GetParam();
    testsupport::RunOptions options;
    options.out = tc.out;
    options.err = tc.err;
    const RunResult r = cut({softwareDisk('A')}, options);
    EXPECT_EQ(r.status, tc.error == 0 ? 0 : 1);
    if (tc.err == testsupport::Stream::captured) {
        EXPECT_EQ(r.err, recognised('A') + "cutter: cannot write standard output: " +
                             std::strerror(tc.error) + "\n");
    }
    if (tc.out == testsupport::Stream::captured) {
        EXPECT_EQ(r.out, allCuttingLines());
    }
    EXPECT_EQ(files(), completeFiles('A'));
#endif
}

using testsupport::Stream;

INSTANTIATE_TEST_SUITE_P(
    Cutter, FailingStream,
    ::testing::Values(StreamCase{"output to a pipe no one reads", Stream::brokenPipe,
                                 Stream::captured, EPIPE},
                      StreamCase{"output to a full device", Stream::full, Stream::captured, ENOSPC},
                      StreamCase{"output closed", Stream::closed, Stream::captured, EBADF},
                      StreamCase{"only standard error failing", Stream::captured, Stream::full, 0}),
    testsupport::NameByWhat());

// ------------------------------------------------ an image with no seek

TEST_F(Cutter, RefusesAnImageFromAPipeOrFifo) {
#ifdef _WIN32
    GTEST_SKIP() << "/dev/stdin and FIFOs are POSIX";
#else
    const std::string image = testsupport::asString(build({softwareDisk('A')}));
    testsupport::RunOptions piped;
    piped.input = image;
    const RunResult fromPipe =
        testsupport::runProgram(kCutter, {"cutter", "/dev/stdin"}, work.path(), piped);
    EXPECT_EQ(fromPipe.status, 1);
    EXPECT_EQ(fromPipe.err, cannotOpen("/dev/stdin", ESPIPE));
    EXPECT_EQ(fromPipe.out, "");

    // A FIFO with a writer that has sent the image's first bytes. The test
    // holds the writing end itself, opened read-write so that the open does
    // not wait for a reader: a writer thread could wait forever, since the
    // cutter never opens the FIFO for reading at all.
    const fs::path fifo = input.path() / "fifo.d88";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_GT(write(writer, image.data(), 4096), 0);
    testsupport::RunOptions limited;
    limited.timeoutSeconds = 30;
    const RunResult fromFifo =
        testsupport::runProgram(kCutter, {"cutter", fifo.string()}, work.path(), limited);
    close(writer);
    EXPECT_EQ(fromFifo.status, 1);
    EXPECT_EQ(fromFifo.err, cannotOpen(fifo.string(), ESPIPE));
    EXPECT_EQ(files(), Files{});

    // With no writer at all the open does not wait for one.
    limited.timeoutSeconds = 10;
    const RunResult noWriter =
        testsupport::runProgram(kCutter, {"cutter", fifo.string()}, work.path(), limited);
    EXPECT_EQ(noWriter.status, 1);
    EXPECT_EQ(noWriter.err, cannotOpen(fifo.string(), ESPIPE));
#endif
}

// ------------------------------------------------------------- read errors

// strace's fault injection makes one read of the image fail: the last the
// cutter would make, found by a run that counts them.
TEST_F(Cutter, AReadErrorIsSaidOnceAndWhatWasCutIsKept) {
#ifdef _WIN32
    GTEST_SKIP() << "strace traces Linux programs";
#else
    if (testsupport::emulatorCommand() != nullptr)
        GTEST_SKIP() << "strace would trace the emulator's own reads";
    const std::string strace = testsupport::straceProgram();
    if (strace.empty()) GTEST_SKIP() << "no strace that can trace a program here";
    writeFile(imagePath, build({softwareDisk('A')}));
    const std::string image = fs::canonical(imagePath).string();
    const std::string log = input / "reads";
    std::vector<std::string> counting = testsupport::straceReads(strace, log, image);
    counting.insert(counting.end(), {kCutter, image});
    testsupport::runProgram(strace, counting, work.path());
    const long reads = testsupport::countLines(testsupport::readFile(log), "read(");
    ASSERT_GT(reads, 2);
    for (const auto& entry : fs::directory_iterator(work.path())) fs::remove(entry.path());

    std::vector<std::string> failing = testsupport::straceReads(strace, "/dev/null", image, reads);
    failing.insert(failing.end(), {kCutter, image});
    const RunResult r = testsupport::runProgram(strace, failing, work.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              recognised('A') + "cutter: cannot read " + image + ": " + std::strerror(EIO) + "\n");
    // The files cut before the failure are whole; no file is cut after it.
    const Files cut = files();
    const Files complete = completeFiles('A');
    EXPECT_GT(cut.size(), 0u);
    EXPECT_LT(cut.size(), complete.size());
    EXPECT_EQ(r.out, cuttingLines(cut));
    for (const auto& [name, bytes] : cut) EXPECT_EQ(bytes, complete.at(name)) << name;
#endif
}

// ------------------------------------------------- what reaches the disk

// A run under strace, which shows the cutter's system calls and makes one
// fail or bring a signal: how the files reach the disk, and what a failure
// there leaves.
#ifndef _WIN32
class Traced : public Cutter {
protected:
    void SetUp() override {
        if (testsupport::emulatorCommand() != nullptr)
            GTEST_SKIP() << "strace would trace the emulator's own calls";
        strace = testsupport::straceProgram();
        if (strace.empty()) GTEST_SKIP() << "no strace that can trace a program here";
    }

    RunResult traced(const std::vector<Disk>& disks, const std::vector<std::string>& options,
                     const std::vector<std::string>& cutterOptions = {}) {
        writeFile(imagePath, build(disks));
        std::vector<std::string> argv = testsupport::straceCommand(strace, log, options);
        argv.push_back(kCutter);
        argv.insert(argv.end(), cutterOptions.begin(), cutterOptions.end());
        argv.push_back(imagePath);
        return testsupport::runProgram(strace, argv, work.path());
    }

    // The lines of the last trace.
    std::vector<std::string> traceLines() const {
        std::vector<std::string> lines;
        std::istringstream in(testsupport::readFile(log));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Which call of syscall, counting from 1, is the first on a file whose
    // path holds marker, found by a run that traces them all.
    long firstCallOn(const std::string& syscall, const std::string& marker) {
        traced({softwareDisk('A')}, {"-y", "-e", "trace=" + syscall});
        for (const auto& entry : fs::directory_iterator(work.path())) fs::remove(entry.path());
        long calls = 0;
        for (const std::string& line : traceLines()) {
            if (line.rfind(syscall + "(", 0) != 0) continue;
            ++calls;
            if (line.find(marker) != std::string::npos) return calls;
        }
        return 0;
    }

    std::string strace;
    std::string log = input / "trace";
};

// The name and what stands after it up to the next character of stop.
std::string fieldAfter(const std::string& line, const std::string& start, char stop) {
    const std::size_t from = line.find(start);
    if (from == std::string::npos) return std::string();
    const std::size_t at = from + start.size();
    return line.substr(at, line.find(stop, at) - at);
}

TEST_F(Traced, EachFileIsFlushedBeforeItsRenameAndTheFolderOnceAfterTheLast) {
    const RunResult r = traced({softwareDisk('A'), softwareDisk('A', '2')},
                               {"-y", "-e", "trace=fdatasync,fsync,rename,renameat,renameat2"});
    ASSERT_EQ(r.status, 0);
    std::set<std::string> flushed;  // temporary files flushed and not yet renamed
    int flushes = 0;
    int renames = 0;
    int lastRename = -1;
    std::vector<int> folderFlushes;
    const std::vector<std::string> lines = traceLines();
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        const bool succeeded = line.size() > 3 && line.compare(line.size() - 3, 3, "= 0") == 0;
        if (line.rfind("fdatasync(", 0) == 0 && succeeded) {
            flushed.insert(fs::path(fieldAfter(line, "<", '>')).filename().string());
            ++flushes;
        } else if (line.rfind("rename", 0) == 0 && succeeded) {
            EXPECT_EQ(flushed.erase(fieldAfter(line, "\"", '"')), 1u) << "not flushed: " << line;
            ++renames;
            lastRename = i;
        } else if (line.rfind("fsync(", 0) == 0) {
            EXPECT_EQ(fs::path(fieldAfter(line, "<", '>')), fs::canonical(work.path())) << line;
            folderFlushes.push_back(i);
        }
    }
    EXPECT_EQ(flushes, 28);
    EXPECT_EQ(renames, 28);
    ASSERT_EQ(folderFlushes.size(), 1u);
    EXPECT_GT(folderFlushes[0], lastRename);
    EXPECT_EQ(files(), completeFiles('2'));
}

struct FailedCallCase {
    const char* what;
    const char* syscall;
    const char* error;  // the errno strace makes it fail with
    int errorNumber;    // the same
};

class FailedCall : public Traced, public ::testing::WithParamInterface<FailedCallCase> {};

// A failed flush or close of PROG's temporary file is a failed write: its
// line, the earlier PROG left as it was, the temporary file removed, the
// other files cut, and exit status 1.
TEST_P(FailedCall, OnATemporaryFileIsAFailedWrite) {
    const FailedCallCase& tc = GetParam();
    const long call = firstCallOn(tc.syscall, ".PROG.cutter-");
    ASSERT_GT(call, 0);
    writeFile(work / "PROG", Bytes(5, 'p'));
    const RunResult r =
        traced({softwareDisk('A')}, {"-e", "trace=" + std::string(tc.syscall), "-e",
                                     "inject=" + std::string(tc.syscall) + ":error=" + tc.error +
                                         ":when=" + std::to_string(call)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              recognised('A') + "cannot write PROG: " + std::strerror(tc.errorNumber) + "\n");
    EXPECT_EQ(r.out, allCuttingLines());
    Files expected = completeFiles('A');
    expected["PROG"] = "ppppp";
    EXPECT_EQ(files(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cutter, FailedCall,
                         ::testing::Values(FailedCallCase{"flush", "fdatasync", "EIO", EIO},
                                           FailedCallCase{"close", "close", "EDQUOT", EDQUOT}),
                         testsupport::NameByWhat());

struct FolderFlushCase {
    const char* what;
    const char* error;   // the errno strace makes the folder's flush fail with
    int errorNumber;     // the same
    bool failure;        // whether it is said and makes the status 1
    bool toD88 = false;  // the run writes new.d88 instead of cutting
};

class FolderFlush : public Traced, public ::testing::WithParamInterface<FolderFlushCase> {};

// A failed flush of the folder is said at the end; a file system that
// can't flush a folder at all (EINVAL) leaves nothing more to be done. The
// same holds for the folder of the image --to-d88 writes.
TEST_P(FolderFlush, FailsUnlessTheFolderCantBeFlushedAtAll) {
    const FolderFlushCase& tc = GetParam();
    const RunResult r = traced(
        {softwareDisk('A')},
        {"-e", "trace=fsync", "-e", "inject=fsync:error=" + std::string(tc.error)},
        tc.toD88 ? std::vector<std::string>{"--to-d88", "new.d88"} : std::vector<std::string>{});
    EXPECT_EQ(r.status, tc.failure ? 1 : 0);
    const std::string cause = std::strerror(tc.errorNumber);
    if (tc.toD88) {
        EXPECT_EQ(r.err, tc.failure ? "cutter: cannot flush the folder of new.d88: " + cause +
                                          "\ncutter: new.d88 not written\n"
                                    : "");
        if (!tc.failure) {
            EXPECT_EQ(testsupport::readFile(work / "new.d88"), testsupport::readFile(imagePath));
        }
        return;
    }
    EXPECT_EQ(r.err,
              recognised('A') + (tc.failure ? "cutter: cannot flush .: " + cause + "\n" : ""));
    EXPECT_EQ(files(), completeFiles('A'));
}

INSTANTIATE_TEST_SUITE_P(
    Cutter, FolderFlush,
    ::testing::Values(FolderFlushCase{"EIO is a failure", "EIO", EIO, true},
                      FolderFlushCase{"EINVAL is no failure", "EINVAL", EINVAL, false},
                      FolderFlushCase{"EIO after --to-d88 is a failure", "EIO", EIO, true, true},
                      FolderFlushCase{"EINVAL after --to-d88 is no failure", "EINVAL", EINVAL,
                                      false, true}),
    testsupport::NameByWhat());

struct RemoveCase {
    const char* what;
    const char* error;  // the errno strace makes the removal fail with
    int errorNumber;    // the same
    bool said;          // whether a line says the temporary was left
};

class FailedRemove : public Traced, public ::testing::WithParamInterface<RemoveCase> {};

// A temporary file that can't be removed is said; one that is already gone
// (its folder removed meanwhile) is not left, and nothing is said of it.
TEST_P(FailedRemove, IsSaidUnlessTheTemporaryIsGone) {
    const RemoveCase& tc = GetParam();
    const RunResult r =
        traced({softwareDisk('A')},
               {"-e", "trace=fdatasync,unlink,unlinkat", "-e", "inject=fdatasync:error=EIO:when=1",
                "-e", "inject=unlink,unlinkat:error=" + std::string(tc.error) + ":when=1"});
    EXPECT_EQ(r.status, 1);
    Files expected = completeFiles('A');
    expected.erase("PROG");
    // What is left beside the files is PROG's temporary file (the removal
    // was only made to fail), named as the message names it.
    Files left = files();
    std::string temporary;
    for (const auto& entry : left) {
        if (expected.count(entry.first) == 0) temporary = entry.first;
    }
    EXPECT_EQ(temporary.rfind(".PROG.cutter-", 0), 0u) << temporary;
    EXPECT_EQ(temporary.substr(temporary.size() - 2), "-0");
    const std::string removal =
        tc.said ? "cannot remove " + temporary + ": " + std::strerror(tc.errorNumber) + "\n" : "";
    EXPECT_EQ(r.err, recognised('A') + "cannot write PROG: " + std::strerror(EIO) + "\n" + removal);
    left.erase(temporary);
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(Cutter, FailedRemove,
                         ::testing::Values(RemoveCase{"denied", "EACCES", EACCES, true},
                                           RemoveCase{"already gone", "ENOENT", ENOENT, false}),
                         testsupport::NameByWhat());

// How the cutter is started: by this test, as process 1 of a new PID
// namespace (the entry program of a container), or by nohup, which starts
// it with SIGHUP ignored.
enum class Start { kDirect, kAsProcess1, kByNohup };

struct SignalCase {
    const char* what;
    const char* name;
    int signal;
    int file;  // the file, counting from 1, whose flush brings the signal
    Start start = Start::kDirect;
};

class Signal : public Traced, public ::testing::WithParamInterface<SignalCase> {
protected:
    // Whether this process may start a program as process 1 of a new PID
    // namespace (root, with unshare, where the system allows it).
    static bool mayStartProcess1() {
        if (geteuid() != 0 || !fs::exists(kUnshare)) return false;
        ScratchDir here;
        return testsupport::runProgram(kUnshare, {"unshare", "--pid", "--fork", "true"},
                                       here.path())
                   .status == 0;
    }

    static constexpr const char* kUnshare = "/usr/bin/unshare";
    static constexpr const char* kNohup = "/usr/bin/nohup";
};

// The signal comes while a temporary file is written: the temporary file is
// removed, the earlier file at its name stays, and the cutter ends by that
// signal. As process 1, whose signals to itself the kernel drops, it ends
// with the status a shell gives an end by the signal. A signal that the
// caller ignores stays ignored, and the pass goes on.
TEST_P(Signal, RemovesTheTemporaryFileAndEndsTheCutter) {
    const SignalCase& tc = GetParam();
    if (tc.start == Start::kAsProcess1 && !mayStartProcess1())
        GTEST_SKIP() << "starting the cutter as process 1 of a new PID namespace takes root and "
                        "unshare --pid";
    if (tc.start == Start::kByNohup && !fs::exists(kNohup)) GTEST_SKIP() << "no nohup here";
    const std::string name = kCuts[static_cast<std::size_t>(tc.file - 1)].name;
    writeFile(work / name, Bytes(5, 'e'));
    writeFile(imagePath, build({softwareDisk('A')}));
    std::vector<std::string> argv = testsupport::straceCommand(
        strace, log,
        {"-f", "-e", "trace=fdatasync", "-e",
         "inject=fdatasync:signal=" + std::string(tc.name) + ":when=" + std::to_string(tc.file)});
    if (tc.start == Start::kAsProcess1) argv.insert(argv.end(), {kUnshare, "--pid", "--fork"});
    if (tc.start == Start::kByNohup) argv.push_back(kNohup);
    argv.insert(argv.end(), {kCutter, imagePath});
    const RunResult r = testsupport::runProgram(strace, argv, work.path());
    EXPECT_EQ(r.err, recognised('A'));
    if (tc.start == Start::kByNohup) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, allCuttingLines());
        EXPECT_EQ(files(), completeFiles('A'));
        return;
    }
    if (tc.start == Start::kAsProcess1) {
        // unshare passes on an end by a signal as its own, and an exit status as it is.
        EXPECT_TRUE(r.signal == tc.signal || r.status == 128 + tc.signal)
            << "signal " << r.signal << ", status " << r.status;
    } else {
        EXPECT_EQ(r.signal, tc.signal);
    }
    Files expected;
    std::string out;
    for (int k = 0; k < tc.file; ++k) {
        const ExpectedCut& c = kCuts[static_cast<std::size_t>(k)];
        expected[c.name] = testsupport::asString(spanBytes('A', c.spans));
        out += std::string("cutting ... ") + c.name + "\n";
    }
    expected[name] = "eeeee";
    EXPECT_EQ(files(), expected);  // no temporary file among them
    EXPECT_EQ(r.out, out);
}

INSTANTIATE_TEST_SUITE_P(Cutter, Signal,
                         ::testing::Values(SignalCase{"SIGINT on PROG", "SIGINT", SIGINT, 1},
                                           SignalCase{"SIGTERM on DATA", "SIGTERM", SIGTERM, 2},
                                           SignalCase{"SIGHUP on MUS11", "SIGHUP", SIGHUP, 14},
                                           SignalCase{"SIGTERM on DATA as process 1", "SIGTERM",
                                                      SIGTERM, 2, Start::kAsProcess1},
                                           SignalCase{"SIGINT on MUS11 as process 1", "SIGINT",
                                                      SIGINT, 14, Start::kAsProcess1},
                                           SignalCase{"SIGHUP ignored by nohup", "SIGHUP", SIGHUP,
                                                      2, Start::kByNohup}),
                         testsupport::NameByWhat());

// The system calls a disk A costs: counted by name over a pass on one disk
// A and over a pass on two, the second disk's files replacing the first's.
// The reads of the image are the reader's business and are not counted.
std::map<std::string, long> callsByName(const std::vector<std::string>& lines) {
    std::map<std::string, long> calls;
    for (const std::string& line : lines) {
        const std::size_t paren = line.find('(');
        if (paren == std::string::npos || line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0)
            continue;
        std::string name = line.substr(0, paren);
        // One name for each family of calls that do the same.
        if (name == "stat" || name == "lstat" || name == "newfstatat" || name == "statx" ||
            name == "fstatat64")
            name = "stat";
        if (name == "open") name = "openat";
        if (name == "renameat" || name == "renameat2") name = "rename";
        if (name == "read" || name == "pread64" || name == "lseek" || name == "readv") continue;
        // The C library's allocator, which fopen asks for each FILE, maps
        // memory at its own pace (a sanitizer's, with its quarantine, more
        // so): none of it is what a file costs.
        if (name == "mmap" || name == "munmap" || name == "brk" || name == "madvise" ||
            name == "mprotect")
            continue;
        ++calls[name];
    }
    return calls;
}

TEST_F(Traced, EachFileCostsOneLookOneCreateOneWriteOneFlushOneCloseAndOneRename) {
    ASSERT_EQ(traced({softwareDisk('A')}, {}).status, 0);
    const std::map<std::string, long> one = callsByName(traceLines());
    ASSERT_EQ(traced({softwareDisk('A'), softwareDisk('A', '2')}, {}).status, 0);
    const std::map<std::string, long> two = callsByName(traceLines());

    // Per file: the lstat of its name, the create, the write, the flush, the
    // close, the rename; and the progress line on standard output. Per disk:
    // the recognition line on standard error and, on the second disk A, the
    // warning that its files replace the first's.
    const std::map<std::string, long> perDisk = {
        {"stat", 14},      {"openat", 14}, {"write", 14 + 14 + 1 + 1},
        {"fdatasync", 14}, {"close", 14},  {"rename", 14}};
    std::map<std::string, long> added;
    for (const auto& [name, count] : two) {
        const auto before = one.find(name);
        const long more = count - (before != one.end() ? before->second : 0);
        if (more != 0) added[name] = more;
    }
    // Nothing else grows with the disks: the process id, the file-creation
    // mask and the owner are asked once a pass, and no file needs an access,
    // fchmod or fchown call.
    EXPECT_EQ(added, perDisk);
    // The folder is flushed once a pass.
    EXPECT_EQ(two.count("fsync") != 0 ? two.at("fsync") : 0, 1);
}
#else
TEST(Traced, NeedsStrace) {
    GTEST_SKIP() << "the flushes, failed flushes and closes, and signals are traced with strace "
                    "on Linux";
}
#endif

// ------------------------------------------------------------- the first run

// How the two Japanese messages go out: the Shift_JIS bytes they always
// were, or their words in UTF-8 where standard error is a terminal of a
// UTF-8 locale, or where --messages says so.
const std::string kCannotOpenUtf8 = "ファイルをオープンできません.\n";
const std::string kRecognisedAUtf8 = "Disk A を認識しました.\n";

using testsupport::Stream;

struct MessageCase {
    const char* what;
    std::vector<std::string> options;  // before the image
    Stream err;
    std::vector<std::string> environment;
    bool utf8;
};

class Messages : public Cutter, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(Messages, AreShiftJisButWhereTheUserCanReadUtf8) {
    const MessageCase& tc = GetParam();
#ifdef _WIN32
    if (tc.err == Stream::terminal || !tc.environment.empty())
        GTEST_SKIP() << "terminals and locales are set up on POSIX";
#endif
    writeFile(imagePath, build({softwareDisk('A')}));
    testsupport::RunOptions options;
    options.err = tc.err;
    options.environment = tc.environment;
    for (const bool missing : {false, true}) {
        std::vector<std::string> argv = {"cutter"};
        argv.insert(argv.end(), tc.options.begin(), tc.options.end());
        argv.push_back(missing ? input / "missing.d88" : imagePath);
        const RunResult r = testsupport::runProgram(kCutter, argv, work.path(), options);
        EXPECT_EQ(r.status, missing ? 1 : 0);
        const std::string expected =
            missing ? (tc.utf8 ? kCannotOpenUtf8 : kCannotOpen) + "cutter: cannot open " +
                          (input / "missing.d88") + ": " + std::strerror(ENOENT) + "\n"
                    : (tc.utf8 ? kRecognisedAUtf8 : recognised('A'));
        EXPECT_EQ(r.err, expected);
    }
}

using testsupport::Stream;

// Where the environment leaves a locale variable, a UTF-8 locale set in
// another one does not count; so each case unsets the three first.
std::vector<std::string> locale(const std::vector<std::string>& set) {
    std::vector<std::string> changes = {"LC_ALL", "LC_CTYPE", "LANG"};
    changes.insert(changes.end(), set.begin(), set.end());
    return changes;
}

INSTANTIATE_TEST_SUITE_P(
    Cutter, Messages,
    ::testing::Values(
        MessageCase{"a file", {}, Stream::captured, {}, false},
        MessageCase{
            "a file in a UTF-8 locale", {}, Stream::captured, locale({"LANG=C.UTF-8"}), false},
        MessageCase{"a terminal in a UTF-8 locale",
                    {},
                    Stream::terminal,
                    locale({"LANG=en_US.UTF-8"}),
                    true},
        MessageCase{"a terminal whose LC_CTYPE is utf8",
                    {},
                    Stream::terminal,
                    locale({"LANG=C", "LC_CTYPE=ja_JP.utf8"}),
                    true},
        MessageCase{"a terminal whose locale has a modifier",
                    {},
                    Stream::terminal,
                    locale({"LANG=sr_RS.UTF-8@latin"}),
                    true},
        MessageCase{"a terminal whose LC_ALL is Shift_JIS over a UTF-8 LANG",
                    {},
                    Stream::terminal,
                    locale({"LANG=C.UTF-8", "LC_ALL=ja_JP.SJIS"}),
                    false},
        MessageCase{"a terminal with an empty LC_ALL",
                    {},
                    Stream::terminal,
                    locale({"LC_ALL=", "LANG=C.UTF-8"}),
                    true},
        MessageCase{"a terminal with no locale", {}, Stream::terminal, locale({}), false},
        MessageCase{
            "--messages=utf-8 into a file", {"--messages=utf-8"}, Stream::captured, {}, true},
        MessageCase{"--messages utf-8 apart", {"--messages", "utf-8"}, Stream::captured, {}, true},
        MessageCase{"--messages=sjis on a UTF-8 terminal",
                    {"--messages=sjis"},
                    Stream::terminal,
                    locale({"LANG=C.UTF-8"}),
                    false},
        MessageCase{"the last --messages counts",
                    {"--messages=utf-8", "--messages=sjis"},
                    Stream::captured,
                    {},
                    false}),
    testsupport::NameByWhat());

// A second disk A replaces the files of the disk A cut before it, and says
// so before its cuts.
TEST_F(Cutter, EachLaterDiskANamesTheOneWhoseFilesItReplaces) {
    const RunResult r =
        cut({softwareDisk('A'), softwareDisk('B'), softwareDisk('A', '2'), softwareDisk('A', '3')},
            true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, recognised('A') + allCuttingLines() + recognised('B') + recognised('A') +
                         "warning: disk 2 is also disk A: its files replace those of disk 0\n" +
                         allCuttingLines() + recognised('A') +
                         "warning: disk 3 is also disk A: its files replace those of disk 2\n" +
                         allCuttingLines());
    EXPECT_EQ(files(), completeFiles('3'));
}

// --disk N cuts disk N alone; every disk is still reported. The image
// holds disk A, disk B and a second disk A whose sectors carry '2'.
struct DiskChoiceCase {
    const char* what;
    std::vector<std::string> options;
    int status;
    char filesOf;        // the tag of the disk whose files are cut, or 0 for none
    const char* ending;  // the line that ends the pass, IMAGE for the image's path
};

class DiskChoice : public Cutter, public ::testing::WithParamInterface<DiskChoiceCase> {};

TEST_P(DiskChoice, CutsTheDiskNamedAlone) {
    const DiskChoiceCase& tc = GetParam();
    writeFile(imagePath, build({softwareDisk('A'), softwareDisk('B'), softwareDisk('A', '2')}));
    std::vector<std::string> argv = {"cutter"};
    argv.insert(argv.end(), tc.options.begin(), tc.options.end());
    argv.push_back(imagePath);
    const RunResult r = testsupport::runProgram(kCutter, argv, work.path());
    EXPECT_EQ(r.status, tc.status);
    std::string ending = tc.ending;
    const std::size_t at = ending.find("IMAGE");
    if (at != std::string::npos) ending.replace(at, 5, imagePath);
    EXPECT_EQ(r.err, recognised('A') + recognised('B') + recognised('A') + ending);
    EXPECT_EQ(r.out, tc.filesOf != 0 ? allCuttingLines() : "");
    EXPECT_EQ(files(), tc.filesOf != 0 ? completeFiles(tc.filesOf) : Files{});
}

INSTANTIATE_TEST_SUITE_P(
    Cutter, DiskChoice,
    ::testing::Values(
        DiskChoiceCase{"the later disk A", {"--disk", "2"}, 0, '2', ""},
        DiskChoiceCase{"the first disk A", {"--disk=0"}, 0, 'A', ""},
        DiskChoiceCase{"leading zeros", {"--disk=02"}, 0, '2', ""},
        DiskChoiceCase{"the last --disk counts", {"--disk=2", "--disk=0"}, 0, 'A', ""},
        DiskChoiceCase{"disk B", {"--disk", "1"}, 1, 0, "cutter: disk 1 of IMAGE is not disk A\n"},
        DiskChoiceCase{
            "a disk past the last", {"--disk=3"}, 1, 0, "cutter: disk 3 of IMAGE is not disk A\n"},
        DiskChoiceCase{"a number past 32 bits",
                       {"--disk=99999999999"},
                       1,
                       0,
                       "cutter: disk 2147483647 of IMAGE is not disk A\n"},
        DiskChoiceCase{"--strict and a complete disk A", {"--strict", "--disk=2"}, 0, '2', ""},
        DiskChoiceCase{"--strict and disk B",
                       {"--strict", "--disk=1"},
                       1,
                       0,
                       "cutter: disk 1 of IMAGE is not disk A\n"}),
    testsupport::NameByWhat());

// --strict tells a pass that cut less than it should by its exit status;
// what is said and cut stays as without it.
struct StrictCase {
    const char* what;
    std::function<std::vector<Disk>()> disks;
    int status;
    std::function<Bytes()> file = nullptr;  // the image's bytes instead of the disks' D88 image
};

class Strict : public Cutter, public ::testing::WithParamInterface<StrictCase> {};

TEST_P(Strict, ExitsWith4WhereAFileIsShortOrMissingOrNoDiskAWasCut) {
    const std::vector<Disk> disks = GetParam().disks();
    if (GetParam().file) writeFile(imagePath, GetParam().file());
    const RunResult plain =
        GetParam().file ? testsupport::runProgram(kCutter, {"cutter", imagePath}, work.path())
                        : cut(disks);
    const Files cutPlainly = files();
    for (const auto& [name, bytes] : cutPlainly) fs::remove(work.path() / name);
    const RunResult strict =
        testsupport::runProgram(kCutter, {"cutter", "--strict", imagePath}, work.path());
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(strict.status, GetParam().status);
    EXPECT_EQ(strict.err, plain.err);
    EXPECT_EQ(strict.out, plain.out);
    EXPECT_EQ(files(), cutPlainly);
}

INSTANTIATE_TEST_SUITE_P(
    Cutter, Strict,
    ::testing::Values(
        StrictCase{"every file whole", [] { return std::vector<Disk>{softwareDisk('A')}; }, 0},
        StrictCase{"PROG short", [] { return std::vector<Disk>{progMissingEleventhSector()}; }, 4},
        StrictCase{"PROG missing",
                   [] { return std::vector<Disk>{withoutTrack(softwareDisk('A'), 150)}; }, 4},
        StrictCase{
            "a damaged disk A before a whole one",
            [] {
                return std::vector<Disk>{progMissingEleventhSector(), softwareDisk('A', '2')};
            },
            4},
        StrictCase{"disk B alone", [] { return std::vector<Disk>{softwareDisk('B')}; }, 4},
        StrictCase{"no disk of the software",
                   [] {
                       return std::vector<Disk>{
                           withIdSector(softwareDisk('A'), idSector('A', ":kestivoPC-9802"))};
                   },
                   4},
        StrictCase{"no disk at all", [] { return std::vector<Disk>{}; }, 4},
        StrictCase{"NFD read from a table that does not match the file",
                   [] { return std::vector<Disk>{}; }, 4, nfdOfMismatchedTable}),
    testsupport::NameByWhat());

// ---------------------------------------------------------- command line

struct CommandLineCase {
    const char* what;
    std::vector<std::string> argv;
    std::string err;
};

// What opening a folder as the image fails with.
#ifdef _WIN32
constexpr int kFolderOpenError = EACCES;
#else
constexpr int kFolderOpenError = EISDIR;
#endif

// The usage line, and where to read more.
std::string usage(const std::string& program) {
    return "Usage: " + program + " [d88file]\nTry '" + program + " --help' for more information.\n";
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
        CommandLineCase{"no argument", {"./cut"}, usage("./cut")},
        CommandLineCase{"two arguments", {"cutter", "a.d88", "a.d88"}, usage("cutter")},
        CommandLineCase{"no argument 0 at all", {}, usage("cutter")},
        CommandLineCase{"a path that does not exist",
                        {"cutter", "missing.d88"},
                        cannotOpen("missing.d88", ENOENT)},
        CommandLineCase{"a directory", {"cutter", "."}, cannotOpen(".", kFolderOpenError)},
        // A mistyped option is named on the line before the usage line.
        CommandLineCase{"an unknown option",
                        {"cutter", "-x", "a.d88"},
                        "cutter: unknown option '-x'\n" + usage("cutter")},
        CommandLineCase{"an unknown option after the image",
                        {"./cut", "a.d88", "--verbose"},
                        "cutter: unknown option '--verbose'\n" + usage("./cut")},
        CommandLineCase{"an unknown letter in a bundle",
                        {"cutter", "a.d88", "-xh"},
                        "cutter: unknown option '-x'\n" + usage("cutter")},
        CommandLineCase{"an unknown letter outside ASCII",
                        {"cutter", "-\xC3\xA9", "a.d88"},
                        "cutter: unknown option '-\xC3\xA9'\n" + usage("cutter")},
        CommandLineCase{"a long option cut short",
                        {"cutter", "--dir=.", "a.d88"},
                        "cutter: unknown option '--dir=.'\n" + usage("cutter")},
        CommandLineCase{"a value for an option that takes none",
                        {"cutter", "--help=yes", "a.d88"},
                        "cutter: unknown option '--help=yes'\n" + usage("cutter")},
        CommandLineCase{"-C without its folder",
                        {"cutter", "a.d88", "-C"},
                        "cutter: option '-C' needs a folder\n" + usage("cutter")},
        CommandLineCase{"--directory without its folder",
                        {"cutter", "a.d88", "--directory"},
                        "cutter: option '--directory' needs a folder\n" + usage("cutter")},
        CommandLineCase{"--directory= with an empty value",
                        {"cutter", "--directory=", "a.d88"},
                        "cutter: option '--directory=' has an empty value\n" + usage("cutter")},
        CommandLineCase{"-C with an empty value",
                        {"cutter", "-C", "", "a.d88"},
                        "cutter: option '-C' has an empty value\n" + usage("cutter")},
        CommandLineCase{
            "two images and a folder", {"cutter", "-C", ".", "a.d88", "a.d88"}, usage("cutter")},
        CommandLineCase{
            "an option's name after --", {"cutter", "--", "-x"}, cannotOpen("-x", ENOENT)},
        CommandLineCase{"a folder that does not exist",
                        {"cutter", "-C", "missing", "a.d88"},
                        std::string("cutter: cannot use missing: ") + std::strerror(ENOENT) + "\n"},
        CommandLineCase{"a file for the folder",
                        {"cutter", "--directory=a.d88", "a.d88"},
                        std::string("cutter: cannot use a.d88: ") + std::strerror(ENOTDIR) + "\n"},
        // The folder is looked at before the image is.
        CommandLineCase{
            "a missing folder and a missing image",
            {"cutter", "-Cmissing", "missing.d88"},
            std::string("cutter: cannot use missing: ") + std::strerror(ENOENT) + "\n"}),
    testsupport::NameByWhat());

// A value that --disk or --messages does not take, or none, is a wrong
// command line of its own: status 2.
class WrongValue : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(WrongValue, FailsWithAMessageAndStatus2) {
    ScratchDir work;
    writeFile(work / "a.d88", build({softwareDisk('A')}));
    const RunResult r = testsupport::runProgram(kCutter, GetParam().argv, work.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(testsupport::filesIn(work.path()).size(), 1u);  // the image alone
}

INSTANTIATE_TEST_SUITE_P(
    Cutter, WrongValue,
    ::testing::Values(
        CommandLineCase{"a disk that is no number",
                        {"cutter", "--disk", "x", "a.d88"},
                        "cutter: --disk takes a disk number from 0, not 'x'\n" + usage("cutter")},
        CommandLineCase{"a negative disk",
                        {"cutter", "--disk=-1", "a.d88"},
                        "cutter: --disk takes a disk number from 0, not '-1'\n" + usage("cutter")},
        CommandLineCase{"a disk with a sign",
                        {"./cut", "--disk=+1", "a.d88"},
                        "cutter: --disk takes a disk number from 0, not '+1'\n" + usage("./cut")},
        CommandLineCase{"--disk without its number",
                        {"cutter", "a.d88", "--disk"},
                        "cutter: option '--disk' needs a disk number\n" + usage("cutter")},
        CommandLineCase{"--disk= with an empty value",
                        {"cutter", "--disk=", "a.d88"},
                        "cutter: option '--disk=' has an empty value\n" + usage("cutter")},
        CommandLineCase{"messages in another encoding",
                        {"cutter", "--messages=latin1", "a.d88"},
                        "cutter: --messages takes sjis or utf-8, not 'latin1'\n" + usage("cutter")},
        CommandLineCase{"messages named in capitals",
                        {"cutter", "--messages", "UTF-8", "a.d88"},
                        "cutter: --messages takes sjis or utf-8, not 'UTF-8'\n" + usage("cutter")},
        CommandLineCase{"--messages without its value",
                        {"cutter", "a.d88", "--messages"},
                        "cutter: option '--messages' needs sjis or utf-8\n" + usage("cutter")}),
    testsupport::NameByWhat());

// Where the files go, and which image is read, for each way of writing the
// options. The start folder holds the image a.d88, the image -odd.d88, the
// image in/a.d88 and the empty folder out.
struct OptionCase {
    const char* what;
    std::vector<std::string> argv;
    const char* filesIn;  // the folder, from the start folder, that gets the files
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, CutIntoTheFolderNamed) {
    ScratchDir start;
    writeFile(start / "a.d88", build({softwareDisk('A')}));
    writeFile(start / "-odd.d88", build({softwareDisk('A')}));
    fs::create_directory(start.path() / "in");
    writeFile(start.path() / "in" / "a.d88", build({softwareDisk('A')}));
    fs::create_directory(start.path() / "out");
    const Files images = testsupport::filesIn(start.path());

    const RunResult r = testsupport::runProgram(kCutter, GetParam().argv, start.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, recognised('A'));
    EXPECT_EQ(r.out, allCuttingLines());
    const fs::path target = start.path() / GetParam().filesIn;
    Files expected = completeFiles('A');
    if (fs::equivalent(target, start.path())) {
        expected.insert(images.begin(), images.end());
    } else {
        EXPECT_EQ(testsupport::filesIn(start.path()), images);  // nothing beside the images
    }
    EXPECT_EQ(testsupport::filesIn(target), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cutter, Options,
    ::testing::Values(
        OptionCase{"-C DIR", {"cutter", "-C", "out", "a.d88"}, "out"},
        OptionCase{"-CDIR", {"cutter", "-Cout", "a.d88"}, "out"},
        OptionCase{"--directory=DIR joined", {"cutter", "--directory=out", "a.d88"}, "out"},
        OptionCase{"--directory DIR apart", {"cutter", "--directory", "out", "a.d88"}, "out"},
        OptionCase{"the folder after the image", {"cutter", "a.d88", "-C", "out"}, "out"},
        OptionCase{"a folder with a trailing slash", {"cutter", "-C", "out/", "a.d88"}, "out"},
        OptionCase{"the last folder counts", {"cutter", "-C", "in", "-C", "out", "a.d88"}, "out"},
        // The image path is taken from where the program started, not from
        // the output folder.
        OptionCase{"an image in a subfolder", {"cutter", "-C", "out", "in/a.d88"}, "out"},
        OptionCase{"the start folder itself", {"cutter", "-C", ".", "a.d88"}, "."},
        OptionCase{"-- before an image named -odd.d88", {"cutter", "--", "-odd.d88"}, "."},
        OptionCase{"./-odd.d88", {"cutter", "./-odd.d88"}, "."},
        OptionCase{"a folder and --", {"cutter", "-C", "out", "--", "-odd.d88"}, "out"}),
    testsupport::NameByWhat());

struct AnswerCase {
    std::vector<std::string> argv;
    bool help;  // else the version
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    for (const std::string& a : c.argv) *os << a << " ";
}

class HelpAndVersion : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(HelpAndVersion, AnswerOnStandardOutputAndCutNothing) {
    ScratchDir work;
    writeFile(work / "a.d88", build({softwareDisk('A')}));
    const RunResult r = testsupport::runProgram(kCutter, GetParam().argv, work.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (GetParam().help) {
        EXPECT_EQ(r.out.rfind("Usage: cutter [OPTION]... IMAGE\n", 0), 0u) << r.out;
        for (const char* named : {"-C, --directory=DIR", "--disk=N", "--strict", "--messages=WHICH",
                                  "-h, --help", "-V, --version", "  --  ", "d88info IMAGE says why",
                                  "\n  0  ", "\n  1  ", "\n  2  ", "\n  4  "})
            EXPECT_NE(r.out.find(named), std::string::npos) << named << "\n" << r.out;
    } else {
        EXPECT_EQ(r.out, "cutter " CUTTER_VERSION "\n");
    }
    EXPECT_EQ(testsupport::filesIn(work.path()).size(), 1u);  // the image alone
}

// An answer that does not get out fails the run, as a cut pass does.
TEST_P(HelpAndVersion, FailWhenStandardOutputIsFull) {
#ifdef _WIN32
    GTEST_SKIP() << "/dev/full is POSIX";
#else
    ScratchDir work;
    writeFile(work / "a.d88", build({softwareDisk('A')}));
    testsupport::RunOptions options;
    options.out = testsupport::Stream::full;
    const RunResult r = testsupport::runProgram(kCutter, GetParam().argv, work.path(), options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              std::string("cutter: cannot write standard output: ") + std::strerror(ENOSPC) + "\n");
#endif
}

INSTANTIATE_TEST_SUITE_P(Cutter, HelpAndVersion,
                         ::testing::Values(AnswerCase{{"cutter", "--help"}, true},
                                           AnswerCase{{"cutter", "-h"}, true},
                                           AnswerCase{{"cutter", "-hV"}, true},
                                           AnswerCase{{"cutter", "-hCout", "a.d88"}, true},
                                           AnswerCase{{"cutter", "-Vh"}, false},
                                           AnswerCase{{"cutter", "a.d88", "--help"}, true},
                                           AnswerCase{{"cutter", "-C", "x", "-h", "a.d88"}, true},
                                           AnswerCase{{"cutter", "--version"}, false},
                                           AnswerCase{{"cutter", "-V", "a.d88"}, false}));

}  // namespace
