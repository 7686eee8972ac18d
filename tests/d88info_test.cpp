// The inspector end to end: d88info runs over built images and its output
// is checked whole or line by line; where it explains a cut, the cutter is
// run on the same image to show that both say the same.
#include <gtest/gtest.h>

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
                                 "  media: 0x20 (2HD)\n"
                                 "  write-protect: 0x00 (off)\n") +
                         geometry + "  signature: yes, disk A\n" + kCompleteCuts +
                         "\n"
                         "disk 1\n"
                         "  offset: 1086448\n"
                         "  size: 1086448 (agrees with the end of the file)\n"
                         "  name: \"DISK B\"\n"
                         "  media: 0x20 (2HD)\n"
                         "  write-protect: 0x00 (off)\n" +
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

// ------------------------------------------------------- disk sizes

struct LinesCase {
    const char* what;
    Bytes image;
    std::vector<std::string> lines;  // each must stand in the report whole
    std::vector<std::string> options = {};
    std::vector<std::string> absent = {};  // no line of the report may start so
};

void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.what;
}

class ReportLines : public D88Info, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(ReportLines, AreThere) {
    const RunResult r = info(GetParam().image, GetParam().options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& line : GetParam().lines) {
        EXPECT_TRUE(hasLine(r.out, line)) << line << "\n" << r.out;
    }
    for (const std::string& start : GetParam().absent) {
        EXPECT_EQ(("\n" + r.out).find("\n" + start), std::string::npos) << start << "\n" << r.out;
    }
}

// A disk of tracks 0 and 1, 26 sectors of 256 bytes each: 14,832 bytes.
Disk twoTrackDisk(std::optional<std::uint32_t> size = std::nullopt) {
    Disk d;
    d.name = "SHORT\x01";
    d.media = 0x30;
    d.track(0, sequentialTrack('A', 0));
    d.track(1, sequentialTrack('A', 1));
    d.size = size;
    return d;
}

constexpr std::uint32_t kTwoTracks = 0x2B0 + 2 * 26 * 272;

// A header and no tracks.
Disk bareDisk(const std::string& name, std::uint32_t size) {
    Disk d;
    d.name = name;
    d.size = size;
    return d;
}

