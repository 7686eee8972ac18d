// The inspector end to end: d88info runs over built images and its output
// is checked whole or line by line; where it explains a cut, the cutter is
// run on the same image to show that both say the same.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "image_builder.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::RunResult;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace {

const std::string kInfo = testsupport::d88infoProgram();
const std::string kCutter = testsupport::cutterProgram();

class D88Info : public ::testing::Test {
protected:
    // Writes the image as NAME in the scratch folder and runs d88info on it
    // from there, so that the path it prints is NAME.
    RunResult info(const Bytes& bytes, std::vector<std::string> options = {},
                   const std::string& name = "image.d88") {
        writeFile(dir / name, bytes);
        std::vector<std::string> argv = {"d88info"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(name);
        return testsupport::runProgram(kInfo, argv, dir.path());
    }

    ScratchDir dir;
};

bool hasLine(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l == line) return true;
    }
    return false;
}

const char* const kCompleteCuts =
    "  cuts:\n"
    "    PROG   complete, 22528 bytes\n"
    "    DATA   complete, 4096 bytes\n"
    "    MUS00  complete, 2304 bytes\n"
    "    MUS01  complete, 1792 bytes\n"
    "    MUS02  complete, 1792 bytes\n"
    "    MUS03  complete, 2816 bytes\n"
    "    MUS04  complete, 3072 bytes\n"
    "    MUS05  complete, 3328 bytes\n"
    "    MUS06  complete, 2048 bytes\n"
    "    MUS07  complete, 512 bytes\n"
    "    MUS08  complete, 2048 bytes\n"
    "    MUS09  complete, 1792 bytes\n"
    "    MUS10  complete, 1536 bytes\n"
    "    MUS11  complete, 1792 bytes\n";

