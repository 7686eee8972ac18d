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

// What the C library says of a folder opened as an image: Windows refuses
// to open it, elsewhere reading it fails.
std::string folderReason() {
#ifdef _WIN32
    return std::strerror(EACCES);
#else
    return std::strerror(EISDIR);
#endif
}

// A command line run in a folder holding good.d88 (disk B), a.d88 (disk A)
// and the folder sub. Standard output must be exactly the reports of the
// images named in reports, one blank line between two, each as d88info
// gives it alone (with -t when listIds).
struct CommandCase {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::vector<std::string> reports;
    bool listIds;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.what;
}

class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, ReportAndFailAsTheyShould) {
    const CommandCase& tc = GetParam();
    ScratchDir dir;
    writeFile(dir / "good.d88", build({softwareDisk('B')}));
    writeFile(dir / "a.d88", build({softwareDisk('A')}));
    fs::create_directory(dir.path() / "sub");
    std::vector<std::string> argv = {"d88info"};
    argv.insert(argv.end(), tc.arguments.begin(), tc.arguments.end());
    const RunResult r = testsupport::runProgram(kInfo, argv, dir.path());
    EXPECT_EQ(r.status, tc.status);
    if (tc.status == 2) {
        // A wrong command line: the line given, then the usage.
        EXPECT_EQ(r.err.rfind(tc.err, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: d88info"), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, tc.err);
    }

    std::string expected;
    for (const std::string& name : tc.reports) {
        std::vector<std::string> alone = {"d88info", name};
        if (tc.listIds) alone.insert(alone.begin() + 1, "-t");
        const RunResult single = testsupport::runProgram(kInfo, alone, dir.path());
        ASSERT_EQ(single.status, 0) << name;
        ASSERT_EQ(single.out.rfind("image: " + name + "\n", 0), 0u) << single.out;
        expected += (expected.empty() ? "" : "\n") + single.out;
    }
    EXPECT_EQ(r.out, expected);
}

const std::string kMissing =
    std::string("d88info: cannot open missing.d88: ") + std::strerror(ENOENT) + "\n";

INSTANTIATE_TEST_SUITE_P(
    D88Info, Commands,
    ::testing::Values(
        CommandCase{"two images", {"good.d88", "a.d88"}, 0, "", {"good.d88", "a.d88"}, false},
        CommandCase{
            "a missing image first", {"missing.d88", "good.d88"}, 1, kMissing, {"good.d88"}, false},
        CommandCase{
            "a missing image last", {"good.d88", "missing.d88"}, 1, kMissing, {"good.d88"}, false},
        CommandCase{"a missing image between",
                    {"good.d88", "missing.d88", "a.d88"},
                    1,
                    kMissing,
                    {"good.d88", "a.d88"},
                    false},
        CommandCase{"a folder",
                    {"sub"},
                    1,
                    "d88info: cannot open sub: " + folderReason() + "\n",
                    {},
                    false},
        CommandCase{"-t after the image", {"a.d88", "-t"}, 0, "", {"a.d88"}, true},
        CommandCase{"-t between the images",
                    {"good.d88", "-t", "a.d88"},
                    0,
                    "",
                    {"good.d88", "a.d88"},
                    true},
        CommandCase{"-t after --, as an image",
                    {"good.d88", "--", "-t"},
                    1,
                    std::string("d88info: cannot open -t: ") + std::strerror(ENOENT) + "\n",
                    {"good.d88"},
                    false},
        // Every option is read before the first report.
        CommandCase{"an unknown option after an image",
                    {"good.d88", "-x"},
                    2,
                    "d88info: unknown option -x\nusage: d88info",
                    {},
                    false},
        CommandCase{"no image", {"-t"}, 2, "usage: d88info", {}, false},
        CommandCase{"no argument", {}, 2, "usage: d88info", {}, false}),
    [](const auto& info) { return testsupport::caseName(info.param.what); });

TEST_F(D88Info, HelpAndVersionAnswerOnStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        const RunResult help =
            testsupport::runProgram(kInfo, {"d88info", "a.d88", option}, dir.path());
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_EQ(help.err, "") << option;
        EXPECT_EQ(help.out.rfind("usage: d88info [-t] [-h] [-V] [--] IMAGE...\n", 0), 0u)
            << help.out;
        for (const char* named : {"-t ", "-h, --help", "-V, --version", "--  "})
            EXPECT_NE(help.out.find(named), std::string::npos) << named << "\n" << help.out;
    }
    for (const char* option : {"--version", "-V"}) {
        const RunResult version = testsupport::runProgram(kInfo, {"d88info", option}, dir.path());
        EXPECT_EQ(version.status, 0) << option;
        EXPECT_EQ(version.err, "") << option;
        EXPECT_EQ(version.out, "d88info " CUTTER_VERSION "\n") << option;
    }
}

TEST_F(D88Info, OpensAnImageInAFolderWithAJapaneseName) {
    // On Windows the ANSI code page can't spell these names: the path must
    // arrive wide and be opened wide; it is shown in UTF-8 as elsewhere.
    const fs::path folder = dir.path() / fs::u8path(u8"\u30C7\u30A3\u30B9\u30AF");  // "disk"
    fs::create_directory(folder);
    const fs::path image = folder / fs::u8path(u8"\u30B2\u30FC\u30E0.d88");  // "game.d88"
    writeFile(image, build({softwareDisk('A')}));
    const RunResult r = testsupport::runProgram(kInfo, {"d88info", image.u8string()}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("image: " + image.u8string() + "\n", 0), 0u) << r.out;
    EXPECT_TRUE(hasLine(r.out, "  signature: yes, disk A")) << r.out;

    const fs::path missing = folder / fs::u8path(u8"\u7121\u3044.d88");  // "absent.d88"
    const RunResult absent =
        testsupport::runProgram(kInfo, {"d88info", missing.u8string()}, dir.path());
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err,
              "d88info: cannot open " + missing.u8string() + ": " + std::strerror(ENOENT) + "\n");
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
    if (!fs::exists(folder / tc.what)) {
        if (CUTTER_SAMPLES_REQUIRED)
            FAIL() << tc.what << " is not in " << folder << ", yet CUTTER_SAMPLES_DIR was set";
        GTEST_SKIP() << tc.what << " is not here";
    }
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