Bytes firstBytes(Bytes bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

Disk withTrackOffset(Disk d, int track, std::uint32_t offset) {
    d.trackOffsets[track] = offset;
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    D88Info, ReportLines,
    ::testing::Values(
        // 300 bytes short of the last track: too few for another header, so
        // they trail the only disk.
        LinesCase{"size short of the disk, too little for another header",
                  build({twoTrackDisk(kTwoTracks - 300)}),
                  {"disks: 1", "  size: 14532 (the file goes on 300 bytes past it)",
                   "  name: \"SHORT\\x01\"", "  media: 0x30 (1D)", "  signature: none"}},
        // 2,000 bytes short: the rest of the disk's data is taken for a second
        // disk, whose name is sector bytes.
        LinesCase{"size short of the disk, a phantom disk after it",
                  build({twoTrackDisk(kTwoTracks - 2000)}),
                  {"disks: 2", "  size: 12832 (the next disk starts at 12832)", "  offset: 12832",
                   "  name: \"A t1 c0 h1 r19 |\""}},
        LinesCase{"size past the end of the file, a track past the size",
                  build({withTrackOffset(twoTrackDisk(kTwoTracks + 500), 1, 0x100000)}),
                  {"  size: 15332 (the file ends 500 bytes short of it)",
                   "  tracks: 1 present (2 in the track table, 1 of them past the disk's size)"}},
        LinesCase{"size agrees with the end of the file",
                  build({twoTrackDisk()}),
                  {"  size: 14832 (agrees with the end of the file)",
                   "  tracks: 2 present (2 in the track table)"}},
        LinesCase{
            "size 2^31",
            build({twoTrackDisk(0x80000000u)}),
            {"disks: 1", "  size: 2147483648 (refused: its end lies 2 GiB or more into the file)",
             "  tracks: 0 present (2 in the track table)", "  geometry: none"}},
        LinesCase{"size 2^32 - 1",
                  build({twoTrackDisk(0xFFFFFFFFu)}),
                  {"  size: 4294967295 (refused: its end lies 2 GiB or more into the file)"}},
        // Disk 1 starts at 14,832; its size is below 2^31 but its end is not.
        LinesCase{"a second disk that ends past 2 GiB",
                  build({twoTrackDisk(), twoTrackDisk(0x7FFFFF00u)}),
                  {"disks: 2", "  offset: 14832",
                   "  size: 2147483392 (refused: its end lies 2 GiB or more into the file)"}},
        LinesCase{"a later size of 0",
                  build({twoTrackDisk(), bareDisk("ZERO", 0)}),
                  {"disks: 64", "  size: 14832 (the next disk starts at 14832)",
                   "  size: 0 (less than its own header)", "  name: \"ZERO\"",
                   "disks 2 to 63: disk 1 again, found at the same offset as its size field is 0"}},
        LinesCase{"a size less than a header after the first disk",
                  build({twoTrackDisk(), bareDisk("SMALL", 100)}),
                  {"  size: 100 (less than its own header)", "  name: \"SMALL\""}},
        LinesCase{"a cut-off image is a D88 image all the same",
                  firstBytes(build({twoTrackDisk()}), 0x2B0 + 26 * 272 + 100),
                  {"disks: 1", "  size: 14832 (the file ends 6972 bytes short of it)",
                   "  tracks: 2 present (2 in the track table)"},
                  {},
                  {"not a D88 image"}}),
    testsupport::NameByWhat());

// ------------------------------------------------------- header bytes

Disk headerOnly(const std::string& name, std::uint8_t media, std::uint8_t writeProtect) {
    Disk d;
    d.name = name;
    d.media = media;
    d.writeProtect = writeProtect;
    d.track(1, sequentialTrack('A', 1, 1, 4));
    return d;
}

// A disk of the given tracks, each of sectors 256-byte sectors.
Disk tracksOf(int tracks, int sectors, std::uint8_t media) {
    Disk d;
    d.media = media;
    for (int t = 0; t < tracks; ++t) d.track(t, sequentialTrack('A', t, 1, sectors));
    return d;
}

Disk withMedia(Disk d, std::uint8_t media) {
    d.media = media;
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Header, ReportLines,
    ::testing::Values(
        LinesCase{"a name with bytes 0x7F and 0x1F",
                  build({headerOnly("A\x7F~ \x1F!", 0, 0)}),
                  {"  name: \"A\\x7F~ \\x1F!\""}},
        LinesCase{"a name of 16 bytes and no NUL",
                  build({headerOnly("0123456789abcdefXYZ", 0, 0)}),
                  {"  name: \"0123456789abcdef\""}},
        LinesCase{
            "write-protected", build({headerOnly("", 0, 0x10)}), {"  write-protect: 0x10 (on)"}},
        LinesCase{"write-protect byte of no meaning",
                  build({headerOnly("", 0, 0x01)}),
                  {"  write-protect: 0x01 (unknown)"}},
        LinesCase{"media 2DD", build({headerOnly("", 0x10, 0)}), {"  media: 0x10 (2DD)"}},
        LinesCase{"media 1D", build({headerOnly("", 0x30, 0)}), {"  media: 0x30 (1D)"}},
        LinesCase{"media 1DD", build({headerOnly("", 0x40, 0)}), {"  media: 0x40 (1DD)"}},
        LinesCase{"media unknown", build({headerOnly("", 0x50, 0)}), {"  media: 0x50 (unknown)"}}),
    testsupport::NameByWhat());

// ------------------------------------------- the media byte and the tracks

INSTANTIATE_TEST_SUITE_P(
    Media, ReportLines,
    ::testing::Values(
        LinesCase{"a 2HD disk marked 2D",
                  build({withMedia(softwareDisk('B'), 0x00)}),
                  {"  media: 0x00 (2D)",
                   "  note: the media byte says 2D, but the tracks are those of a 2HD disk"}},
        LinesCase{"a 2D disk marked 2HD",
                  build({tracksOf(80, 16, 0x20)}),
                  {"  geometry: 80 tracks of 16 sectors, N 1 (256 bytes)",
                   "  note: the media byte says 2HD, but the tracks are those of a 2D disk"}},
        LinesCase{"a 2DD disk marked 2D",
                  build({tracksOf(160, 16, 0x00)}),
                  {"  note: the media byte says 2D, but the tracks are those of a 2DD disk"}},
        LinesCase{"a 2DD disk marked 2DD",
                  build({tracksOf(160, 16, 0x10)}),
                  {"  media: 0x10 (2DD)"},
                  {},
                  {"  note:"}},
        LinesCase{"a 2D disk marked 2D",
                  build({tracksOf(80, 16, 0x00)}),
                  {"  media: 0x00 (2D)"},
                  {},
                  {"  note:"}},
        LinesCase{"a 2HD disk marked 2HD",
                  build({softwareDisk('B')}),
                  {"  media: 0x20 (2HD)"},
                  {},
                  {"  note:"}},
        LinesCase{"a one-sided disk of double density",
                  build({tracksOf(40, 16, 0x30)}),
                  {"  media: 0x30 (1D)"},
                  {},
                  {"  note:"}},
        LinesCase{"a one-sided disk of high density",
                  build({withMedia(softwareDisk('B'), 0x40)}),
                  {"  note: the media byte says 1DD, but the tracks are those of a 2HD disk"}},
        LinesCase{"media unknown says nothing of the tracks",
                  build({tracksOf(80, 16, 0x77)}),
                  {"  media: 0x77 (unknown)"},
                  {},
                  {"  note:"}},
        LinesCase{"no tracks say nothing of the media",
                  build({bareDisk("", 0x2B0)}),
                  {"  geometry: none"},
                  {},
                  {"  note:"}}),
    testsupport::NameByWhat());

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
    testsupport::NameByWhat());

}  // namespace