TEST_F(D88Info, DescribesCompleteDisksAAndB) {
    const RunResult r = info(build({softwareDisk('A'), softwareDisk('B')}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string geometry =
        "  tracks: 154 present (154 in the track table)\n"
        "  geometry: 1 track of 26 sectors, N 0 (128 bytes); 153 tracks of 26 sectors, N 1 (256 "
        "bytes)\n";
    EXPECT_EQ(r.out, std::string("image: image.d88\n"
                                 "size: 2172896 bytes\n"
                                 "disks: 2\n"
                                 "\n"
                                 "disk 0\n"
                                 "  offset: 0\n"
                                 "  size: 1086448 (the next disk starts at 1086448)\n"
                                 "  name: \"DISK A\"\n"
                                 "  media: 0x20 (2HD)\n") +
                         geometry + "  signature: yes, disk A\n" + kCompleteCuts +
                         "\n"
                         "disk 1\n"
                         "  offset: 1086448\n"
                         "  size: 1086448 (agrees with the end of the file)\n"
                         "  name: \"DISK B\"\n"
                         "  media: 0x20 (2HD)\n" +
                         geometry +
                         "  signature: yes, disk B\n"
                         "  cuts: none, only disk A is cut\n");
}

TEST_F(D88Info, ExplainsAMissingAndAShortCutAsTheCutterMakesThem) {
    Disk d = softwareDisk('A');
    d.tracks.erase(150);                                           // PROG: nothing
    d.tracks[91].sectors.erase(d.tracks[91].sectors.begin() + 4);  // MUS08: R 3 and 4, not R 5
    const RunResult r = info(build({d}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(hasLine(r.out,
                        "    PROG   missing, no file: its first sector, track 150 C 75 H 0 R 1 N "
                        "1, can't be read"))
        << r.out;
    EXPECT_TRUE(hasLine(r.out,
                        "    MUS08  short, 512 of 2048 bytes, then zero: track 91 C 45 H 1 R 5 N 1 "
                        "is missing or short"))
        << r.out;
    EXPECT_TRUE(hasLine(r.out, "    MUS07  complete, 512 bytes")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "  tracks: 153 present (153 in the track table)")) << r.out;

    ScratchDir work;
    const RunResult cut =
        testsupport::runProgram(kCutter, {"cutter", (dir / "image.d88")}, work.path());
    EXPECT_EQ(cut.out.find("cutting ... PROG\n"), std::string::npos);
    EXPECT_NE(cut.err.find("warning: MUS08: only 512 of 2048 bytes could be read"),
              std::string::npos);
}

TEST_F(D88Info, ReadsACutOnlyAsFarAsItsDiskGoes) {
    // Disk A's track 153 has an R 27 where R 10 should be, and its last
    // record's length runs over disk B's header into disk B, which holds a
    // sector of that address.
    Disk a = softwareDisk('A');
    auto& sectors = a.tracks[153].sectors;
    sectors[9].r = 27;
    for (Sector& s : sectors) s.count = 99;
    sectors.back().dataLength = 256 + 0x2B0;
    const RunResult r = info(build({a, softwareDisk('B')}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(
        hasLine(r.out,
                "    PROG   short, 22272 of 22528 bytes, then zero: track 153 C 76 H 1 R 10 "
                "N 1 is missing or short"))
        << r.out;
}

TEST_F(D88Info, ShowsASizeThatLies) {
    // The size field stops 300 bytes short of the disk's last track: too
    // few bytes for another header, so they trail the only disk.
    Disk d;
    d.name = "SHORT\x01";
    d.media = 0x30;
    d.track(0, sequentialTrack('A', 0));
    d.track(1, sequentialTrack('A', 1));
    d.size = static_cast<std::uint32_t>(0x2B0 + 2 * 26 * 272 - 300);
    const RunResult r = info(build({d}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(hasLine(r.out, "disks: 1")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "  size: 14532 (the file goes on 300 bytes past it)")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "  name: \"SHORT\\x01\"")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "  media: 0x30 (unknown)")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "  signature: none")) << r.out;

    // 2,000 bytes short: the rest of the disk's data is taken for a second
    // disk, whose name is sector bytes.
    d.size = static_cast<std::uint32_t>(0x2B0 + 2 * 26 * 272 - 2000);
    const RunResult phantom = info(build({d}));
    EXPECT_TRUE(hasLine(phantom.out, "disks: 2")) << phantom.out;
    EXPECT_TRUE(hasLine(phantom.out, "  size: 12832 (the next disk starts at 12832)"))
        << phantom.out;
    EXPECT_TRUE(hasLine(phantom.out, "  offset: 12832")) << phantom.out;
    EXPECT_TRUE(hasLine(phantom.out, "  name: \"A t1 c0 h1 r19 |\"")) << phantom.out;

    Disk farOut = d;  // the track table points past the disk's size
    farOut.trackOffsets[1] = 0x100000;
    farOut.size = 0x2B0 + 2 * 26 * 272 + 500;
    const RunResult far = info(build({farOut}));
    EXPECT_TRUE(hasLine(far.out, "  size: 15332 (the file ends 500 bytes short of it)")) << far.out;
    EXPECT_TRUE(hasLine(far.out,
                        "  tracks: 1 present (2 in the track table, 1 of them past the "
                        "disk's size)"))
        << far.out;

    Disk zero = d;
    zero.size = 0;
    const RunResult repeated = info(build({zero}));
    EXPECT_TRUE(hasLine(repeated.out, "disks: 64")) << repeated.out;
    EXPECT_TRUE(hasLine(repeated.out, "  size: 0 (less than its own header)")) << repeated.out;
}

TEST_F(D88Info, MarksRepeatedIdsAndIdsOfAnotherTrack) {
    Sector a = idSector('X');
    Sector b = idSector('X');
    Sector c = idSector('X');
    c.c = 5;  // C 5 H 1 belongs on track 11
    Disk d;
    d.track(1, Track{{a, b, c}});
    const RunResult r = info(build({d}), {"-t"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(hasLine(r.out, "  track   1: 0/1/1/1 0/1/1/1[repeat] 5/1/1/1[C H say track 11]"))
        << r.out;
    EXPECT_TRUE(hasLine(r.out, "  geometry: 1 track of 3 sectors, N 1 (256 bytes)")) << r.out;
}

TEST_F(D88Info, ExitStatusesAndMessages) {
    writeFile(dir / "good.d88", build({softwareDisk('B')}));
    const RunResult some =
        testsupport::runProgram(kInfo, {"d88info", "missing.d88", "good.d88"}, dir.path());
    EXPECT_EQ(some.status, 1);
    EXPECT_EQ(some.err, "d88info: cannot open missing.d88\n");
    EXPECT_TRUE(hasLine(some.out, "image: good.d88")) << some.out;

    const RunResult none = testsupport::runProgram(kInfo, {"d88info"}, dir.path());
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err.rfind("usage: d88info", 0), 0u) << none.err;

    const RunResult wrong =
        testsupport::runProgram(kInfo, {"d88info", "-x", "good.d88"}, dir.path());
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err.rfind("d88info: unknown option -x\nusage: d88info", 0), 0u) << wrong.err;

    const RunResult help = testsupport::runProgram(kInfo, {"d88info", "--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: d88info", 0), 0u) << help.out;
}

// ----------------------------------------- failures it must not hide

struct OutputCase {
    const char* what;
    testsupport::Stream out;
    int error;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.what;
}

class FailingOutput : public D88Info, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(FailingOutput, IsSaidOnceAtTheEnd) {
#ifdef _WIN32
    GTEST_SKIP() << "pipes with no reader, /dev/full and closed streams are set up on POSIX";
#else
    writeFile(dir / "a.d88", build({softwareDisk('A')}));
    writeFile(dir / "b.d88", build({softwareDisk('B')}));
    testsupport::RunOptions options;
    options.out = GetParam().out;
    const RunResult r =
        testsupport::runProgram(kInfo, {"d88info", "-t", "a.d88", "b.d88"}, dir.path(), options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("d88info: cannot write standard output: ") +
                         std::strerror(GetParam().error) + "\n");
#endif
}

INSTANTIATE_TEST_SUITE_P(
    D88Info, FailingOutput,
    ::testing::Values(OutputCase{"a pipe no one reads", testsupport::Stream::brokenPipe, EPIPE},
                      OutputCase{"a full device", testsupport::Stream::full, ENOSPC},
                      OutputCase{"closed", testsupport::Stream::closed, EBADF}),
    [](const auto& info) { return testsupport::caseName(info.param.what); });

TEST_F(D88Info, RefusesAnImageFromAPipe) {
#ifdef _WIN32
    GTEST_SKIP() << "/dev/stdin is POSIX";
#else
    writeFile(dir / "good.d88", build({softwareDisk('B')}));
    testsupport::RunOptions piped;
    piped.input = testsupport::asString(build({softwareDisk('A')}));
    const RunResult r =
        testsupport::runProgram(kInfo, {"d88info", "/dev/stdin", "good.d88"}, dir.path(), piped);
    EXPECT_EQ(r.status, 1);
    // The line may name the reason: a pipe can't be positioned.
    const std::string line = "d88info: cannot open /dev/stdin";
    EXPECT_TRUE(r.err == line + "\n" || r.err == line + ": " + std::strerror(ESPIPE) + "\n")
        << r.err;
    EXPECT_FALSE(hasLine(r.out, "image: /dev/stdin")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "image: good.d88")) << r.out;
#endif
}

// strace's fault injection makes the last read of the image fail.
TEST_F(D88Info, SaysWhenAReadOfTheImageFailed) {
#ifdef _WIN32
    GTEST_SKIP() << "strace traces Linux programs";
#else
    if (testsupport::emulatorCommand() != nullptr)
        GTEST_SKIP() << "strace would trace the emulator's own reads";
    const std::string strace = testsupport::straceProgram();
    if (strace.empty()) GTEST_SKIP() << "no strace that can trace a program here";
    writeFile(dir / "image.d88", build({softwareDisk('A')}));
    const std::string image = fs::canonical(dir / "image.d88").string();
    const std::string log = dir / "reads";
    std::vector<std::string> counting = testsupport::straceReads(strace, log, image);
    counting.insert(counting.end(), {kInfo, image});
    testsupport::runProgram(strace, counting, dir.path());
    const long reads = testsupport::countLines(testsupport::readFile(log), "read(");
    ASSERT_GT(reads, 2);
    std::vector<std::string> failing = testsupport::straceReads(strace, "/dev/null", image, reads);
    failing.insert(failing.end(), {kInfo, image});
    const RunResult r = testsupport::runProgram(strace, failing, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "d88info: cannot read " + image + ": " + std::strerror(EIO) + "\n");
#endif
}

// ------------------------------------------- images other tools wrote

struct SampleCase {
    const char* what;
    const char* name;
    const char* media;
    const char* tracks;
    const char* geometry;
};
void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.what;
}

class Sample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Sample, SaysWhatTheSampleHolds) {
    const SampleCase& tc = GetParam();
    const fs::path folder = CUTTER_SAMPLES_DIR;
    if (!fs::exists(folder / tc.what)) GTEST_SKIP() << tc.what << " is not here";
    const RunResult r = testsupport::runProgram(kInfo, {"d88info", tc.what}, folder);
    EXPECT_EQ(r.status, 0);
    for (const std::string& line :
         {std::string("disks: 1"), std::string("  name: \"") + tc.name + "\"",
          std::string("  media: ") + tc.media, std::string("  tracks: ") + tc.tracks,
          std::string("  geometry: ") + tc.geometry, std::string("  signature: none"),
          std::string("  size: 348848 (agrees with the end of the file)")}) {
        if (line.find("348848") != std::string::npos && std::string(tc.what) == "FPUTEST.D77") {
            continue;  // the 2HD sample has a size of its own
        }
        EXPECT_TRUE(hasLine(r.out, line)) << line << "\n" << r.out;
    }
}

const char* const k2D = "80 tracks of 16 sectors, N 1 (256 bytes)";

INSTANTIATE_TEST_SUITE_P(
    D88Info, Sample,
    ::testing::Values(
        SampleCase{"HuBASIC_Format_2D.d88", "by_github_ORYZAP", "0x00 (2D)",
                   "80 present (80 in the track table)", k2D},
        SampleCase{"CPM_Format_2D_turboCPM_X1turbo.d88", "", "0x00 (2D)",
                   "80 present (80 in the track table)", k2D},
        SampleCase{"SOS_TEST.d88", "", "0x00 (2D)", "80 present (80 in the track table)", k2D},
        SampleCase{"2019FM77AVDemo.d77", "D77IMG", "0x00 (2D)",
                   "80 present (80 in the track table)", k2D},
        SampleCase{"FPUTEST.D77", "D77_DISK", "0x00 (2D)", "154 present (154 in the track table)",
                   "154 tracks of 8 sectors, N 3 (1024 bytes)"}),
    [](const auto& info) { return testsupport::caseName(info.param.what); });

}  // namespace
