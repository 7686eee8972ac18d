// The inspector end to end: d88info runs over built images and its output
// is checked whole or line by line; where it explains a cut, the cutter is
// run on the same image to show that both say the same.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <iconv.h>
#include <sys/stat.h>

#include <cstdint>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cell_encoder.h"
#include "checksums.h"
#include "flux_images.h"
#include "image_builder.h"
#include "named_images.h"
#include "samples.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::RunResult;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace {

using testsupport::operator<<;

// Both paths come from the test helper at program start. Nothing of d88info is called in-process
// for a report: each test launches the program and judges its exit status, standard output and
// standard error. The one thing taken straight from its code is the checksum functions in
// sumsOf().
const std::string kInfo = testsupport::d88infoProgram();
const std::string kCutter = testsupport::cutterProgram();

// Whether the C library here can convert Shift_JIS, as d88info asks it to:
// an emulated system may lack the converter modules, and a name then stays
// undecoded. Windows always converts code page 932.
bool canDecodeShiftJis() {
#ifdef _WIN32
    return true;
#else
    // Converter names differ between C libraries, so three spellings of the encoding are tried and
    // the first that opens settles the answer. When none opens, callers expect the escaped bytes,
    // or a null in the JSON, in place of the decoded name.
    for (const char* name : {"CP932", "SHIFT_JIS", "SJIS"}) {
        const iconv_t converter = iconv_open("UTF-8", name);
        // iconv_open reports failure as (iconv_t)-1, not as null, so a plain null test would take
        // a failure for a converter.
        if (reinterpret_cast<std::intptr_t>(converter) == -1) continue;
        (void)iconv_close(converter);
        return true;
    }
    return false;
#endif
}

// GoogleTest makes a new fixture object for each test, so every test starts with a scratch folder
// of its own. Within one test, two calls of info() with the default name use the same file name
// one after the other; a test that needs several images side by side writes them itself and calls
// runProgram directly.
class D88Info : public ::testing::Test {
protected:
    // Writes the image as NAME in the scratch folder and runs d88info on it
    // from there, so that the path it prints is NAME.
    RunResult info(const Bytes& bytes, std::vector<std::string> options = {},
                   const std::string& name = "image.d88") {
        // The image has to be on disk before the program starts, as the program gets only a path.
        // The name is relative and the scratch folder is the working folder of the run, so the
        // expected text can say "image: image.d88" without a path that changes from run to run.
        writeFile(dir / name, bytes);
        std::vector<std::string> argv = {"d88info"};
        // Options go between the program name and the image, in the order given. Other orders,
        // such as an option after the image, are tested by Commands, which builds its own command
        // line.
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(name);
        return testsupport::runProgram(kInfo, argv, dir.path());
    }

    // Tests use this folder both as the place for their images and as the working folder of the
    // programs they run.
    ScratchDir dir;
};

// A line matches only as a whole, its indentation included: "  size: 100" is not found in "  size:
// 1000", and the file's "size:" line is not mistaken for a disk's, which is indented by two. Use a
// substring search or the starts and absent lists of LinesCase where only part of a line is known.
bool hasLine(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l == line) return true;
    }
    return false;
}

// The block of cuts for an undamaged disk A, in the order the report gives them. The sizes are
// whole sectors of 256 bytes: PROG's 22528 are 88 sectors, three full tracks of 26 and ten of
// track 153, and DATA's 4096 are 16. Tests that damage a sector derive their short sizes from
// these, so 87 sectors of PROG give 22272.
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

// A report without its checksums, which the tests of checksums hold.
std::string withoutChecksums(const std::string& out) {
    // Works on a copy and cuts out each checksum block, so that whole reports can be compared
    // whether or not the program was built with checksum support.
    std::string rest = out;
    // The leading newline in the search pins the word to the start of a line. After an erase the
    // search resumes at the same position, where the text behind the block has moved up, so a
    // second block right there is still found.
    for (std::size_t at = rest.find("\nchecksums:"); at != std::string::npos;
         at = rest.find("\nchecksums:", at)) {
        // A block ends at the next blank line. The end is set on the second of the two newlines,
        // which stays: with the newline at `at` gone, "a\n\nchecksums:\nb\n\ndisk 0" becomes
        // "a\n\ndisk 0", still one blank line. A block that ends the report has no blank line
        // after it and is erased to the end, which leaves the newline that closes the line before.
        std::size_t end = rest.find("\n\n", at + 1);
        end = end == std::string::npos ? rest.size() : end + 1;
        rest.erase(at, end - at);
    }
    return rest;
}

// Compares the report of two undamaged disks as one string, so an added line, a lost line or a
// change of order fails here even if no other test looks at it. Each disk takes 688 bytes of
// header, 26 x (16 + 128) for track 0 and 153 x 26 x (16 + 256) for the rest, 1,086,448 in all;
// disk 1 therefore starts there and the file is twice that size.
TEST_F(D88Info, DescribesCompleteDisksAAndB) {
    const RunResult r = info(build({softwareDisk('A'), softwareDisk('B')}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Both disks have the same layout, so the same three lines are expected in both blocks.
    const std::string geometry =
        "  tracks: 154 present (154 in the track table)\n"
        "  geometry: 1 track of 26 sectors, N 0 (128 bytes); 153 tracks of 26 sectors, N 1 (256 "
        "bytes)\n"
        "  known as: 2HD, 77 x 2 x 26 x 256, track 0 26 x 128\n";
    // Checksums are taken out first because they depend on how the program was built;
    // GivesTheChecksumsOfTheImageItsDisksAndTheFilesCut covers them.
    EXPECT_EQ(withoutChecksums(r.out),
              std::string("image: image.d88\n"
                          "format: D88\n"
                          "size: 2172896 bytes\n"
                          "disks: 2\n"
                          "summary: the cutter writes all 14 files from disk A\n"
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

// Two kinds of damage tell the two verdicts apart: a file whose first sector can't be read is
// missing and gets no file, while one that breaks off later is short and is filled with zeros to
// its full size.
TEST_F(D88Info, ExplainsAMissingAndAShortCutAsTheCutterMakesThem) {
    // Track 150 is C 75 H 0, as a track's number is 2 x C + H. The whole track goes, and with it
    // the sector PROG starts at. On track 91, index 4 is R 5; MUS08 starts at R 3, so two sectors
    // of 256 bytes are read, the 512 in the expected line.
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
    // MUS07 lies on R 1 and R 2 of the damaged track, before the gap, and must not be dragged into
    // the verdict on MUS08. The track count drops by one for track 150 only, since track 91 is
    // still there.
    EXPECT_TRUE(hasLine(r.out, "    MUS07  complete, 512 bytes")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "  tracks: 153 present (153 in the track table)")) << r.out;

    // The cutter runs in a folder of its own, so that the files it writes stay apart from the
    // image. It must agree with the report: no line for cutting PROG, and a warning with the same
    // 512 of 2048 bytes for MUS08.
    ScratchDir work;
    const RunResult cut =
        testsupport::runProgram(kCutter, {"cutter", (dir / "image.d88")}, work.path());
    EXPECT_EQ(cut.out.find("cutting ... PROG\n"), std::string::npos);
    EXPECT_NE(cut.err.find("warning: MUS08: only 512 of 2048 bytes could be read"),
              std::string::npos);
}

// PROG ends with R 10 of track 153, its 88th sector. With that one not to be found inside disk A,
// 87 sectors or 22272 bytes are left, and the report must say so instead of reading on into disk
// B.
TEST_F(D88Info, ReadsACutOnlyAsFarAsItsDiskGoes) {
    // Disk A's track 153 has an R 27 where R 10 should be, and its last
    // record's length runs over disk B's header into disk B, which holds a
    // sector of that address.
    Disk a = softwareDisk('A');
    // Track 153 is the last one stored on disk A, so what follows its records in the file is disk
    // B's header.
    auto& sectors = a.tracks[153].sectors;
    sectors[9].r = 27;
    // Every record now claims 99 sectors for the track, so the count no longer ends a walk over
    // the records after the 26 that are there.
    for (Sector& s : sectors) s.count = 99;
    // The last record's length covers its own 256 bytes and the 0x2B0 (688) bytes of disk B's
    // header. A walk that trusts it lands on the first record of disk B, where it would go on as
    // if that belonged to track 153.
    sectors.back().dataLength = 256 + 0x2B0;
    const RunResult r = info(build({a, softwareDisk('B')}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(
        hasLine(r.out,
                "    PROG   short, 22272 of 22528 bytes, then zero: track 153 C 76 H 1 R 10 "
                "N 1 is missing or short"))
        << r.out;
}

// ------------------------------------------------------- disk sizes

// The image is made when the case runs, not when the program starts, which
// ctest does once for every test.
// A first header whose size field is 100, and disk A right after it, at
// offset 100.
Bytes oddFirstDiskBeforeDiskA() {
    // 100 zero bytes are enough to hold the size field at 0x1C, which says 100, so the next disk
    // is looked for at offset 100, where disk A really starts. The first disk is shorter than a
    // header and yet the image has to be read as D88, since disk 1 carries the signature.
    Bytes bytes(100, 0);
    put32(bytes, 0x1C, 100);
    const Bytes diskA = build({softwareDisk('A')});
    bytes.insert(bytes.end(), diskA.begin(), diskA.end());
    return bytes;
}

// One image and what its report must and must not contain. The cases are filled by position, so
// the order of the fields matters: a case stops after `lines` or gives empty braces for what it
// skips. The image is a function so that registering the tests builds nothing.
struct LinesCase {
    const char* what;
    std::function<Bytes()> image;
    std::vector<std::string> lines;  // each must stand in the report whole
    std::vector<std::string> options = {};
    std::vector<std::string> absent = {};  // no line of the report may start so
    int status = 0;                        // 3 for a file that is no disk image
    std::vector<std::string> starts = {};  // each must start a line of the report
    // For another container: the size of the D88 image it is read as,
    // which the report says beside the file's size.
    long long presented = 0;
};

// The size line of a container that is not D88: the bytes of the file itself, then the size of the
// D88 image it is turned into. Neither number is grouped with commas here, unlike those in the
// format and damage lines.
std::string sizeLine(std::size_t file, long long image) {
    return "size: " + std::to_string(file) + " bytes (read as a D88 image of " +
           std::to_string(image) + " bytes)";
}

// Takes info() and the scratch folder from D88Info and adds the parameter. All suites below that
// name ReportLines run the one test body that follows, each with its own list of cases.
class ReportLines : public D88Info, public ::testing::WithParamInterface<LinesCase> {};

// The expected lines are checked one at a time and each failure prints the whole report, so a case
// shows all its wrong lines in one run. Standard error must be empty for every case, also for
// those that exit with 3, since a file that is no disk image is reported on standard output.
TEST_P(ReportLines, AreThere) {
    const Bytes image = GetParam().image();
    // A copy, because the parameter is const and a container case adds two lines that depend on
    // its image.
    std::vector<std::string> lines = GetParam().lines;
    // 0 stands for an image that is D88 already, or for a case that does not check this. Otherwise
    // the file's real size goes into the first line, and the disk's own size line must agree with
    // the end of the D88 image, not with the end of the file.
    if (GetParam().presented != 0) {
        const std::string presented = std::to_string(GetParam().presented);
        lines.push_back(sizeLine(image.size(), GetParam().presented));
        lines.push_back("  size: " + presented + " (agrees with the end of the image)");
    }
    const RunResult r = info(image, GetParam().options);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, "");
    for (const std::string& line : lines) {
        EXPECT_TRUE(hasLine(r.out, line)) << line << "\n" << r.out;
    }
    // These are beginnings of lines, not whole lines, so "not a D88 image" rules out every reason
    // that could follow it. The newline put before the report lets its very first line be checked
    // like the others.
    for (const std::string& start : GetParam().absent) {
        EXPECT_EQ(("\n" + r.out).find("\n" + start), std::string::npos) << start << "\n" << r.out;
    }
    // The same search with the opposite outcome, for lines whose beginning is known and whose rest
    // is long or varies, such as the first records of a track in a listing.
    for (const std::string& start : GetParam().starts) {
        EXPECT_NE(("\n" + r.out).find("\n" + start), std::string::npos) << start << "\n" << r.out;
    }
}

// A disk of tracks 0 and 1, 26 sectors of 256 bytes each: 14,832 bytes.
Disk twoTrackDisk(std::optional<std::uint32_t> size = std::nullopt) {
    // The qualified name reaches the builder's function. Unqualified, the call would find this
    // function, which has the same name in the inner namespace, and recurse without end.
    Disk d = imagebuilder::twoTrackDisk();
    // The control byte at the end of the name makes every report on this disk go through escaping
    // as well: it is shown as "SHORT\x01", in printable characters.
    d.name = "SHORT\x01";
    d.media = 0x30;
    // Without a value the header gets the disk's true size, as the case that agrees with the end
    // of the file shows. A value goes into the size field as it is, however wrong, and the stored
    // tracks stay the same.
    d.size = size;
    return d;
}

// 688 bytes of header and 2 x 26 records of 16 + 256 bytes: 14,832. The cases add to it or
// subtract from it to make a size field that is wrong by a known amount.
constexpr std::uint32_t kTwoTracks = kTwoTrackDiskSize;

// A header and no tracks.
Disk bareDisk(const std::string& name, std::uint32_t size) {
    // The size is written as given and is true only for 0x2B0, a header and nothing after it.
    // Other callers pass 0, 100 or 0x1000 to make a header that contradicts the bytes that follow.
    Disk d;
    d.name = name;
    d.size = size;
    return d;
}

// Changes one entry of the track table and leaves the stored data alone. The disk is taken by
// value, so calls can be nested in a case without changing a shared disk.
Disk withTrackOffset(Disk d, int track, std::uint32_t offset) {
    d.trackOffsets[track] = offset;
    return d;
}

// What decides is whether the bytes after a disk could hold another header of 688. 300 can't and
// are only mentioned; 2,000 can, so a second disk appears at 14832 - 2000 = 12832. That is 5,072
// bytes into track 1: past 18 records of 272 bytes, past the 16 bytes of the 19th's header and 160
// into its data, which is why the phantom's name is text of R 19.
INSTANTIATE_TEST_SUITE_P(
    D88Info, ReportLines,
    ::testing::Values(
        // 300 bytes short of the last track: too few for another header, so
        // they trail the only disk.
        LinesCase{"size short of the disk, too little for another header",
                  [] { return build({twoTrackDisk(kTwoTracks - 300)}); },
                  {"disks: 1", "  size: 14532 (the file goes on 300 bytes past it)",
                   "  name: \"SHORT\\x01\"", "  media: 0x30 (1D)", "  signature: none"}},
        // 2,000 bytes short: the rest of the disk's data is taken for a second
        // disk, whose name is sector bytes.
        LinesCase{"size short of the disk, a phantom disk after it",
                  [] { return build({twoTrackDisk(kTwoTracks - 2000)}); },
                  {"disks: 2", "  size: 12832 (the next disk starts at 12832)", "  offset: 12832",
                   "  name: \"A t1 c0 h1 r19 |\""}},
        LinesCase{
            "size past the end of the file, a track past the size",
            [] { return build({withTrackOffset(twoTrackDisk(kTwoTracks + 500), 1, 0x100000)}); },
            {"  size: 15332 (the file ends 500 bytes short of it)",
             "  tracks: 1 present (2 in the track table, 1 of them past the disk's size)"}},
        LinesCase{"size agrees with the end of the file",
                  [] { return build({twoTrackDisk()}); },
                  {"  size: 14832 (agrees with the end of the file)",
                   "  tracks: 2 present (2 in the track table)"}},
        LinesCase{
            "size 2^31",
            [] { return build({twoTrackDisk(0x80000000u)}); },
            {"disks: 1", "  size: 2147483648 (refused: 2 GiB or more; no track of it is read)",
             "  tracks: 0 present (2 in the track table)", "  geometry: none"}},
        LinesCase{"size 2^32 - 1",
                  [] { return build({twoTrackDisk(0xFFFFFFFFu)}); },
                  {"  size: 4294967295 (refused: 2 GiB or more; no track of it is read)"}},
        // Disk 1 starts at 14,832 and ends where the reader's last byte does.
        LinesCase{"a second disk that ends at 2 GiB",
                  [] {
                      // The second size is chosen so that 14832 + 2147468816 is exactly 2^31: the
                      // largest end still accepted without a remark about 2 GiB. The file holds
                      // 14,832 bytes of that disk, so it ends 2147453984 short.
                      return build({twoTrackDisk(), twoTrackDisk(0x80000000u - 14832)});
                  },
                  {"disks: 2", "  size: 2147468816 (the file ends 2147453984 bytes short of it)"}},
        LinesCase{"a blank disk, a header and no tracks",
                  [] { return build({bareDisk("BLANK", 0x2B0)}); },
                  {"disks: 1", "  size: 688 (agrees with the end of the file)",
                   "  tracks: 0 present (0 in the track table)"},
                  {},
                  {"not a D88 image"}},
        LinesCase{"a blank disk after another",
                  [] {
                      // A header with no tracks counts as a disk of its own when another stands
                      // before it, and its 688 bytes end exactly with the file.
                      return build({twoTrackDisk(), bareDisk("BLANK", 0x2B0)});
                  },
                  {"disks: 2", "  size: 688 (agrees with the end of the file)"}},
        LinesCase{"a first size of 0 repeats the first disk",
                  [] { return build({twoTrackDisk(0)}); },
                  {"not a D88 image: its first disk's size field is 0", "disks: 64",
                   "  size: 0 (less than its own header)",
                   "disks 1 to 63: disk 0 again, found at the same offset as its size field is 0"},
                  {},
                  {},
                  3},
        LinesCase{"a later size of 0",
                  [] {
                      // A size of 0 puts the next disk at the same offset, so disk 1 is found
                      // again and again until the limit of 64 disks. The report folds the copies,
                      // disks 2 to 63, into one line. As the first disk is sound, the file is
                      // still a D88 image and the status stays 0, unlike the case before this one.
                      return build({twoTrackDisk(), bareDisk("ZERO", 0)});
                  },
                  {"disks: 64", "  size: 14832 (the next disk starts at 14832)",
                   "  size: 0 (less than its own header)", "  name: \"ZERO\"",
                   "disks 2 to 63: disk 1 again, found at the same offset as its size field is 0"}},
        LinesCase{"65 disks: the last is not read",
                  [] { return build(std::vector<Disk>(65, bareDisk("BLANK", 0x2B0))); },
                  {"disks: 64", "disk 63", "the file holds more disks after disk 63: not read"},
                  {},
                  {"disk 64"}},
        LinesCase{"64 disks: all are read",
                  [] { return build(std::vector<Disk>(64, bareDisk("BLANK", 0x2B0))); },
                  {"disks: 64", "disk 63"},
                  {},
                  {"the file holds more disks"}},
        // The cutter cuts disk A after a first header of size 100: the file
        // is a D88 image, with an odd first disk.
        LinesCase{"a first disk of 100 bytes before disk A",
                  oddFirstDiskBeforeDiskA,
                  {"note: a first disk of 100 bytes, less than one disk header (688 bytes): read "
                   "as a D88 image, as disk 1 carries the disk signature",
                   "disks: 2", "summary: the cutter writes all 14 files from disk A",
                   "  size: 100 (less than its own header)"},
                  {},
                  {"not a D88 image", "hint:"}},
        LinesCase{"a size less than a header after the first disk",
                  [] {
                      // The odd size is on the last disk here, after a sound one, so the image
                      // needs no note about its first disk; the disk's own size line says that it
                      // is too small, and its name is still read.
                      return build({twoTrackDisk(), bareDisk("SMALL", 100)});
                  },
                  {"  size: 100 (less than its own header)", "  name: \"SMALL\""}},
        LinesCase{"a cut-off image is a D88 image all the same",
                  [] { return cutTo(build({twoTrackDisk()}), 0x2B0 + 26 * 272 + 100); },
                  {"disks: 1", "cut off: the file ends 6972 bytes short of disk 0's end",
                   "  size: 14832 (the file ends 6972 bytes short of it)",
                   "  tracks: 2 present (2 in the track table)"},
                  {},
                  {"not a D88 image"}}),
    testsupport::NameByWhat());

// The block of disk d in a report: from its title to the next blank line.
std::string diskBlock(const std::string& out, int d) {
    // The newlines on both sides make the title a whole line: looking for disk 1 does not stop at
    // "disk 10" or at "disks 1 to 63".
    const std::string title = "\ndisk " + std::to_string(d) + "\n";
    const std::size_t start = out.find(title);
    if (start == std::string::npos) return "";
    const std::size_t end = out.find("\n\n", start + 1);
    // The block starts after the newline that leads the title and keeps the one that ends its last
    // line, but not the blank line. For the last disk there is no blank line to find, and the
    // block runs to the end of the report; a disk that is not listed gives "".
    return out.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

// Disk 1 starts at 14,832 and its size is below 2 GiB, but its end is not:
// its tracks, which lie below 2 GiB, are read all the same.
TEST_F(D88Info, ReadsTheTracksOfADiskThatEndsPast2GiB) {
    // 0x7FFFFF00 is 2147483392, just below 2^31, so the size field alone is accepted. Added to the
    // disk's start at 14,832 it goes beyond 2^31, which is the case under test.
    Disk past = twoTrackDisk(0x7FFFFF00u);
    past.name = "PAST";
    const RunResult r = info(build({twoTrackDisk(), past}));
    EXPECT_EQ(r.status, 0);
    // The whole block is compared so that everything after the size line is seen to be read
    // normally: tracks, geometry, the note on the media byte, and the identification sector, of
    // which the first 16 bytes are shown.
    EXPECT_EQ(diskBlock(r.out, 1),
              "disk 1\n"
              "  offset: 14832\n"
              "  size: 2147483392 (its end lies past 2 GiB into the file; what lies below 2 GiB "
              "is read)\n"
              "  name: \"PAST\"\n"
              "  media: 0x30 (1D)\n"
              "  write-protect: 0x00 (off)\n"
              "  tracks: 2 present (2 in the track table)\n"
              "  geometry: 2 tracks of 26 sectors, N 1 (256 bytes)\n"
              "  known as: 2HD, 2 x 1 x 26 x 256\n"
              "  note: the media byte says 1D, but the tracks are those of a 2HD disk\n"
              "  signature: none\n"
              "  identification sector: other bytes, starting \"A t1 c0 h1 r1 |A\"\n")
        << r.out;
}

// ------------------------------------------------------- header bytes

Disk headerOnly(const std::string& name, std::uint8_t media, std::uint8_t writeProtect) {
    // A small disk of one track with four sectors, so that the image has something on it while the
    // case looks at the name, the media byte or the write-protect byte.
    Disk d;
    d.name = name;
    d.media = media;
    d.writeProtect = writeProtect;
    d.track(1, sequentialTrack('A', 1, 1, 4));
    return d;
}

// A disk of nothing but an identification sector with the signature.
Disk diskWithId(std::uint8_t letter) {
    // The letter is a byte, not a character, so a case can give one outside ASCII: 0xE9 must come
    // out escaped as \xE9, and the disk still counts as signed.
    Disk d;
    d.track(1, Track{{idSector(letter)}});
    return d;
}

// A disk of the given tracks, each of sectors 256-byte sectors.
Disk tracksOf(int tracks, int sectors, std::uint8_t media) {
    // Tracks 0 to tracks - 1 are filled without a gap, all of N 1. The shape is what the report
    // derives the kind of disk from: 80 tracks of 16 make a 2D disk and 160 a 2DD one, whatever
    // the media byte says.
    Disk d;
    d.media = media;
    for (int t = 0; t < tracks; ++t) d.track(t, sequentialTrack('A', t, 1, sectors));
    return d;
}

// Replaces the media byte of a finished disk, so that a disk of one kind can claim to be another.
Disk withMedia(Disk d, std::uint8_t media) {
    d.media = media;
    return d;
}

// Names are shown byte by byte: printable ASCII stays, the rest becomes \x and two digits. In the
// Shift_JIS name the second byte of a pair can be ASCII, so 83 51 81 5B 83 80 reads
// "\x83Q\x81[\x83\x80". Quotes and backslashes are escaped too, which keeps the quoted form
// unambiguous. The longest name has 19 characters, of which the 16 that the field holds are shown.
// Media and write-protect bytes outside the known values are called unknown, not rounded to a near
// one.
INSTANTIATE_TEST_SUITE_P(
    Header, ReportLines,
    ::testing::Values(
        LinesCase{"a name with bytes 0x7F and 0x1F",
                  [] { return build({headerOnly("A\x7F~ \x1F!", 0, 0)}); },
                  {"  name: \"A\\x7F~ \\x1F!\""}},
        // A quote would end the quoted name early, and a backslash before an
        // x would read as an escape.
        LinesCase{"a name with quotes and a backslash",
                  [] { return build({headerOnly("say \"hi\" \\x41 \\", 0, 0)}); },
                  {"  name: \"say \\x22hi\\x22 \\x5Cx41 \\\""}},
        LinesCase{"a name in Shift_JIS",
                  [] { return build({headerOnly("\x83\x51\x81\x5B\x83\x80", 0, 0)}); },
                  {"  name: \"\\x83Q\\x81[\\x83\\x80\""}},
        LinesCase{"a disk letter that is no ASCII",
                  [] { return build({diskWithId(0xE9)}); },
                  {"  signature: yes, disk \\xE9", "  cuts: none, only disk A is cut"}},
        LinesCase{"a name of 16 bytes and no NUL",
                  [] { return build({headerOnly("0123456789abcdefXYZ", 0, 0)}); },
                  {"  name: \"0123456789abcdef\""}},
        LinesCase{"write-protected",
                  [] { return build({headerOnly("", 0, 0x10)}); },
                  {"  write-protect: 0x10 (on)"}},
        LinesCase{"write-protect byte of no meaning",
                  [] { return build({headerOnly("", 0, 0x01)}); },
                  {"  write-protect: 0x01 (unknown)"}},
        LinesCase{
            "media 2DD", [] { return build({headerOnly("", 0x10, 0)}); }, {"  media: 0x10 (2DD)"}},
        LinesCase{
            "media 1D", [] { return build({headerOnly("", 0x30, 0)}); }, {"  media: 0x30 (1D)"}},
        LinesCase{
            "media 1DD", [] { return build({headerOnly("", 0x40, 0)}); }, {"  media: 0x40 (1DD)"}},
        LinesCase{"media unknown",
                  [] { return build({headerOnly("", 0x50, 0)}); },
                  {"  media: 0x50 (unknown)"}}),
    testsupport::NameByWhat());

// ------------------------------------------- the media byte and the tracks

INSTANTIATE_TEST_SUITE_P(
    Media, ReportLines,
    ::testing::Values(
        LinesCase{"a 2HD disk marked 2D",
                  [] { return build({withMedia(softwareDisk('B'), 0x00)}); },
                  {"  media: 0x00 (2D)",
                   "  note: the media byte says 2D, but the tracks are those of a 2HD disk"}},
        LinesCase{"a 2D disk marked 2HD",
                  [] { return build({tracksOf(80, 16, 0x20)}); },
                  {"  geometry: 80 tracks of 16 sectors, N 1 (256 bytes)",
                   "  note: the media byte says 2HD, but the tracks are those of a 2D disk"}},
        LinesCase{"a 2DD disk marked 2D",
                  [] { return build({tracksOf(160, 16, 0x00)}); },
                  {"  note: the media byte says 2D, but the tracks are those of a 2DD disk"}},
        LinesCase{"a 2DD disk marked 2DD",
                  [] { return build({tracksOf(160, 16, 0x10)}); },
                  {"  media: 0x10 (2DD)"},
                  {},
                  {"  note:"}},
        LinesCase{"a 2D disk marked 2D",
                  [] { return build({tracksOf(80, 16, 0x00)}); },
                  {"  media: 0x00 (2D)"},
                  {},
                  {"  note:"}},
        LinesCase{"a 2HD disk marked 2HD",
                  [] { return build({softwareDisk('B')}); },
                  {"  media: 0x20 (2HD)"},
                  {},
                  {"  note:"}},
        LinesCase{"a one-sided disk of double density",
                  [] { return build({tracksOf(40, 16, 0x30)}); },
                  {"  media: 0x30 (1D)"},
                  {},
                  {"  note:"}},
        LinesCase{"a one-sided disk of high density",
                  [] { return build({withMedia(softwareDisk('B'), 0x40)}); },
                  {"  note: the media byte says 1DD, but the tracks are those of a 2HD disk"}},
        LinesCase{"media unknown says nothing of the tracks",
                  [] { return build({tracksOf(80, 16, 0x77)}); },
                  {"  media: 0x77 (unknown)"},
                  {},
                  {"  note:"}},
        LinesCase{"no tracks say nothing of the media",
                  [] { return build({bareDisk("", 0x2B0)}); },
                  {"  geometry: none"},
                  {},
                  {"  note:"}}),
    testsupport::NameByWhat());

// Three copies of the same sector on track 1, the last with another C. The second is a repeat of
// the first; the third is not, because its ID differs, but its C and H belong to 2 x 5 + 1 = track
// 11. Both remarks leave the count alone: the geometry still says three sectors.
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

// Uses no fixture of its own: the test makes the three entries of the folder itself, and
// missing.d88 is simply not among them.
class Commands : public ::testing::TestWithParam<CommandCase> {};

// The expected output is not written down but made by running the program on each image alone, so
// this test is about which images are reported, in what order and how they are joined, and stays
// valid when the text of a report changes.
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
    // With status 2 the case gives only the line about its own mistake, and the two usage lines
    // are added here. For a command line with no image that first line is empty, and the usage
    // stands alone.
    if (tc.status == 2) {
        // A wrong command line: the line given, then the usage line and
        // where to read more.
        EXPECT_EQ(r.err, tc.err +
                             "usage: d88info [-j] [-m] [-t] [-h] [-V] [--] IMAGE...\n"
                             "Try 'd88info --help' for more information.\n");
    } else {
        EXPECT_EQ(r.err, tc.err);
    }

    std::string expected;
    for (const std::string& name : tc.reports) {
        std::vector<std::string> alone = {"d88info", name};
        // Puts -t right after the program name, before the image. In the run under test it may
        // stand anywhere, and the result has to be the same.
        if (tc.listIds) alone.insert(alone.begin() + 1, "-t");
        const RunResult single = testsupport::runProgram(kInfo, alone, dir.path());
        // Asserts, not expectations: if the single run fails or prints nothing useful, the
        // comparison below would hold two wrong texts against each other and could pass.
        ASSERT_EQ(single.status, 0) << name;
        ASSERT_EQ(single.out.rfind("image: " + name + "\n", 0), 0u) << single.out;
        // Each report ends with a newline, so one more newline between two gives exactly one blank
        // line. Nothing is put before the first or after the last.
        expected += (expected.empty() ? "" : "\n") + single.out;
    }
    EXPECT_EQ(r.out, expected);
}

// The reason is taken from the C library, so the text matches whatever this platform says for a
// file that does not exist. The JSON test with a missing file expects the same line on standard
// error.
const std::string kMissing =
    std::string("d88info: cannot open missing.d88: ") + std::strerror(ENOENT) + "\n";

// An image that can't be opened costs the run its status of 0 but not the reports on the other
// images, wherever it stands. Options count at any place until "--", after which "-t" is a file
// name. A wrong option is found before any report is printed, even after a good image, so those
// cases expect no output. In a bundle the unknown letter is named alone: "-tx" complains about
// '-x'.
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
                    "d88info: unknown option '-x'\n",
                    {},
                    false},
        CommandCase{"an unknown long option",
                    {"--bogus", "good.d88"},
                    2,
                    "d88info: unknown option '--bogus'\n",
                    {},
                    false},
        CommandCase{"-t twice in a bundle", {"a.d88", "-tt"}, 0, "", {"a.d88"}, true},
        CommandCase{"an unknown letter in a bundle",
                    {"-tx", "good.d88"},
                    2,
                    "d88info: unknown option '-x'\n",
                    {},
                    false},
        CommandCase{"no image", {"-t"}, 2, "", {}, false},
        CommandCase{"no argument", {}, 2, "", {}, false}),
    testsupport::NameByWhat());

// a.d88 is not created here, yet the help comes with status 0 and an empty standard error: asking
// for help wins over opening the image named beside it.
TEST_F(D88Info, HelpAndVersionAnswerOnStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        const RunResult help =
            testsupport::runProgram(kInfo, {"d88info", "a.d88", option}, dir.path());
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_EQ(help.err, "") << option;
        // A search backwards that may only start at position 0 is a test for a prefix: the usage
        // line has to come first, and what follows is checked by single phrases so that its
        // wording can change.
        EXPECT_EQ(help.out.rfind("usage: d88info [-j] [-m] [-t] [-h] [-V] [--] IMAGE...\n", 0), 0u)
            << help.out;
        for (const char* named : {"-j, --json", "-m, --map", "-t ", "-h, --help", "-V, --version",
                                  "--  ", "0 when every image was read and is a disk",
                                  "3 when a file was read but is no disk image"})
            EXPECT_NE(help.out.find(named), std::string::npos) << named << "\n" << help.out;
    }
    // The third form hides the letter in a bundle, after -t, and must be answered in the same way
    // as the two plain ones. The output is compared whole, as scripts may read it.
    for (const char* option : {"--version", "-V", "-tV"}) {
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
    // Both the folder and the file carry Japanese names, so every part of the path has to survive
    // the way from the command line to the open call and into the report.
    fs::create_directory(folder);
    const fs::path image = folder / fs::u8path(u8"\u30B2\u30FC\u30E0.d88");  // "game.d88"
    writeFile(image, build({softwareDisk('A')}));
    // The path is handed over as UTF-8 and absolute, and the report's first line must repeat it
    // unchanged: these characters are printable and not escaped, unlike control characters.
    const RunResult r = testsupport::runProgram(kInfo, {"d88info", image.u8string()}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("image: " + image.u8string() + "\n", 0), 0u) << r.out;
    EXPECT_TRUE(hasLine(r.out, "  signature: yes, disk A")) << r.out;

    // The error message takes another way through the program than the report does, so a name that
    // can't be opened is tried as well.
    const fs::path missing = folder / fs::u8path(u8"\u7121\u3044.d88");  // "absent.d88"
    const RunResult absent =
        testsupport::runProgram(kInfo, {"d88info", missing.u8string()}, dir.path());
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err,
              "d88info: cannot open " + missing.u8string() + ": " + std::strerror(ENOENT) + "\n");
}

// ------------------------------------------------- the sector listing

Sector record(int c, int h, int r, std::size_t length = 256) {
    // A sector with the given C, H and R, while N keeps the builder's default, which the listings
    // show as 1. The length of the data is independent of N: with length 0 a record is 16 bytes of
    // header and nothing else, and it still counts as a sector of 256 bytes in the geometry.
    Sector s;
    s.c = static_cast<std::uint8_t>(c);
    s.h = static_cast<std::uint8_t>(h);
    s.r = static_cast<std::uint8_t>(r);
    s.data.assign(length, 0xE5);
    return s;
}

// Sets the number of sectors this one record claims for its track. A walk over the track goes by
// that number, so a record that says 0 stops it although more records follow.
Sector counting(Sector s, std::uint16_t count) {
    s.count = count;
    return s;
}

// Track numbers are the keys, so gaps are allowed and a missing number becomes a track that the
// disk does not have.
Disk diskOfTracks(const std::map<int, Track>& tracks) {
    Disk d;
    d.tracks = tracks;
    return d;
}

// Track 0: R 1 to 11, each with one unusual byte but the last.
Track flaggedTrack() {
    // Each of the first ten records differs from a normal one in a single byte, so each label in
    // the expected listing can be traced to one line here. Known values get words, such as 0x40 as
    // FM or 0xB0 as a data CRC error; 0x05 and the two 0x01 have none and are shown as numbers. R
    // 11 is left normal to show that it gets no label.
    Track t;
    for (int r = 1; r <= 11; ++r) t.sectors.push_back(record(0, 0, r));
    t.sectors[0].density = 0x40;
    t.sectors[1].deleted = 0x10;
    t.sectors[2].status = 0xA0;
    t.sectors[3].status = 0xB0;
    t.sectors[4].status = 0xE0;
    t.sectors[5].status = 0xF0;
    t.sectors[6].status = 0x10;
    t.sectors[7].status = 0x05;
    t.sectors[8].density = 0x01;
    t.sectors[9].deleted = 0x01;
    return t;
}

// One record, then copies of another, all counting the track's length.
Track copiesTrack(int copies) {
    // The records hold no data, so even 1,100 of them take only 16 bytes each. The leading R 9
    // differs from the copies, which makes the first R 1 a new ID and only those after it repeats:
    // 1,000 copies are listed as one R 1 and a repeat counted 999 times.
    Track t{{record(0, 0, 9, 0)}};
    for (int i = 0; i < copies; ++i) t.sectors.push_back(record(0, 0, 1, 0));
    return t;
}

// Sectors R 1 to 3 with the C and H of the track.
Track shortTrack(int track) {
    // Three sectors keep a track's whole listing on one line, where it can be compared at once.
    return sequentialTrack('A', track, 1, 3);
}

// Tracks 0 and 8 hold three sectors each; the table entries of tracks 1 to
// 3 and 7 point where track 0 starts.
Disk sharedStarts() {
    // 0x2B0 is the first byte after the header, where track 0, the first one stored, begins. Four
    // more table entries point there, so six tracks are present though two are stored, and the
    // tracks that share a start are listed once under the lowest number.
    Disk d = diskOfTracks({{0, shortTrack(0)}, {8, shortTrack(8)}});
    for (const int t : {1, 2, 3, 7}) d.trackOffsets[t] = 0x2B0;
    return d;
}

Disk endingInTrack0() {
    Disk d = diskOfTracks({{0, Track{{record(0, 0, 1), record(0, 0, 2), record(0, 0, 3)}}}});
    // The size is 968: the header, one whole record of 272 bytes, and half of the 16 bytes that
    // describe the second. All three records are in the file, but only the first lies inside the
    // disk; the other two may be listed as past its end and not be counted.
    d.size = 0x2B0 + 272 + 8;  // 8 bytes into the second record
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Listing, ReportLines,
    ::testing::Values(
        LinesCase{"unusual bytes of a record are named",
                  [] {
                      return build({diskOfTracks({{0, flaggedTrack()}})});
                  },
                  // A record that would not fit goes on below, within 80 columns.
                  {"  track   0: 0/0/1/1[FM] 0/0/2/1[deleted data] 0/0/3/1[status: ID CRC error]",
                   "             0/0/4/1[status: data CRC error] 0/0/5/1[status: no address mark]",
                   "             0/0/6/1[status: no data mark] 0/0/7/1[status: deleted data]",
                   "             0/0/8/1[status 0x05] 0/0/9/1[density 0x01]",
                   "             0/0/10/1[deleted mark 0x01] 0/0/11/1"},
                  {"-t"}},
        LinesCase{"fields that fit on no line go on below their record",
                  [] {
                      // The third record has three unusual bytes besides a C and H that belong to
                      // track 2 x 7 + 1 = 15. Its labels do not fit within 80 columns, so the rest
                      // goes on a line of its own, indented two columns deeper than a line that
                      // starts with a record.
                      Track t{{record(0, 0, 1), record(0, 0, 1), record(7, 1, 2)}};
                      t.sectors[2].density = 0x01;
                      t.sectors[2].deleted = 0x01;
                      t.sectors[2].status = 0x05;
                      return build({diskOfTracks({{0, t}})});
                  },
                  {"  track   0: 0/0/1/1 0/0/1/1[repeat] 7/1/2/1[C H say track 15][density 0x01]",
                   "               [deleted mark 0x01][status 0x05]"},
                  {"-t"}},
        LinesCase{
            "records the walk does not reach",
            [] {
                // On track 0 the first record says 3 and is reached, the second says 0 and ends
                // the walk, so R 2 and R 3 are listed as not reached. On track 2 the first record
                // already says 0, so none is reached and the track adds nothing to the geometry
                // but its two sectors to the four that the lookup can't reach.
                return build({diskOfTracks(
                    {{0, Track{{counting(record(0, 0, 1), 3), counting(record(0, 0, 2), 0),
                                counting(record(0, 0, 3), 3)}}},
                     {2, Track{{counting(record(1, 0, 1), 0), counting(record(1, 0, 2), 0)}}}})});
            },
            {"  tracks: 2 present (2 in the track table)",
             "  geometry: 1 track of 1 sector, N 1 (256 bytes); 4 more sectors listed that "
             "the lookup can't reach",
             "  track   0: 0/0/1/1 | not reached: 0/0/2/1 0/0/3/1",
             "  track   2: | not reached: 1/0/1/1 1/0/2/1"},
            {"-t"}},
        LinesCase{"no record the walk reaches",
                  [] {
                      // The only track has a single record that counts 0 sectors. It is there to
                      // be seen but can't be looked up, so the geometry is none, with the number
                      // of such sectors beside it.
                      return build({diskOfTracks({{0, Track{{counting(record(0, 0, 1), 0)}}}})});
                  },
                  {"  geometry: none (1 sector listed that the lookup can't reach)"}},
        // Only the listing goes past the disk's end; the geometry counts
        // what lies inside the disk, with -t or without.
        LinesCase{"records past the disk's end",
                  [] { return build({endingInTrack0()}); },
                  {"  track   0: 0/0/1/1 | past the disk's end: 0/0/2/1 0/0/3/1",
                   "  geometry: 1 track of 1 sector, N 1 (256 bytes)"},
                  {"-t"}},
        LinesCase{"records past the disk's end, without -t",
                  [] { return build({endingInTrack0()}); },
                  {"  tracks: 1 present (1 in the track table)",
                   "  geometry: 1 track of 1 sector, N 1 (256 bytes)"}},
        LinesCase{
            "a track start shared by many tracks is listed once",
            [] { return build({sharedStarts()}); },
            {"  track   0: 0/0/1/1 0/0/2/1 0/0/3/1", "  tracks 1 to 3, 7: start where track 0 does",
             "  track   8: 4/0/1/1 4/0/2/1 4/0/3/1", "  tracks: 6 present (6 in the track table)",
             "  geometry: 6 tracks of 3 sectors, N 1 (256 bytes)"},
            {"-t"},
            {"  track   1:", "  track   7:"}},
        LinesCase{"repeats that are not next to each other",
                  [] {
                      // The IDs run R 1, 2, 1, 3, 2, 2. A repeat is recognised by any earlier
                      // record of the track, not only by its neighbour, so the second R 1 is
                      // marked. The two R 2 at the end are equal and adjacent and are folded to
                      // one entry with (x2).
                      return build({diskOfTracks(
                          {{1, Track{{record(0, 1, 1), record(0, 1, 2), record(0, 1, 1),
                                      record(0, 1, 3), record(0, 1, 2), record(0, 1, 2)}}}})});
                  },
                  {"  track   1: 0/1/1/1 0/1/2/1 0/1/1/1[repeat] 0/1/3/1 0/1/2/1[repeat](x2)",
                   "  geometry: 1 track of 6 sectors, N 1 (256 bytes)"},
                  {"-t"}},
        LinesCase{"a thousand copies of one record are counted",
                  [] {
                      // 1,001 records in all, below the listing's bound, so the count is complete:
                      // one R 9, one R 1 and 999 repeats.
                      return build({diskOfTracks({{0, copiesTrack(1000)}})});
                  },
                  {"  track   0: 0/0/9/1 0/0/1/1 0/0/1/1[repeat](x999)",
                   "  geometry: 1 track of 1001 sectors, N 1 (256 bytes)"},
                  {"-t"}},
        LinesCase{"the listing stops at 1024 records",
                  [] {
                      // 1,101 records are stored and 1,024 are listed: R 9, the first R 1 and
                      // 1,022 repeats. The note about the bound stands on a line of its own below
                      // them.
                      return build({diskOfTracks({{0, copiesTrack(1100)}})});
                  },
                  {"  track   0: 0/0/9/1 0/0/1/1 0/0/1/1[repeat](x1022)",
                   "             | the listing stops at 1024 records"},
                  {"-t"}},
        LinesCase{"mixed size codes",
                  [] {
                      // The sector in the middle comes from a track built with N 2, so one track
                      // holds N 1 and N 2. There is no single size to name, and the geometry says
                      // so while the listing gives the code of each record.
                      return build({diskOfTracks(
                          {{0, Track{{record(0, 0, 1), sequentialTrack('A', 0, 2, 2, 2).sectors[0],
                                      record(0, 0, 3)}}}})});
                  },
                  {"  geometry: 1 track of 3 sectors, mixed size codes",
                   "  track   0: 0/0/1/1 0/0/2/2 0/0/3/1"},
                  {"-t"}}),
    testsupport::NameByWhat());

// ------------------------------------------------ files that are no D88

// The 16 bytes an FDI image starts with: its header is 4,096 bytes long,
// then come dataSize bytes of sectors.
Bytes fdiImage(std::uint32_t dataSize) {
    // The sectors and most of the header stay zero. The kind is recognised by its start, but the
    // fields for the sector size, sectors and heads are 0 and can't multiply to the data size, so
    // the hint says that the header does not agree with itself.
    Bytes bytes(4096 + dataSize, 0);
    bytes[4] = 0x90;
    put32(bytes, 0x08, 4096);
    put32(bytes, 0x0C, dataSize);
    // Read as D88, the 77 stands in the size field, which gives the first reason in the report: a
    // first disk smaller than its own header.
    bytes[0x1C] = 77;  // the cylinders, where a D88 header has its size
    return bytes;
}

// A header whose size is plausible, and whose tracks all lie past it.
Bytes noTrackInside() {
    // The size of 4,096 is made true by the tail of zeros, so the size gives no ground for
    // refusal. The four track offsets of 0x5000, or 20,480, lie past it, and that is the one
    // reason left to name.
    Disk d = bareDisk("", 0x1000);
    for (int t = 0; t < 4; ++t) d.trackOffsets[t] = 0x5000;
    return withTail(build({d}), 0x1000 - 0x2B0);
}

// 4,200 bytes of text: its bytes read as a size field and track offsets of
// a billion and more.
Bytes textFile() {
    // The text is longer than a header, so the file is not turned down for its length and its
    // letters really are read as numbers. It is cut to 4,200 bytes exactly, in the middle of a
    // line if need be.
    const std::string line = "This is a note, not a disk image.\n";
    Bytes text;
    while (text.size() < 4200) text.insert(text.end(), line.begin(), line.end());
    text.resize(4200);
    return text;
}

// The end of every hint, kept in one place: a new container that the cutter learns to read changes
// this string and not each case.
const std::string kKindsRead =
    "the cutter reads D88, NFD r0 and r1, FDD, FDI, DCP/DCU, DIM, IMD, TD0, HFE and HxC MFM "
    "images, and raw images by their size";

// The reason given when the first size field is 0, as in a file of zeros whose length fits no raw
// image.
const std::string kSizeZero = "not a D88 image: its first disk's size field is 0";

// Files that are no disk image: d88info says why, and exits with status 3.
std::vector<LinesCase> noDiskImages(std::vector<LinesCase> cases) {
    // Sets the status for the whole list, so a case added to it can't forget that a file read but
    // not recognised ends with 3. The list is taken by value and handed back changed.
    for (LinesCase& c : cases) c.status = 3;
    return cases;
}

// Two groups behave differently. Where the format can't be told, the file is still looked at as
// D88 and a hint follows. Where it is known by its signature but not read, the format is named, no
// disk is listed and no hint is given. 687 bytes are one fewer than a header, the longest file
// that is too short; an empty file has a reason of its own and no hint either.
INSTANTIATE_TEST_SUITE_P(
    NoD88, ReportLines,
    ::testing::ValuesIn(noDiskImages(
        {LinesCase{
             "an FDI image",
             [] { return fdiImage(1261568); },
             {"not a D88 image: its first disk's size field is less than one disk header "
              "(688 bytes)",
              "hint: it starts like an FDI image, but its header does not agree with itself or "
              "with the file's size; " +
                  kKindsRead}},
         LinesCase{"no track inside the disk",
                   noTrackInside,
                   {"not a D88 image: none of its first disk's track offsets lies inside the disk",
                    "hint: it is none of the other kinds either: " + kKindsRead, "disks: 1",
                    "  size: 4096 (agrees with the end of the file)"}},
         LinesCase{"text, whose bytes make a huge size and offsets past its end",
                   textFile,
                   {"not a D88 image: none of its first disk's track offsets lies inside the file",
                    "disks: 1"}},
         LinesCase{"shorter than a header",
                   [] { return Bytes(687, 0x41); },
                   {"not a D88 image: it is shorter than one disk header (688 bytes)", "disks: 0"}},
         LinesCase{"empty",
                   [] { return Bytes(); },
                   {"not a D88 image: the file is empty", "disks: 0"},
                   {},
                   {"hint:"}},
         // A format named and not read is named, and never taken for D88.
         LinesCase{"an MFI flux image",
                   [] {
                       // Only the signature is real; the zeros after it bring the file to 5,000
                       // bytes, more than a D88 header, so that its length is no reason to refuse
                       // it. The signature alone must decide.
                       const std::string signature = "MAMEFLOPPYIMAGE";
                       Bytes mfi(signature.begin(), signature.end());
                       mfi.resize(5000, 0);
                       return mfi;
                   },
                   {"format: MFI (MAME floppy image)", "size: 5000 bytes",
                    "not a D88 image: the cutter does not read MFI images", "disks: 0"},
                   {},
                   {"hint:", "read as a D88 image"}},
         LinesCase{"a ZIP archive",
                   [] {
                       // The four bytes that begin a ZIP file's first entry, then zeros. There is
                       // no image to be found inside, and the report must not try: it asks for the
                       // image to be taken out first.
                       Bytes zip = {'P', 'K', 3, 4};
                       zip.resize(5000, 0);
                       return zip;
                   },
                   {"format: ZIP (archive)",
                    "not a D88 image: the cutter does not read ZIP archives: take the image out "
                    "of the archive first",
                    "disks: 0"},
                   {},
                   {"hint:"}},
         // A Teledisk file of the older compression is named and refused.
         LinesCase{"a TD0 image of Teledisk 1.x compression",
                   [] {
                       // The same disk built with 21 in place of 15 is read, as the container
                       // cases show. The version is shown as 1.5, and together with advanced
                       // compression it is what leads to the refusal.
                       return buildTd0(softwareDisk('A'), {true, "", 2, 15});
                   },
                   {"format: TD0 (Teledisk 1.5, advanced compression): MFM at 500 kbps",
                    "not a D88 image: the cutter does not read this TD0 image: compressed with "
                    "the older method of Teledisk 1.x",
                    "disks: 0"},
                   {},
                   {"hint:", "read as a D88 image"}}})),
    testsupport::NameByWhat());

// Raw images and the other containers are read: their tracks are listed.
INSTANTIATE_TEST_SUITE_P(
    Containers, ReportLines,
    ::testing::Values(
        LinesCase{"an HDM image",
                  [] { return Bytes(1261568, 0); },
                  {"  geometry: 154 tracks of 8 sectors, N 3 (1024 bytes)"},
                  {},
                  {"not a D88 image", "hint:"}},
        LinesCase{"a 1.44 MB image",
                  [] { return Bytes(1474560, 0); },
                  {"  geometry: 160 tracks of 18 sectors, N 2 (512 bytes)"},
                  {},
                  {"not a D88 image", "hint:"}},
        LinesCase{"a 1.2 MB image of 15 sectors",
                  [] { return Bytes(1228800, 0); },
                  {"  geometry: 160 tracks of 15 sectors, N 2 (512 bytes)"},
                  {},
                  {"not a D88 image", "hint:"}},
        LinesCase{"a 720 KB image",
                  [] { return Bytes(737280, 0); },
                  {"  geometry: 160 tracks of 9 sectors, N 2 (512 bytes)"},
                  {},
                  {"not a D88 image", "hint:"}},
        LinesCase{"a 640 KB image",
                  [] { return Bytes(655360, 0); },
                  {"  geometry: 160 tracks of 8 sectors, N 2 (512 bytes)"},
                  {},
                  {"not a D88 image", "hint:"}},
        // The media byte the reader gives a container follows the rule
        // d88info holds it against: 10 x 512 is a 2DD track.
        LinesCase{"an FDI of 80 x 2 x 10 x 512",
                  [] {
                      // 80 cylinders of two sides with 10 sectors of N 2, 512 bytes, give 160
                      // tracks. The case expects no note on the media byte, since the byte made
                      // for the container and the rule for judging tracks must agree on 2DD.
                      const Geometry dd10 = {80, 10, 2, false};
                      return buildFdi(geometryDisk(dd10, 0x10), dd10);
                  },
                  {"format: FDI, 4,096-byte header, drive type 0x90: 160 tracks of 10 x 512"},
                  {},
                  {"not a D88 image", "the media byte says"}},
        // Bit cells: what the header says, and what the decoding met.
        LinesCase{"an HFE image with a sector of a bad data CRC and one of a bad ID CRC",
                  [] {
                      Disk d = softwareDisk('A');
                      // 0x40 marks a sector as FM, so the builder writes track 0 in that encoding
                      // and the counts come out as 1 track in FM and 153 in MFM.
                      for (Sector& s : d.tracks[0].sectors) s.density = 0x40;
                      // The two errors are treated differently. A sector whose data fails its CRC
                      // is kept and flagged; one whose ID fails has no address that could be
                      // trusted, so it leaves no record and is only counted.
                      d.tracks[13].sectors[2].status = 0xB0;
                      d.tracks[20].sectors[5].status = 0xA0;
                      return buildHfe(d);
                  },
                  {"format: HFE version 1 (HxC), 500 kbps, 360 rpm, tracks in IBM MFM (track 0 in "
                   "IBM FM)",
                   "tracks in IBM FM: 1", "tracks in IBM MFM: 153",
                   "ID fields with a bad CRC: 1 (no record, as a controller finds none)",
                   "sectors with a bad data CRC: 1 (kept, with the CRC-error status)",
                   "  signature: yes, disk A"},
                  {},
                  {"not a D88 image"}},
        // Tracks HFE says are Amiga's are not decoded: only track 0, in FM
        // by its own encoding, has sectors.
        LinesCase{"an HFE image of Amiga tracks",
                  [] {
                      // Byte 11 of the header states the encoding of the tracks. Changing it after
                      // the image is built leaves the bit cells as they were, so the result shows
                      // that the header's word decides: 153 tracks give no sectors, and track 0,
                      // with an encoding of its own, is still read.
                      Bytes hfe = buildHfe(softwareDisk('A'));
                      hfe[11] = 1;
                      return hfe;
                  },
                  {"format: HFE version 1 (HxC), 500 kbps, 360 rpm, tracks in Amiga MFM (track 0 "
                   "in IBM FM)",
                   "tracks in IBM FM: 1",
                   "tracks in an encoding other than IBM FM or MFM: 153 (no sectors are read from "
                   "them)",
                   "  tracks: 1 present (1 in the track table)"},
                  {},
                  {"not a D88 image"}},
        LinesCase{"an HxC MFM image of tracks with no marks",
                  [] {
                      Bytes mfm = buildHxcMfm(softwareDisk('A'));
                      // The first 19 bytes and 11 for each of the 154 tracks, 1,713 in all, are
                      // kept, so the container and its tracks are still recognised. Everything
                      // after them is overwritten with a pattern in which no address mark occurs.
                      // The result is a disk with 0 tracks, which still counts as read.
                      std::fill(mfm.begin() + 19 + 11 * 154, mfm.end(), 0xAA);
                      return mfm;
                  },
                  {"format: HxC MFM (track image), 500 kbps, 360 rpm",
                   "tracks with no sector found (no IBM address marks): 154", "disks: 1",
                   "  tracks: 0 present (0 in the track table)"},
                  {},
                  {"not a D88 image"}},
        LinesCase{"an NFD r1 image with a track of 256 sectors",
                  [] {
                      Disk d = softwareDisk('A');
                      Track big;
                      // R is a byte, so 0 to 255 gives 256 different IDs, as many as there can be.
                      // Track 100 is C 50 H 0, which the sectors carry, so that the count is the
                      // one thing unusual about it.
                      for (int r = 0; r < 256; ++r) big.sectors.push_back(sector(50, 0, r, 0, 128));
                      d.track(100, big);
                      return buildNfdR1(d);
                  },
                  {"format: NFD r1 (T98-Next)", "damage: track 100 counts 256 sectors"},
                  {},
                  {"not a D88 image"}},
        // NFD keeps no data positions: a slot that says N 0 where 256
        // bytes are stored leaves 128 bytes of the file unaccounted for,
        // and any field can be the wrong one.
        LinesCase{"an NFD r0 image whose last slot says N 0 where 256 bytes are stored",
                  [] {
                      Bytes nfd = buildNfdR0(softwareDisk('A'));
                      // The table starts at 0x120 with 26 slots of 16 bytes for each track; the
                      // slot is the last of track 153, number 153 x 26 + 25 = 4003, and byte 3 of
                      // it is N, after C, H and R. Writing 0 makes it claim 128 bytes where 256
                      // are stored, so the table adds up to 1,021,568 and not 1,021,696. at()
                      // throws if the layout changes and the offset leaves the file.
                      nfd.at(0x120 + (153 * 26 + 25) * 16 + 3) = 0;
                      return nfd;
                  },
                  {"damage: the table accounts for 1,021,568 bytes of data, the file holds 128 "
                   "more after track 153; every sector from track 0 on can be read from the "
                   "wrong place",
                   "    PROG   complete, but read from a table that does not match the file: "
                   "22528 bytes",
                   "    MUS11  complete, but read from a table that does not match the file: "
                   "1792 bytes"},
                  {},
                  {"not a D88 image", "    MUS11  complete, 1792 bytes"}},
        // An FDI or DIM file longer than its header or map accounts for.
        LinesCase{"an FDI image with data past its body",
                  [] {
                      Bytes fdi = buildFdi(uniformSoftwareDisk('A'), {77, 26, 1, false});
                      // 6,400 bytes are added behind a body that is otherwise correct. Nothing in
                      // the file says at which end they are extra, so even sectors that happen to
                      // be right are reported as read from a table that does not match.
                      fdi.resize(fdi.size() + 6400, 0);
                      return fdi;
                  },
                  {"damage: the header accounts for 1,025,024 bytes of data, the file holds 6,400 "
                   "more after track 153; every sector from track 0 on can be read from the "
                   "wrong place",
                   "    DATA   complete, but read from a table that does not match the file: "
                   "4096 bytes"},
                  {},
                  {"not a D88 image"}},
        LinesCase{"a DIM image with data past its map's tracks",
                  [] {
                      Bytes dim = buildDim(uniformSoftwareDisk('A'), 17, {77, 26, 1, false});
                      // The same surplus in a container that has a map of its tracks; only the
                      // word "map" in the damage line differs. The plain verdict on PROG must be
                      // absent, as it would hide the doubt.
                      dim.resize(dim.size() + 6400, 0);
                      return dim;
                  },
                  {"damage: the map accounts for 1,025,024 bytes of data, the file holds 6,400 "
                   "more after track 153; every sector from track 0 on can be read from the "
                   "wrong place"},
                  {},
                  {"not a D88 image", "    PROG   complete, 22528 bytes"}},
        LinesCase{"an IMD image cut in a track's maps",
                  [] {
                      Disk d = softwareDisk('A');
                      // A C that differs from the track's own makes the builder write a cylinder
                      // map, which gives the track a second map to be cut in.
                      d.tracks[1].sectors[3].c = 9;  // a cylinder map for track 1
                      const Bytes imd = buildImd(d, {"1.18", "", false});
                      // Track 0: 5 + 26 header bytes, 26 records of 129.
                      const std::size_t text = 31 + 1;
                      // The cut falls three bytes into the cylinder map of track 1: after 32 bytes
                      // of text, track 0 with 5 + 26 + 26 x 129 = 3,385 bytes, then 5 bytes of
                      // header and the 26 of the sector map. That is byte 3,451. Each record of
                      // track 0 takes 129 bytes, one for its type and 128 of data.
                      return cutTo(imd, text + 5 + 26 + 26 * 129 + 5 + 26 + 3);
                  },
                  {"format: IMD (ImageDisk 1.18, 24/12/2026 12:00:00): MFM at 500 kbps",
                   "damage: the file ends in the header or maps of its track 1 (from 0, in the "
                   "file's order)"},
                  {},
                  {"not a D88 image"}},
        LinesCase{"an NFD image",
                  [] { return buildNfdR0(softwareDisk('A')); },
                  {"  geometry: 1 track of 26 sectors, N 0 (128 bytes); 153 tracks of 26 sectors, "
                   "N 1 (256 bytes)",
                   "  signature: yes, disk A", "    MUS11  complete, 1792 bytes"},
                  {},
                  {"not a D88 image", "hint:", "damage:"}}),
    testsupport::NameByWhat());

// One builder image of each container: the report's first lines name it,
// its geometry and what it stores beyond the sectors; the size is the
// file's, with the D88 image it is read as beside it; its tracks are listed.
Disk namedInShiftJis(Disk d) {
    // The same three characters are used for the JSON tests, where the bytes are also given in
    // hex. What the report shows depends on whether the C library can decode them.
    d.name = "\x83\x51\x81\x5B\x83\x80";  // ゲーム
    return d;
}

// The D88 images of the software's disk: track 0 26 x 128 FM, then 153
// tracks of 26 x 256; all 154 tracks of 26 x 256; 154 of 8 x 1,024.
constexpr long long kSoftwareImage = 688 + 26 * (16 + 128) + 153 * 26 * (16 + 256);
// 1,089,776 bytes: more than the 1,025,024 of raw sectors because each sector gets a 16-byte
// header in D88 and the disk one of 688.
constexpr long long kUniformImage = 688 + 154 * 26 * (16 + 256);
// 1,281,968 bytes; the JSON test expects the same number as the imageSize of its DIP file.
constexpr long long kKilobyteImage = 688 + 154 * 8 * (16 + 1024);

// Builds the case that every readable container shares: listed with -t, not called a non-D88 file,
// no hint, and both sizes given. A case passes only what is special about it; lastTrack is needed
// where the image does not end at track 153.
LinesCase containerCase(const char* what, std::function<Bytes()> image,
                        std::vector<std::string> lines, long long presented, int lastTrack = 153) {
    LinesCase c{what, std::move(image), std::move(lines), {"-t"}, {"not a D88 image", "hint:"}};
    c.presented = presented;
    char last[32];
    (void)std::snprintf(last, sizeof last, "  track %3d: ", lastTrack);
    // Track numbers are right-aligned in three columns, so the last track's line is formatted and
    // not joined from pieces. The first record is given as far as C, H and R; its N is left open,
    // as track 0 has N 0, 1 or 3 depending on the container.
    c.starts = {"  track   0: 0/0/1/", last};
    return c;
}

// The disks are made from small functions that each case captures by value. The capture has to
// copy: the functions run when the tests do, long after this one has returned and its local
// variables are gone.
std::vector<LinesCase> containerCases() {
    // A geometry gives the cylinders, the sectors of a track, the size code and whether track 0 is
    // the FM one of 26 x 128. hdb and h01 differ in that last field alone, which accounts for the
    // 3,328 bytes between the two raw sizes, 1,021,696 and 1,025,024.
    const Geometry hdb = {77, 26, 1, true};
    const Geometry h01 = {77, 26, 1, false};
    const Geometry of80 = {80, 26, 1, false};
    const Geometry hdm = {77, 8, 3, false};
    // The disks are made when a case runs, not when the program starts.
    const auto a = [] { return softwareDisk('A'); };
    const auto uniform = [] { return uniformSoftwareDisk('A'); };
    const auto kilobyte = [hdm] { return geometryDisk(hdm, 0x20); };
    const std::string softwareTracks = "  tracks: 154 present (154 in the track table)";
    const std::string diskA = "  signature: yes, disk A";
    NfdR1Track retried;
    // The second number of each pair is a count: two further copies and one give the three retry
    // copies the report must name, and the single diagnostic entry is counted apart from them.
    // They are stored beside the sectors, so the size of the D88 image does not change.
    retried.retries = {{0, 2}, {3, 1}};
    retried.diagnostics = {{256, 1}};
    FddOptions fills;
    fills.fillSectors = true;
    const auto withFill = [a] {
        Disk d = a();
        // A sector can be stored as a single byte only if all its bytes are equal, so one is made
        // so. The report must count exactly this one.
        d.tracks[5].sectors[0].data.assign(256, 0xE5);
        return d;
    };
    // NFD stores each sector's status as D88 does; the listing shows it.
    const auto flagged = [a] {
        Disk d = a();
        d.tracks[2].sectors[0].status = 0xB0;
        return d;
    };
    // Built like the others and then given one more line to look for. The status set on track 2
    // has to come through the conversion to D88 and show up in the listing, not just in a count.
    LinesCase nfdStatus = containerCase(
        "NFD r0 with a status byte", [=] { return buildNfdR0(flagged()); },
        {"format: NFD r0 (T98-Next)"}, kSoftwareImage);
    nfdStatus.starts.push_back("  track   2: 1/0/1/1[status: data CRC error]");
    // A TD0 sector flagged with a CRC error carries the status a D88
    // record of one does, and the map marks it flagged.
    LinesCase td0Status = containerCase(
        "TD0 with a sector of a CRC error",
        [=] {
            // The same flagged disk in another container: the sector's error is both counted in
            // the header lines and shown at its record, and 21 is printed as version 2.1.
            return buildTd0(flagged(), {true, "", 2, 21});
        },
        {"format: TD0 (Teledisk 2.1, advanced compression): MFM at 500 kbps",
         "sectors with a data CRC error: 1"},
        kSoftwareImage);
    td0Status.starts.push_back("  track   2: 1/0/1/1[status: data CRC error]");
    return {
        nfdStatus,
        td0Status,
        containerCase(
            "raw 1,021,696", [=] { return buildRaw(a(), hdb); },
            {"format: raw, 1,021,696 bytes: track 0 26 x 128, 153 tracks of 26 x 256",
             softwareTracks, diskA},
            kSoftwareImage),
        containerCase(
            "raw 1,025,024", [=] { return buildRaw(uniform(), h01); },
            {"format: raw, 1,025,024 bytes: 154 tracks of 26 x 256", diskA}, kUniformImage),
        containerCase(
            "HDM", [=] { return buildRaw(kilobyte(), hdm); },
            {"format: raw, 1,261,568 bytes: 154 tracks of 8 x 1024",
             "  geometry: 154 tracks of 8 sectors, N 3 (1024 bytes)",
             "  known as: 2HD, 77 x 2 x 8 x 1024", "  signature: none"},
            kKilobyteImage),
        containerCase(
            "DIP", [=] { return buildDip(kilobyte()); },
            {"format: DIP, 256-byte header: 154 tracks of 8 x 1024",
             "  geometry: 154 tracks of 8 sectors, N 3 (1024 bytes)"},
            kKilobyteImage),
        containerCase(
            "FDI", [=] { return buildFdi(uniform(), h01); },
            {"format: FDI, 4,096-byte header, drive type 0x90: 154 tracks of 26 x 256", diskA},
            kUniformImage),
        containerCase(
            "NFD r0", [=] { return buildNfdR0(namedInShiftJis(a())); },
            {"format: NFD r0 (T98-Next)",
             canDecodeShiftJis() ? "comment: \"\u30B2\u30FC\u30E0\""
                                 : "comment: \"\\x83Q\\x81[\\x83\\x80\"",
             softwareTracks},
            kSoftwareImage),
        containerCase(
            "NFD r1",
            [=] {
                // The extra copies belong to track 5, in the middle of the disk; the tracks after
                // it must still be found, so all 154 and the signature are expected.
                return buildNfdR1(a(), {{5, retried}});
            },
            {"format: NFD r1 (T98-Next)", "comment: \"DISK A\"", "retry copies: 3",
             "diagnostic entries: 1", softwareTracks, diskA},
            kSoftwareImage),
        containerCase(
            "FDD", [=] { return buildFdd(withFill(), fills); },
            {"format: FDD (VFD1.0)", "memo: \"DISK A\"",
             "fill sectors: 1 (each stored as one byte that fills it)", softwareTracks, diskA},
            kSoftwareImage),
        containerCase(
            "DCP 0x11", [=] { return buildDcp(a(), 0x11, hdb); },
            {"format: DCP/DCU, media type 0x11: track 0 26 x 128, 153 tracks of 26 x 256",
             softwareTracks, diskA},
            kSoftwareImage),
        containerCase(
            "DCP 0x21 of 80 cylinders",
            [=] { return buildDcp(uniformSoftwareDisk('A', 80), 0x21, of80); },
            {"format: DCP/DCU, media type 0x21: 160 tracks of 26 x 256", diskA},
            688 + 160 * 26 * (16 + 256), 159),
        containerCase(
            "DCP with tracks not stored",
            [=] {
                // Four tracks are stored, so the format line says 4 of 154 and the D88 image
                // shrinks to match: 688 + 3,744 for track 0 + 3 x 7,072 = 25,648 bytes. The last
                // track to look for in the listing is 3.
                return buildDcp(a(), 0x11, hdb, {std::set<int>{0, 1, 2, 3}, std::nullopt});
            },
            {"format: DCP/DCU, media type 0x11: track 0 26 x 128, 153 tracks of 26 x "
             "256; 4 of its 154 tracks stored",
             "  tracks: 4 present (4 in the track table)"},
            688 + 26 * (16 + 128) + 3 * 26 * (16 + 256), 3),
        containerCase(
            "DIM", [=] { return buildDim(uniform(), 17, h01); },
            {"format: DIM, media type 0x11: 154 tracks of 26 x 256", diskA}, kUniformImage),
    };
}

// The list of cases is made when the tests are registered, and with it the choice between the
// decoded and the escaped comment; the disks themselves are built later.
INSTANTIATE_TEST_SUITE_P(EachContainer, ReportLines, ::testing::ValuesIn(containerCases()),
                         testsupport::NameByWhat());

// Every disk the cutter sees is still listed, with what the cutter makes of
// it, and no more: its tracks are no tracks.
TEST_F(D88Info, ListsWhatTheCutterSeesInAFileThatIsNoD88Image) {
    // One byte more than an HDM image of 1,261,568, so no raw format fits, and all zeros, so no
    // signature does. The size field of 0 then makes the same disk appear 64 times, as many as are
    // read. Even with -t there is no listing, and name, media and tracks are left out, as these
    // bytes are not a disk's.
    const RunResult r = info(Bytes(1261569, 0), {"-t"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(withoutChecksums(r.out),
              "image: image.d88\n"
              "size: 1261569 bytes\n" +
                  kSizeZero +
                  "\n"
                  "hint: it is none of the other kinds either: " +
                  kKindsRead +
                  "\n"
                  "disks: 64\n"
                  "summary: the cutter writes no file: no disk carries the signature\n"
                  "\n"
                  "disk 0\n"
                  "  offset: 0\n"
                  "  size: 0 (less than its own header)\n"
                  "  signature: none\n"
                  "  identification sector: missing (track 1 C 0 H 1 R 1 N 1 can't be read)\n"
                  "\n"
                  "disks 1 to 63: disk 0 again, found at the same offset as its size field is 0\n");
}

// -------------------------------------------------- a 672-byte header

TEST_F(D88Info, ReadsA672ByteHeaderAsA160EntryTable) {
    // The header is 16 bytes shorter, which takes four entries of 4 bytes from the track table:
    // 160 in place of 164. The image is 16 bytes shorter too, 1,086,432, and everything else must
    // read as it does with the longer header.
    Disk d = softwareDisk('A');
    d.headerSize = 0x2A0;
    const RunResult r = info(build({d}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(withoutChecksums(r.out),
              std::string("image: image.d88\n"
                          "format: D88\n"
                          "size: 1086432 bytes\n"
                          "disks: 1\n"
                          "summary: the cutter writes all 14 files from disk A\n"
                          "\n"
                          "disk 0\n"
                          "  offset: 0\n"
                          "  size: 1086432 (agrees with the end of the file)\n"
                          "  name: \"DISK A\"\n"
                          "  media: 0x20 (2HD)\n"
                          "  write-protect: 0x00 (off)\n"
                          "  header: 672 bytes (160 track entries)\n"
                          "  tracks: 154 present (154 in the track table)\n"
                          "  geometry: 1 track of 26 sectors, N 0 (128 bytes); 153 tracks "
                          "of 26 sectors, N 1 (256 bytes)\n"
                          "  known as: 2HD, 77 x 2 x 26 x 256, track 0 26 x 128\n"
                          "  signature: yes, disk A\n") +
                  kCompleteCuts);

    const RunResult listed = info(build({d}), {"-t"});
    std::istringstream lines(listed.out);
    int tracks = 0;
    for (std::string line; std::getline(lines, line);) {
        // The blank after "track" keeps out the summary line, which starts "  tracks:". Lines on
        // which a track's records go on are indented further and don't count either, so the sum is
        // one for each track.
        if (line.rfind("  track ", 0) == 0 && line.rfind("  tracks:", 0) != 0) ++tracks;
    }
    EXPECT_EQ(tracks, 154);
    // A track's records run on below it, within 80 columns.
    EXPECT_NE(
        listed.out.find(
            "  track 153: 76/1/1/1 76/1/2/1 76/1/3/1 76/1/4/1 76/1/5/1 76/1/6/1 76/1/7/1\n"
            "             76/1/8/1 76/1/9/1 76/1/10/1 76/1/11/1 76/1/12/1 76/1/13/1 76/1/14/1\n"
            "             76/1/15/1 76/1/16/1 76/1/17/1 76/1/18/1 76/1/19/1 76/1/20/1\n"
            "             76/1/21/1 76/1/22/1 76/1/23/1 76/1/24/1 76/1/25/1 76/1/26/1\n"),
        std::string::npos)
        << listed.out;
    // Read as a table of 164 entries, the last four would be the first 16 bytes of track 0's
    // records, taken for offsets. Tracks numbered 160 and up would be the sign of that.
    EXPECT_EQ(listed.out.find("  track 160:"), std::string::npos);
    EXPECT_EQ(listed.out.find("  track 161:"), std::string::npos);
}

// ----------------------------------------- failures it must not hide

struct OutputCase {
    // The kind of stream the program gets for its output, and the errno whose text it has to
    // print.
    const char* what;
    testsupport::Stream out;
    int error;
};

// Adds the parameter to the fixture, so the cases share the scratch folder and differ in nothing
// but the stream.
class FailingOutput : public D88Info, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(FailingOutput, IsSaidOnceAtTheEnd) {
#ifdef _WIN32
    GTEST_SKIP() << "pipes with no reader, /dev/full and closed streams are set up on POSIX";
#else
    // Two images with full listings give the program many chances to fail at writing. Comparing
    // all of standard error shows that the failure is told once, not once for each image or line.
    writeFile(dir / "a.d88", build({softwareDisk('A')}));
    writeFile(dir / "b.d88", build({softwareDisk('B')}));
    testsupport::RunOptions options;
    options.out = GetParam().out;
    const RunResult r =
        testsupport::runProgram(kInfo, {"d88info", "-t", "a.d88", "b.d88"}, dir.path(), options);
    // The reports themselves went well, so the status of 1 comes from the output alone: a script
    // that saves the report must be able to tell that it is not complete.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("d88info: cannot write standard output: ") +
                         std::strerror(GetParam().error) + "\n");
#endif
}

// The two streams fail for different reasons, ENOSPC and EBADF, and the message must carry the
// right one; a fixed text or an errno overwritten on the way would be noticed.
INSTANTIATE_TEST_SUITE_P(
    D88Info, FailingOutput,
    ::testing::Values(OutputCase{"a full device", testsupport::Stream::full, ENOSPC},
                      OutputCase{"closed", testsupport::Stream::closed, EBADF}),
    testsupport::NameByWhat());

// A reader that goes away (d88info -t IMAGE | head) ends the report
// quietly, as it ends cat or grep: by SIGPIPE, with nothing said.
TEST_F(D88Info, EndsQuietlyWhenTheReaderOfItsReportGoesAway) {
#ifdef _WIN32
    GTEST_SKIP() << "pipes with no reader are set up on POSIX";
#else
    writeFile(dir / "a.d88", build({softwareDisk('A')}));
    testsupport::RunOptions options;
    options.out = testsupport::Stream::brokenPipe;
    // The text report, the JSON and the help are written by different parts of the program, so
    // each is tried with no reader.
    for (const char* option : {"-t", "-j", "--help"}) {
        const RunResult r =
            testsupport::runProgram(kInfo, {"d88info", option, "a.d88"}, dir.path(), options);
        // The run must end by the signal itself. If the program ignored SIGPIPE, the write would
        // fail with EPIPE and an error message would appear, which is what standard error is
        // checked for.
        EXPECT_EQ(r.signal, SIGPIPE) << option;
        EXPECT_EQ(r.err, "") << option;
    }
#endif
}

TEST_F(D88Info, HelpAndVersionThatCantBeWrittenFail) {
#ifdef _WIN32
    GTEST_SKIP() << "/dev/full is POSIX";
#else
    // Help and version do not go through a report, so they need a check of their own: status 0
    // would claim that the text had arrived.
    testsupport::RunOptions options;
    options.out = testsupport::Stream::full;
    for (const char* option : {"--help", "--version"}) {
        const RunResult r =
            testsupport::runProgram(kInfo, {"d88info", option}, dir.path(), options);
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, std::string("d88info: cannot write standard output: ") +
                             std::strerror(ENOSPC) + "\n")
            << option;
    }
#endif
}

// A file name may hold any byte but '/' and NUL: ESC sequences that retitle
// or clear a terminal, and newlines that would forge lines of the report.
TEST_F(D88Info, EscapesAPathThatCouldSteerATerminalOrForgeALine) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names hold no control characters";
#else
    // The name holds an ESC sequence ended by BEL, two newlines followed by text that looks like
    // lines of the report, and a backslash with "x41" as plain characters. The last one checks
    // that a backslash is escaped too; otherwise the shown name could stand for two different
    // files.
    const std::string name = "a\x1B]0;owned\x07\nsize: 0 bytes\ndisks: 0\\x41.d88";
    const std::string shown = "a\\x1B]0;owned\\x07\\x0Asize: 0 bytes\\x0Adisks: 0\\x5Cx41.d88";
    const RunResult r = info(build({softwareDisk('B')}), {}, name);
    EXPECT_EQ(r.status, 0);
    // The real lines have to follow the name directly, which they could not if the name had broken
    // its own line in two.
    EXPECT_EQ(r.out.rfind("image: " + shown + "\nformat: D88\nsize: 1086448 bytes\ndisks: 1\n", 0),
              0u)
        << r.out;
    // The forged size must not be a line of its own, and no ESC may reach the output anywhere.
    EXPECT_FALSE(hasLine(r.out, "size: 0 bytes")) << r.out;
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << r.out;

    // Error messages print the name as well. DEL is added both to get a file that does not exist
    // and because it is a control character above the printable range, which a check for codes
    // below a blank would miss.
    const RunResult missing =
        testsupport::runProgram(kInfo, {"d88info", name + "\x7F"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "d88info: cannot open " + shown + "\\x7F: " + std::strerror(ENOENT) + "\n");
    // A long option is named whole; in a bundle only the unknown letter is.
    const RunResult option = testsupport::runProgram(kInfo, {"d88info", "--x\x1B[2J"}, dir.path());
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err.rfind("d88info: unknown option '--x\\x1B[2J'\n", 0), 0u) << option.err;
    // 0x1B is not a letter, but in a bundle it is treated as an unknown option like any other, and
    // the message must escape it.
    const RunResult letter = testsupport::runProgram(kInfo, {"d88info", "-t\x1B"}, dir.path());
    EXPECT_EQ(letter.status, 2);
    EXPECT_EQ(letter.err.rfind("d88info: unknown option '-\\x1B'\n", 0), 0u) << letter.err;
#endif
}

TEST_F(D88Info, RefusesAnImageFromAPipe) {
#ifdef _WIN32
    GTEST_SKIP() << "/dev/stdin is POSIX";
#else
    // A sound image stands behind the pipe in the command line and has to be reported, although
    // the run ends with 1. What comes through the pipe is a sound image too, so it is the kind of
    // source and not the content that is refused.
    writeFile(dir / "good.d88", build({softwareDisk('B')}));
    testsupport::RunOptions piped;
    piped.input = testsupport::asString(build({softwareDisk('A')}));
    const RunResult r =
        testsupport::runProgram(kInfo, {"d88info", "/dev/stdin", "good.d88"}, dir.path(), piped);
    EXPECT_EQ(r.status, 1);
    // The line may name the reason: a pipe can't be positioned.
    const std::string line = "d88info: cannot open /dev/stdin";
    // Both forms of the line are accepted, with and without a reason. No report may begin for the
    // pipe.
    EXPECT_TRUE(r.err == line + "\n" || r.err == line + ": " + std::strerror(ESPIPE) + "\n")
        << r.err;
    EXPECT_FALSE(hasLine(r.out, "image: /dev/stdin")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "image: good.d88")) << r.out;
#endif
}

// A FIFO with no writer is refused at once, and the images either side of
// it are shown.
TEST_F(D88Info, RefusesAFifoWithoutWaitingForAWriter) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs are POSIX";
#else
    writeFile(dir / "good.d88", build({softwareDisk('B')}));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    testsupport::RunOptions limited;
    // A limit in seconds turns a program that waits at the FIFO into a failed test; without it the
    // whole run would hang.
    limited.timeoutSeconds = 10;
    const RunResult r = testsupport::runProgram(kInfo, {"d88info", "good.d88", "fifo", "good.d88"},
                                                dir.path(), limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("d88info: cannot open fifo: ") + std::strerror(ESPIPE) + "\n");
    // The same image is named before and after the FIFO, so two lines prove that the refusal
    // stopped neither the report already made nor the one still to come.
    EXPECT_EQ(testsupport::countLines(r.out, "image: good.d88"), 2) << r.out;
#endif
}

// strace's fault injection makes the last read of the image fail.
TEST_F(D88Info, SaysWhenAReadOfTheImageFailed) {
#ifdef _WIN32
    GTEST_SKIP() << "strace traces Linux programs";
#else
    // Under an emulator strace would count and fail reads that are not the program's, so the
    // number worked out below would mean nothing.
    if (testsupport::emulatorCommand() != nullptr)
        GTEST_SKIP() << "strace would trace the emulator's own reads";
    const std::string strace = testsupport::straceProgram();
    if (strace.empty()) GTEST_SKIP() << "no strace that can trace a program here";
    writeFile(dir / "image.d88", build({softwareDisk('A')}));
    // strace picks out the reads of one file by its path. The canonical path, free of symbolic
    // links, is used for the filter and the program alike, and so appears in the message too.
    const std::string image = fs::canonical(dir / "image.d88").string();
    const std::string log = dir / "reads";
    // The first run changes nothing and logs the reads of the image. Their number decides which
    // read the second run lets fail, so the test does not depend on how large the program's reads
    // are.
    std::vector<std::string> counting = testsupport::straceReads(strace, log, image);
    counting.insert(counting.end(), {kInfo, image});
    testsupport::runProgram(strace, counting, dir.path());
    const long reads = testsupport::countLines(testsupport::readFile(log), "read(");
    // A log with hardly any reads means that the tracing did not work, not that the image was read
    // quickly; the second run would then prove nothing.
    ASSERT_GT(reads, 2);
    // The last read is the one to fail: by then nearly all of the image has been read, and a
    // program that took the failure for the end of the file could print a report that looks
    // complete.
    std::vector<std::string> failing = testsupport::straceReads(strace, "/dev/null", image, reads);
    failing.insert(failing.end(), {kInfo, image});
    const RunResult r = testsupport::runProgram(strace, failing, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "d88info: cannot read " + image + ": " + std::strerror(EIO) + "\n");
#endif
}

// ------------------------------------------- images other tools wrote

// The HFE sample is read: its bit cells hold the 720 sectors of a PC
// 360 KB disk, every one with a good CRC, and two blank cylinders.
TEST(Sample, ReadsTheHfeSample) {
    // The folder of samples is set when the tests are built. A sample that is absent is a failure
    // when the build asks for the samples, and otherwise the test is skipped.
    const fs::path folder = CUTTER_SAMPLES_DIR;
    const char* file = "sector_test_360k.hfe";
    if (!fs::exists(folder / file)) {
        if (CUTTER_SAMPLES_REQUIRED) FAIL() << file << " is not in " << folder;
        GTEST_SKIP() << file << " is not here";
    }
    const RunResult r = testsupport::runProgram(kInfo, {"d88info", file}, folder);
    EXPECT_EQ(r.status, 0) << r.out;
    // The numbers fit together: 80 tracks of 9 sectors are the 720 of the disk, and the four
    // tracks without a sector are two cylinders of two sides. They are counted as empty and are no
    // damage.
    for (const char* line :
         {"format: HFE version 1 (HxC), 250 kbps, tracks in IBM MFM", "tracks in IBM MFM: 80",
          "tracks with no sector found (no IBM address marks): 4",
          "sectors with a bad data CRC: 0 (kept, with the CRC-error status)",
          "  geometry: 80 tracks of 9 sectors, N 2 (512 bytes)"}) {
        EXPECT_TRUE(hasLine(r.out, line)) << line << "\n" << r.out;
    }
}

// The IMD and TD0 images other tools wrote are read: each format line
// says what the file stores, and the disk is listed.
TEST(Sample, ReadsTheImdAndTd0Images) {
    const fs::path folder = CUTTER_SAMPLES_DIR;
    // File and format line in pairs. What they have in common, one disk and no damage, is checked
    // for each in the loop.
    const std::pair<const char*, const char*> samples[] = {
        {"1.2M.imd", "format: IMD (ImageDisk 1.18, 23/02/2025  1:09:10): MFM at 500 kbps"},
        {"sector_test_360k.imd",
         "format: IMD (ImageDisk 1.18, 09/11/2024 12:10:51): MFM at 250 kbps"},
        {"sector_test_1200k.imd",
         "format: IMD (ImageDisk 1.18, 06/12/2024 20:07:10): MFM at 500 kbps"},
        {"1.2M.td0", "format: TD0 (Teledisk 2.1, not compressed): MFM at 500 kbps"},
        {"sector_test_360k.td0",
         "format: TD0 (Teledisk 2.1, advanced compression): MFM at 250 kbps"},
    };
    for (const auto& [file, line] : samples) {
        if (!fs::exists(folder / file)) {
            // Records the failure and goes on, so the other samples are still checked and one run
            // names all that are absent. When samples are not required, an absent one is passed
            // over without a word.
            if (CUTTER_SAMPLES_REQUIRED) ADD_FAILURE() << file << " is not in " << folder;
            continue;
        }
        const RunResult r = testsupport::runProgram(kInfo, {"d88info", file}, folder);
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_TRUE(hasLine(r.out, line)) << r.out;
        EXPECT_TRUE(hasLine(r.out, "disks: 1")) << r.out;
        EXPECT_EQ(r.out.find("damage:"), std::string::npos) << r.out;
    }
}

// One case for each entry of the table of sample images, which holds the facts expected of the
// file: size, name, media byte, tracks and sectors.
class Sample : public ::testing::TestWithParam<testsupport::SampleImage> {};

TEST_P(Sample, SaysWhatTheSampleHolds) {
    // The expected lines are composed from the table, so adding a sample takes an entry there and
    // no code here.
    const testsupport::SampleImage& tc = GetParam();
    const fs::path folder = CUTTER_SAMPLES_DIR;
    if (!fs::exists(folder / tc.what)) {
        if (CUTTER_SAMPLES_REQUIRED)
            FAIL() << tc.what << " is not in " << folder << ", yet CUTTER_SAMPLES_DIR was set";
        GTEST_SKIP() << tc.what << " is not here";
    }
    const RunResult r = testsupport::runProgram(kInfo, {"d88info", tc.what}, folder);
    EXPECT_EQ(r.status, 0);
    const std::string size = std::to_string(tc.size);
    const std::string tracks = std::to_string(tc.tracks);
    char media[32];
    std::snprintf(media, sizeof media, "0x%02X (%s)", tc.media, tc.mediaName);
    // The size code gives the sector size as 128 << N, so N 2 is shown as 512 bytes. All tracks of
    // a sample must have the same layout, since one group is all that the line has room for.
    const std::string geometry = tracks + " tracks of " + std::to_string(tc.sectorsPerTrack) +
                                 " sectors, N " + std::to_string(tc.sizeCode) + " (" +
                                 std::to_string(128 << tc.sizeCode) + " bytes)";
    // The size appears twice because the file holds a single disk whose size field is right: once
    // for the file and once, indented, for the disk.
    for (const std::string& line :
         {"size: " + size + " bytes", std::string("disks: 1"),
          "  size: " + size + " (agrees with the end of the file)",
          std::string("  name: \"") + tc.name + "\"", std::string("  media: ") + media,
          std::string("  write-protect: 0x00 (off)"),
          "  tracks: " + tracks + " present (" + tracks + " in the track table)",
          "  geometry: " + geometry, std::string("  signature: none")}) {
        EXPECT_TRUE(hasLine(r.out, line)) << line << "\n" << r.out;
    }
    // A null pointer means that the media byte fits the tracks, and then no note of any kind may
    // appear; where a note is expected, its whole line is compared.
    if (tc.mediaNote != nullptr) {
        EXPECT_TRUE(hasLine(r.out, tc.mediaNote)) << r.out;
    } else {
        EXPECT_EQ(r.out.find("note:"), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.out.find("not a D88 image"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(D88Info, Sample, ::testing::ValuesIn(testsupport::kSampleImages),
                         testsupport::NameByWhat());

// ------------------------------------- what a PC-98 user looks for first

// Disk A with the first sector of MUS00 and of MUS11 gone, and PROG broken
// off after ten sectors.
Disk damagedDiskA() {
    // Three files are damaged, in two ways. MUS00 and MUS11 lose the sector they start at and get
    // no file; PROG loses its eleventh sector and ends after 10 x 256 = 2,560 bytes. So 12 of 14
    // files are written, one of them short. Indexes are one below R, as the sectors stand in
    // order.
    Disk d = softwareDisk('A');
    auto& t21 = d.tracks[21].sectors;  // MUS00 starts at R 5
    t21.erase(t21.begin() + 4);
    auto& t91 = d.tracks[91].sectors;  // MUS11 starts at R 24
    t91.erase(t91.begin() + 23);
    auto& t150 = d.tracks[150].sectors;
    t150.erase(t150.begin() + 10);
    return d;
}

// Marks the sectors of track 0 as FM. The layout stays 26 x 128, and only the word FM is added to
// the line that names the format.
Disk withFmTrack0(Disk d) {
    for (Sector& s : d.tracks[0].sectors) s.density = 0x40;
    return d;
}

// The disk comes in by value, so the same expression can use a complete disk and one that lacks a
// track.
Disk withoutTrack(Disk d, int track) {
    d.tracks.erase(track);
    return d;
}

// A disk whose identification sector holds these bytes.
Disk idDisk(Sector id) {
    // The sector is placed on track 1 because the identification is looked for there, at C 0 H 1 R
    // 1 N 1. It need not carry the signature.
    Disk d;
    d.track(1, Track{{id}});
    return d;
}

// Shortens the stored data and leaves N as it is, so the record promises 256 bytes and has fewer:
// with length 8 the report says 8 of 256.
Sector cutShort(Sector s, std::size_t length) {
    s.data.resize(length);
    return s;
}

// The summary line goes by the files that end up on disk. With two disks A, the second lacks the
// track PROG starts on and writes no PROG, but the first disk's PROG remains, so all 14 are there.
// The start of a foreign identification sector is shown as 16 bytes, counted before escaping: the
// last case shows four escaped bytes, eleven plain ones and one more escaped.
INSTANTIATE_TEST_SUITE_P(
    FirstLook, ReportLines,
    ::testing::Values(
        LinesCase{"all files complete",
                  [] { return build({softwareDisk('A')}); },
                  {"summary: the cutter writes all 14 files from disk A",
                   "  known as: 2HD, 77 x 2 x 26 x 256, track 0 26 x 128"}},
        LinesCase{"track 0 in FM",
                  [] { return build({withFmTrack0(softwareDisk('A'))}); },
                  {"  known as: 2HD, 77 x 2 x 26 x 256, track 0 26 x 128 FM"}},
        LinesCase{"files short and missing",
                  [] { return build({damagedDiskA()}); },
                  {"summary: the cutter writes 12 of 14 files from disk A: PROG short, MUS00 "
                   "and MUS11 missing"},
                  {},
                  {"  known as:"}},
        LinesCase{"two disks A",
                  [] {
                      return build({softwareDisk('A'), withoutTrack(softwareDisk('A'), 150)});
                  },
                  {"summary: the cutter writes all 14 files from 2 disks A, the later's files "
                   "replacing the earlier's"}},
        LinesCase{"no disk A",
                  [] {
                      return build({softwareDisk('B'), softwareDisk('C')});
                  },
                  {"summary: the cutter writes no file: only disk A is cut, and the disks here "
                   "are B and C"}},
        LinesCase{"no identification sector",
                  [] { return build({bareDisk("", 0x2B0)}); },
                  {"summary: the cutter writes no file: no disk carries the signature",
                   "  signature: none",
                   "  identification sector: missing (track 1 C 0 H 1 R 1 N 1 can't be read)"}},
        LinesCase{"a short identification sector",
                  [] { return build({idDisk(cutShort(idSector('A'), 8))}); },
                  {"  identification sector: short, 8 of 256 bytes (track 1 C 0 H 1 R 1 N 1)"}},
        LinesCase{"an identification sector of other bytes",
                  [] { return build({idDisk(idSector('A', ":kestivoPC-9802"))}); },
                  {"  identification sector: other bytes, starting \"A:kestivoPC-9802\""}},
        LinesCase{"an identification sector of bytes to escape",
                  [] { return build({idDisk(idSector(0x1B, "\n\"\x83"))}); },
                  {"  identification sector: other bytes, starting \"\\x1B\\x0A\\x22\\x83 c0 h1 r1 "
                   "|\\x1B\""}}),
    testsupport::NameByWhat());

// ------------------------------------------------------------- the map

// Disk A with track 150's R 5 gone (PROG breaks off there), track 91's R 5
// short (MUS08), track 22's R 2 flagged (the first of MUS03) and track 21's
// sectors interleaved.
Disk mappedDiskA() {
    // Each change gives the map another mark to draw: a missing sector, a short one and a flagged
    // one. They lie on different tracks, so no mark can cover another.
    Disk d = softwareDisk('A');
    auto& t150 = d.tracks[150].sectors;
    t150.erase(t150.begin() + 4);
    // 100 of 256 bytes are left for R 5. MUS08 breaks off there, after R 3 and R 4, and the rest
    // of it counts as not reached.
    d.tracks[91].sectors[4].data.resize(100);
    d.tracks[22].sectors[1].status = 0xB0;
    std::vector<Sector> interleaved;
    // Puts the sectors in the order R 1, 14, 2, 15 and so on. The map's columns follow R and not
    // the place on the track, so its row for track 21 must look as if nothing had been moved.
    for (int i = 0; i < 13; ++i) {
        interleaved.push_back(d.tracks[21].sectors[i]);
        interleaved.push_back(d.tracks[21].sectors[i + 13]);
    }
    d.tracks[21].sectors = interleaved;
    return d;
}

// Splits at newlines and keeps empty lines. A last line without a newline is kept as well.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

using Json = nlohmann::json;

Json parsed(const std::string& text) {
    // Parsing without exceptions: text that is not JSON yields a discarded value. Callers check
    // is_discarded() before they look inside, so that bad output is a failed check with the text
    // beside it.
    return Json::parse(text, nullptr, false);
}

TEST_F(D88Info, MapsWhichCutTookEachSectorAndWhereOneBreaksOff) {
    // One image, looked at twice. The text map folds the tracks that no cut reads; the JSON lists
    // all 154, and its rows have to spell the same marks.
    const Bytes image = build({mappedDiskA()});
    const RunResult r = info(image, {"--map"});
    EXPECT_EQ(r.status, 0);
    // A cylinder a line, its sides side by side; the tracks nothing reads
    // are folded.
    const std::string dots(26, '.');
    // A full track that no cut reads. The long runs are built from counts, so that the width of 26
    // can be seen in the code and is not left to counting dots.
    const std::string map =
        "  map: a line for each cylinder, H 0 then H 1, a column for each\n"
        "    sector in the order of its R; track 2 x C + H (track 150 = C 75 H 0)\n"
        "    C  0  " +
        dots + "  I" + std::string(25, '.') +
        "\n"
        "    tracks 2 to 11: read by no cut\n"
        "    C  6  .....................DDDDD  DDDDDDDDDDD...............\n"
        "    tracks 14 to 19: read by no cut\n"
        "    C 10  " +
        dots +
        "  ....0000000001111111222222\n"
        "    C 11  2*333333333344444444444455  5555555555566666666.......\n"
        "    tracks 24 to 89: read by no cut\n"
        "    C 45  " +
        dots +
        "  7788~-----9999999aaaaaabbb\n"
        "    C 46  bbbb......................  " +
        dots +
        "\n"
        "    tracks 94 to 149: read by no cut\n"
        "    C 75  PPPP!---------------------  " +
        std::string(26, '-') +
        "\n"
        "    C 76  " +
        std::string(26, '-') +
        "  ----------................\n"
        "  legend: P PROG, D DATA, 0 MUS00, 1 MUS01, 2 MUS02, 3 MUS03, 4 MUS04, 5 MUS05,\n"
        "    6 MUS06, 7 MUS07, 8 MUS08, 9 MUS09, a MUS10, b MUS11,\n"
        "    I identification sector, . read by no cut, ! missing, ~ short,\n"
        "    - not reached by its cut, * flagged (FM, deleted data or a status),\n"
        "    ? not reached by the lookup\n";
    // The map is compared as one piece, legend included. Each letter can be traced to a cut: on
    // track 21 nine 0, seven 1 and six 2 follow four dots, as MUS00 starts at R 5 and has nine
    // sectors, MUS01 seven, and MUS02 goes on with its seventh on track 22.
    EXPECT_NE(r.out.find(map), std::string::npos) << r.out;
    const std::map<int, std::string> rows = {
        {1, "I" + std::string(25, '.')},       {21, "....0000000001111111222222"},
        {22, "2*333333333344444444444455"},    {91, "7788~-----9999999aaaaaabbb"},
        {150, "PPPP!" + std::string(21, '-')}, {151, std::string(26, '-')}};

    // The JSON holds the same map, with what each cell is.
    const Json doc = parsed(info(image, {"--json", "-m"}).out);
    ASSERT_FALSE(doc.is_discarded());
    // Keyed by track number, so the checks below don't rely on the order of the array.
    std::map<int, Json> tracks;
    for (const Json& track : doc["images"][0]["disks"][0]["map"]["tracks"]) {
        tracks[track["track"].get<int>()] = track;
    }
    EXPECT_EQ(tracks.size(), 154u);
    for (const auto& [track, row] : rows) EXPECT_EQ(tracks[track]["marks"], row) << track;
    // On track 22 the second cell is R 2, whose status was set. The text shows only a star there,
    // while the JSON keeps both facts: the flag and the cut that read the sector.
    const Json& flagged = tracks[22]["sectors"][1];
    EXPECT_EQ(flagged["r"], 2);
    EXPECT_EQ(flagged["cut"], "MUS03");
    EXPECT_EQ(flagged["flags"], Json::array({"status: data CRC error"}));
    // R 5 has no record on track 150, yet it has a cell at its place, as PROG needed it. Its
    // length is null and not 0, since there is no record to have a length. The track itself is not
    // absent: its other sectors are there.
    const Json& missing = tracks[150]["sectors"][4];
    EXPECT_EQ(missing["r"], 5);
    EXPECT_EQ(missing["missing"], true);
    EXPECT_EQ(missing["kind"], "missing");
    // R 6 exists and could be read, but PROG had already ended at R 5. Its cell still names PROG,
    // the file that would have used it.
    const Json& after = tracks[150]["sectors"][5];
    EXPECT_EQ(after["kind"], "notReachedByCut");
    EXPECT_EQ(after["cut"], "PROG");
    EXPECT_EQ(tracks[150]["absent"], false);
    EXPECT_EQ(missing["cut"], "PROG");
    EXPECT_TRUE(missing["length"].is_null());
    // The length is what the record really holds, so a reader of the JSON can see how much of the
    // sector is left.
    const Json& shortOne = tracks[91]["sectors"][4];
    EXPECT_EQ(shortOne["short"], true);
    EXPECT_EQ(shortOne["length"], 100);
    EXPECT_EQ(shortOne["cut"], "MUS08");
}

// The map of a damaged disk A draws every track of its 77 x 2, and every
// sector a cut needed in its place, where the image lacks it too.
struct DamagedMapCase {
    // The name of an image from the shared list of builders; the test fails if no builder has that
    // name.
    const char* image;
    std::vector<std::string> lines;  // of the text map
    int track;                       // a track whose cells the JSON gives
    bool absent;
    std::string marks;
    const char* kind;  // of the track's first cell
};

// Stands apart from the D88Info fixture: the test makes its own folder and runs the program twice
// on one file, for the text and for the JSON.
class DamagedMap : public ::testing::TestWithParam<DamagedMapCase> {};

TEST_P(DamagedMap, ShowsWhatTheCutsNeeded) {
    const DamagedMapCase& tc = GetParam();
    Bytes image;
    // Goes through the whole list and builds the image whose name matches. With a name that is not
    // in the list the image stays empty, which the assertion reports; otherwise a misspelt case
    // would be tested on nothing.
    for (const NamedImageFactory& named : namedImageFactories()) {
        if (named.name == tc.image) image = named.make();
    }
    ASSERT_FALSE(image.empty()) << tc.image;
    ScratchDir dir;
    writeFile(dir / "image.d88", image);
    const RunResult r = testsupport::runProgram(kInfo, {"d88info", "-m", "image.d88"}, dir.path());
    for (const std::string& line : tc.lines)
        EXPECT_TRUE(hasLine(r.out, line)) << line << "\n" << r.out;
    // The map, the last of the report, keeps within 80 columns.
    bool inMap = false;
    // The width is checked from the map's title on. Lines before it, such as a geometry of two
    // groups, can be longer than 80 columns, and nothing follows the map that would be wrongly
    // included.
    for (const std::string& line : linesOf(r.out)) {
        inMap = inMap || line.rfind("  map:", 0) == 0;
        if (inMap) {
            EXPECT_LE(line.size(), 80u) << line;
        }
    }
    const RunResult j =
        testsupport::runProgram(kInfo, {"d88info", "-j", "-m", "image.d88"}, dir.path());
    const Json doc = parsed(j.out);
    ASSERT_FALSE(doc.is_discarded()) << j.out;
    const Json& tracks = doc["images"][0]["disks"][0]["map"]["tracks"];
    // 154 rows also where tracks are gone, because the map covers the full 77 x 2 of the
    // software's disk. That makes a row's index equal to its track number, which the next checks
    // confirm.
    ASSERT_EQ(tracks.size(), 154u);
    const Json& row = tracks[tc.track];
    EXPECT_EQ(row["track"], tc.track);
    EXPECT_EQ(row["c"], tc.track / 2);
    EXPECT_EQ(row["h"], tc.track % 2);
    EXPECT_EQ(row["absent"], tc.absent);
    EXPECT_EQ(row["marks"], tc.marks);
    // Asserted, since the lines below take the first cell; an absent track must have cells too,
    // one for each sector that a cut needed there.
    ASSERT_FALSE(row["sectors"].empty());
    EXPECT_EQ(row["sectors"][0]["kind"], tc.kind);
    EXPECT_EQ(row["sectors"][0]["cut"], "PROG");
}

// The mark depends on where PROG breaks off and on whether the track is there. Sectors behind the
// break are '-' where their track exists and '!' where it doesn't. In the truncated image track
// 151 keeps four sectors whole and a part of the fifth, so it reads PPPP~ and then 21 missing
// ones, and tracks 152 and 153 are all missing.
INSTANTIATE_TEST_SUITE_P(
    D88Info, DamagedMap,
    ::testing::Values(
        // The end of the file lies in track 151: PROG breaks off there, and
        // the two tracks after it are gone.
        DamagedMapCase{"truncated",
                       {"    C 75  " + std::string(26, 'P') + "  PPPP~" + std::string(21, '!'),
                        "    C 76  " + std::string(26, '!') + "  " + std::string(10, '!'),
                        "    tracks 94 to 149: absent"},
                       152,
                       true,
                       std::string(26, '!'),
                       "missing"},
        // Track 150 is gone: all of it missing, the rest of PROG not reached.
        DamagedMapCase{"no-track-150",
                       {"    C 75  " + std::string(26, '!') + "  " + std::string(26, '-')},
                       150,
                       true,
                       std::string(26, '!'),
                       "missing"},
        // Track 150 lacks its R 11: PROG reads ten sectors, and no more.
        DamagedMapCase{
            "prog-short",
            {"    C 75  PPPPPPPPPP!" + std::string(15, '-') + "  " + std::string(26, '-'),
             "    C 76  " + std::string(26, '-') + "  " + std::string(10, '-') +
                 std::string(16, '.')},
            151,
            false,
            std::string(26, '-'),
            "notReachedByCut"}),
    [](const ::testing::TestParamInfo<DamagedMapCase>& info) {
        // GoogleTest allows letters, digits and underscores in the name of a case, so
        // "no-track-150" becomes "no_track_150".
        std::string name = info.param.image;
        for (char& ch : name) {
            if (ch == '-') ch = '_';
        }
        return name;
    });

TEST_F(D88Info, MapsAWideTrackOverSeveralLinesWithin80Columns) {
    // 60 sectors do not fit: a line starts with 24 columns for the track, C and H, and 24 + 56
    // makes 80. The first line takes 56 marks and the next one the remaining four, indented by 24
    // so that they stand under the first ones.
    const RunResult r = info(build({diskOfTracks({{0, sequentialTrack('A', 0, 1, 60)}})}), {"-m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(hasLine(r.out, "    (a track of more than 56 sectors goes on below its line)"))
        << r.out;
    for (const std::string& line : linesOf(r.out)) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_TRUE(hasLine(r.out, "    track   0 C  0 H 0  " + std::string(56, '.'))) << r.out;
    EXPECT_TRUE(hasLine(r.out, std::string(24, ' ') + "....")) << r.out;
}

// ------------------------------------------------------------- checksums

// The CRC32 and SHA-1 of bytes as catalogues print them, from the
// functions d88info takes them with, which checksums_test holds against
// known values.
std::pair<std::string, std::string> sumsOf(const std::string& bytes) {
    // Since the same functions compute both sides, the comparison shows which bytes were summed
    // and how the result is printed, not that the algorithms are right. It needs a program built
    // with the checksum libraries, so the caller skips before it gets here.
    const d88info::Checksums sums =
        d88info::checksumsOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EXPECT_TRUE(sums.available);
    return {d88info::crc32Text(sums), d88info::sha1Text(sums)};
}

// The checksums of the image, of its disks' bytes and of each file as the
// cutter writes it: a short file with its zeros, a missing one none.
TEST_F(D88Info, GivesTheChecksumsOfTheImageItsDisksAndTheFilesCut) {
    // PROG loses R 4 of track 151 and is written short; without track 91 the five files from MUS07
    // on have no first sector. That leaves 9 of the 14, the number checked at the end.
    Disk a = softwareDisk('A');
    a.tracks[151].sectors.erase(a.tracks[151].sectors.begin() + 3);  // PROG short
    a.tracks.erase(91);                                              // MUS07 to MUS11 missing
    // Disk B goes first so that the disk that is cut does not start at offset 0. A checksum taken
    // from the start of the file, or over the whole of it, would then be wrong for disk 1.
    const Bytes image = build({softwareDisk('B'), a});
    const Json doc = parsed(info(image, {"-j"}).out);
    ASSERT_FALSE(doc.is_discarded());
    // The program says itself whether it can take checksums. If not, the text report must say so
    // in its one line, and the rest of the test has nothing to compare.
    if (!doc["checksumsBuilt"].get<bool>()) {
        EXPECT_TRUE(hasLine(info(image).out,
                            "checksums: none, this d88info was built without zlib and libcrypto"));
        GTEST_SKIP() << "this d88info was built without zlib and libcrypto";
    }
    ScratchDir work;
    // The cutter works in a folder of its own and writes its files there. They serve as the
    // reference: the report's checksums have to match the files a user would get, zeros included.
    writeFile(work / "image.d88", image);
    (void)testsupport::runProgram(kCutter, {"cutter", (work / "image.d88")}, work.path());
    const std::string whole(image.begin(), image.end());
    const Json& report = doc["images"][0];
    const auto [imageCrc, imageSha1] = sumsOf(whole);
    EXPECT_EQ(report["checksums"], Json({{"crc32", imageCrc}, {"sha1", imageSha1}}));
    const Json& disks = report["disks"];
    ASSERT_EQ(disks.size(), 2u);
    // The disk's bytes are cut from the image by the offset and the size field that the report
    // itself gives, header included.
    const auto [diskCrc, diskSha1] = sumsOf(whole.substr(disks[1]["offset"].get<std::size_t>(),
                                                         disks[1]["sizeField"].get<std::size_t>()));
    EXPECT_EQ(disks[1]["checksums"], Json({{"crc32", diskCrc}, {"sha1", diskSha1}}));
    const RunResult text = info(image);
    // A line each, the label in a column of 14.
    const auto labelled = [](const std::string& label) {
        // The label is padded to 14 columns and followed by a blank, after an indent of two. A
        // label may have at most 15 characters, or the unsigned subtraction would wrap round; the
        // longest here, "disk 1 MUS00", has 12.
        return "  " + label + std::string(15 - label.size(), ' ');
    };
    EXPECT_TRUE(hasLine(text.out, labelled("image") + "CRC32 " + imageCrc + "  SHA-1 " + imageSha1))
        << text.out;
    EXPECT_TRUE(hasLine(text.out, labelled("disk 1") + "CRC32 " + diskCrc + "  SHA-1 " + diskSha1))
        << text.out;
    int written = 0;
    for (const Json& cut : disks[1]["cuts"]) {
        const std::string name = cut["name"];
        const fs::path file = work / name;
        // For a missing file three things must agree: the cutter wrote none, the JSON has null and
        // the text says "no file". Checksums of an empty file would be misleading, as they are
        // valid values too.
        if (cut["verdict"] == "missing") {
            EXPECT_FALSE(fs::exists(file)) << name;
            EXPECT_TRUE(cut["checksums"].is_null()) << name;
            EXPECT_TRUE(hasLine(text.out, labelled("disk 1 " + name) + "no file")) << text.out;
            continue;
        }
        ++written;
        // Read back from the disk, so for the short PROG the zeros at its end are part of the sum.
        const auto [crc, sha1] = sumsOf(testsupport::readFile(file));
        EXPECT_EQ(cut["checksums"], Json({{"crc32", crc}, {"sha1", sha1}})) << name;
        EXPECT_TRUE(
            hasLine(text.out, labelled("disk 1 " + name) + "CRC32 " + crc + "  SHA-1 " + sha1))
            << text.out;
    }
    // Guards the loop: with an empty list of cuts all its checks would pass without having looked
    // at anything. Disk B is not cut, so its list is null.
    EXPECT_EQ(written, 9);
    EXPECT_EQ(disks[0]["cuts"], nullptr);
}

// ------------------------------------------------------------- JSON

// The JSON names the container as the page does, gives the file's size
// and the image's apart, and what the container stores beyond its sectors.
TEST_F(D88Info, WritesTheContainerAndWhatItStoresInTheJson) {
    // Three containers in one run, each with something the others lack: a comment and retry
    // copies, a media type with a geometry, and a header of its own size.
    Disk a = softwareDisk('A');
    a.name = "\x83\x51\x81\x5B\x83\x80";
    NfdR1Track retried;
    retried.retries = {{0, 2}};
    writeFile(dir / "a.nfd", buildNfdR1(a, {{5, retried}}));
    writeFile(dir / "a.dcp", buildDcp(softwareDisk('A'), 0x11, {77, 26, 1, true}));
    writeFile(dir / "a.dip", buildDip(geometryDisk({77, 8, 3, false}, 0x20)));
    const RunResult r =
        testsupport::runProgram(kInfo, {"d88info", "-j", "a.nfd", "a.dcp", "a.dip"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const Json doc = parsed(r.out);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    ASSERT_EQ(doc["images"].size(), 3u);
    const Json& nfd = doc["images"][0];
    EXPECT_EQ(nfd["container"], "NFD r1");
    // The size is that of the file as it lies on the disk, while imageSize is that of the D88
    // image made from it, 1,086,448 for the software's layout whatever the container.
    EXPECT_EQ(nfd["size"], std::filesystem::file_size(dir / "a.nfd"));
    EXPECT_EQ(nfd["imageSize"], 1086448);
    EXPECT_EQ(nfd["format"]["text"], "NFD r1 (T98-Next)");
    // NFD states the layout sector by sector and has no single geometry, so the field is null. In
    // DCP the media type implies one, and it is given in full below.
    EXPECT_EQ(nfd["format"]["geometry"], nullptr);
    // The bytes are always given in hex. The decoded form beside them is null where the C library
    // can't convert, so a reader of the JSON can still decode the name itself.
    EXPECT_EQ(nfd["format"]["comment"]["hex"], "8351815B8380");
    if (canDecodeShiftJis()) {
        EXPECT_EQ(nfd["format"]["comment"]["shiftJis"], u8"\u30B2\u30FC\u30E0");
    } else {
        EXPECT_EQ(nfd["format"]["comment"]["shiftJis"], nullptr);
    }
    EXPECT_EQ(nfd["format"]["retryCopies"], 2);
    EXPECT_EQ(nfd["summary"]["written"], 14);
    EXPECT_EQ(nfd["disks"][0]["cuts"][0]["fromMismatchedTable"], false);
    const Json& dcp = doc["images"][1];
    EXPECT_EQ(dcp["container"], "DCP");
    EXPECT_EQ(dcp["format"]["typeCode"], 0x11);
    EXPECT_EQ(dcp["format"]["geometry"], Json({{"cylinders", 77},
                                               {"heads", 2},
                                               {"sectors", 26},
                                               {"sectorBytes", 256},
                                               {"track0Fm", true},
                                               {"tracksStored", 154},
                                               {"mapIgnored", false}}));
    const Json& dip = doc["images"][2];
    EXPECT_EQ(dip["container"], "DIP");
    // 256 bytes of header and 1,261,568 of sectors. As D88 the same sectors take 1,281,968, since
    // each of the 1,232 gets 16 bytes and the disk 688.
    EXPECT_EQ(dip["size"], 1261824);
    EXPECT_EQ(dip["imageSize"], 1281968);
    EXPECT_EQ(dip["format"]["headerSize"], 256);
    EXPECT_EQ(dip["notDiskImage"], nullptr);
    EXPECT_EQ(dip["disks"][0]["tracks"]["present"], 154);
}

// The issue's NFD r1 image whose track 20 counts 1 sector where 26 are
// stored: its table accounts for 6,400 bytes less than the file holds, and
// every sector read from it is suspect, in the map, the cuts and the JSON.
TEST_F(D88Info, MarksEverySectorReadFromAMismatchedTableSuspect) {
    Bytes nfd = buildNfdR1(softwareDisk('A'));
    // At 0x120 the file has a table with 4 bytes for each track, the offset of that track's
    // header. The count of sectors is the first field of the header, low byte first, and the two
    // writes below make it 1.
    const std::uint32_t header = d88::le32(nfd.data() + 0x120 + 4 * 20);
    nfd.at(header) = 1;
    nfd.at(header + 1) = 0;
    const RunResult r = info(nfd, {"--map"}, "a.nfd");
    EXPECT_EQ(r.status, 0) << r.err;
    // 25 sectors of 256 bytes are no longer accounted for: 1,021,696 - 6,400 = 1,015,296. The
    // format does not say where each sector's data lies, so no sector after a wrong count can be
    // placed for certain, and the fault can't be pinned to track 20 from the sums alone.
    EXPECT_TRUE(hasLine(r.out,
                        "damage: the table accounts for 1,015,296 bytes of data, the file holds "
                        "6,400 more after track 153; every sector from track 0 on can be read "
                        "from the wrong place"))
        << r.out;
    EXPECT_TRUE(hasLine(r.out,
                        "    PROG   complete, but read from a table that does not match the "
                        "file: 22528 bytes"))
        << r.out;
    // Tracks 12 and 13 would show dots and D for DATA. The doubt about the table outranks those
    // marks, so every cell is '#', also those that no cut reads.
    EXPECT_TRUE(hasLine(r.out, "    C  6  ##########################  ##########################"))
        << r.out;
    EXPECT_NE(r.out.find("# suspect (its table does not match the file)"), std::string::npos)
        << r.out;

    const RunResult j = info(nfd, {"-j", "-m"}, "a.nfd");
    const Json doc = parsed(j.out);
    ASSERT_FALSE(doc.is_discarded()) << j.out;
    const Json& image = doc["images"][0];
    // The entry about the sums is the last one in the list of damage. The text line and the JSON
    // say the same, with the track it starts from and the number of bytes.
    const Json& damage = image["format"]["damage"].back();
    EXPECT_EQ(damage["kind"], "dataUnaccounted");
    EXPECT_EQ(damage["track"], 0);
    EXPECT_EQ(damage["value"], 6400);
    const Json& prog = image["disks"][0]["cuts"][0];
    // The verdict stays "complete", as all sectors could be read; the second field is what tells a
    // script that the bytes may be the wrong ones.
    EXPECT_EQ(prog["verdict"], "complete");
    EXPECT_EQ(prog["fromMismatchedTable"], true);
    // The first cell of track 13 is drawn as '#', which no longer shows whose sector it is, so the
    // JSON still names the cut.
    const Json& cell = image["disks"][0]["map"]["tracks"][13]["sectors"][0];
    EXPECT_EQ(cell["kind"], "suspect");
    EXPECT_EQ(cell["mark"], "#");
    EXPECT_EQ(cell["suspect"], true);
    EXPECT_EQ(cell["cut"], "DATA");
}

// A format named and not read, and an archive, whose image is to be taken
// out of it first: a script tells them by the reason.
TEST_F(D88Info, JsonTellsAnArchiveFromAFormatNotRead) {
    // Both files are 5,000 bytes long and mostly zeros, and they differ in their first bytes
    // alone. The status is 3 for both, so the reason in the JSON is the only thing by which a
    // script can tell them apart.
    const std::string signature = "MAMEFLOPPYIMAGE";
    Bytes mfi(signature.begin(), signature.end());
    mfi.resize(5000, 0);
    writeFile(dir / "a.mfi", mfi);
    Bytes zip = {'P', 'K', 3, 4};
    zip.resize(5000, 0);
    writeFile(dir / "a.zip", zip);
    const RunResult r =
        testsupport::runProgram(kInfo, {"d88info", "-j", "a.mfi", "a.zip"}, dir.path());
    EXPECT_EQ(r.status, 3);
    const Json doc = parsed(r.out);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    ASSERT_EQ(doc["images"].size(), 2u);
    // The whole object is compared, so a field added to it has to be added here. The hint is null
    // because the format is known and there is nothing to guess.
    EXPECT_EQ(doc["images"][0]["notDiskImage"],
              Json({{"reason", "notRead"},
                    {"text", "the cutter does not read MFI images"},
                    {"hint", nullptr}}));
    EXPECT_EQ(doc["images"][1]["notDiskImage"],
              Json({{"reason", "archive"},
                    {"text",
                     "the cutter does not read ZIP archives: take the image out of the archive "
                     "first"},
                    {"hint", nullptr}}));
}

// A sector with a bad data CRC is kept with the status a controller gives
// it, and the map flags it; the JSON tells the header's bit cells.
TEST_F(D88Info, MapsACrcErrorOfABitCellImageAsFlagged) {
    Disk d = softwareDisk('A');
    for (Sector& s : d.tracks[0].sectors) s.density = 0x40;
    // Index 4 is R 5 of track 13, the tenth sector of DATA, which starts with five sectors on
    // track 12. In the map's row the star replaces the fifth D, and the rest of the file is still
    // read.
    d.tracks[13].sectors[4].status = 0xB0;  // in DATA
    const Bytes hfe = buildHfe(d);
    const RunResult r = info(hfe, {"--map"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(hasLine(r.out, "    C  6  .....................DDDDD  DDDD*DDDDDD..............."))
        << r.out;
    const Json doc = parsed(info(hfe, {"--json", "-t"}).out);
    const Json& image = doc["images"][0];
    EXPECT_EQ(image["container"], "HFE");
    EXPECT_EQ(image["format"]["typeCode"], 1);
    EXPECT_EQ(image["format"]["dataCrcErrors"], 1);
    EXPECT_EQ(image["format"]["fmTracks"], 1);
    EXPECT_EQ(image["format"]["mfmTracks"], 153);
    // The values as the header of the file states them, compared as a whole. The track's own
    // encoding is 0 for most tracks and 2 for track 0, the one in FM.
    EXPECT_EQ(image["format"]["bitCells"], Json({{"bitRate", 500},
                                                 {"rpm", 360},
                                                 {"trackEncoding", 0},
                                                 {"track0Encoding", 2},
                                                 {"cylinders", 77},
                                                 {"sides", 2},
                                                 {"interfaceMode", 7}}));
    // All tracks are stored, so the listing can be indexed by track. The status byte is the same
    // 0xB0 that was put into the disk: it went from the builder into bit cells as a bad CRC and
    // came back from the decoder.
    const Json& record = image["disks"][0]["listing"][13]["records"][4];
    EXPECT_EQ(record["status"], 0xB0) << record;
    EXPECT_EQ(record["flags"], Json({"status: data CRC error"})) << record;
}

// A flux dump of short tracks: FM track 0, the identification track whose
// first sector reads good only on the second revolution, a track without
// index, and one whose revolution counts more flux than a track is read
// with.
Bytes smallFluxDump() {
    // Short tracks of three or four sectors keep the dump small and quick to decode, while each of
    // the four shows another way for a track to be read.
    Disk d;
    Track fm = sequentialTrack('A', 0, 1, 4, 0);
    for (Sector& s : fm.sectors) s.density = 0x40;
    d.track(0, fm);
    Track id = sequentialTrack('A', 1, 1, 3);
    id.sectors[0] = idSector('A');
    d.track(1, id);
    d.track(2, sequentialTrack('A', 2, 1, 3));
    d.track(3, sequentialTrack('A', 3, 1, 3));
    imagebuilder::FluxOptions o;
    // Three revolutions leave one over: the weak sector is good on the second, so a decoder that
    // stops when it has everything uses two of the three.
    o.revolutions = 3;
    o.cellsPerRevolution = 24000;
    o.weak = {{1, 1}};
    o.trackWithoutIndex = 2;
    Bytes scp = imagebuilder::buildScp(d, o);
    // The table of track offsets begins at 0x10 with 4 bytes for each track, so that of track 3 is
    // at 0x1C. Three bytes are read, low byte first, which is enough as long as the dump stays
    // below 16 MiB.
    const std::size_t track3 = scp[0x1C] | scp[0x1D] << 8 | scp[0x1E] << 16;  // its offset
    // The track's header has 4 bytes of mark and number, then for each revolution its duration and
    // its flux count; the second 4 step over the first duration. 2,000,000 is more than the
    // 1,048,576 transitions a track is read with, so the track must be refused by its count. The
    // dump's checksum was taken before this change and no longer fits.
    imagebuilder::put32(scp, track3 + 4 + 4, 2000000);  // the first revolution's flux count
    return scp;
}

// The line of text that starts with start, or "" when none does.
std::string lineStarting(const std::string& text, const std::string& start) {
    // Yields the whole line for further checks, where hasLine() would need all of it in advance.
    // An empty result makes the searches that follow fail and prints the report.
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l.compare(0, start.size(), start) == 0) return l;
    }
    return "";
}

TEST_F(D88Info, TellsHowEachTrackOfAFluxDumpRead) {
    // The tracks add up to the first line: 4 sectors of track 0, 2 of track 1 and 3 of track 2 are
    // good at once, and one of track 1 later. Track 3 is refused and adds nothing.
    const RunResult r = info(smallFluxDump(), {"-m"}, "dump.scp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        hasLine(r.out, "dump: 4 tracks: 9 sectors good on the first try, 1 after retries, 0 never"))
        << r.out;
    // Short tracks of 24,000 cells of 1 us turn at 2,500 rpm, as measured
    // from the index give or take the jitter.
    const std::string fm = lineStarting(r.out, "  track   0: FM 250 kbit/s, 2500.");
    EXPECT_NE(fm.find(" rpm, 3 revolutions: 4 good on the first try, 0 after retries, 0 never"),
              std::string::npos)
        << r.out;
    const std::string weak = lineStarting(r.out, "  track   1: MFM 500 kbit/s, 2500.");
    EXPECT_NE(weak.find(" rpm, 3 revolutions: 2 good on the first try, 1 after retries, 0 never"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(
        hasLine(r.out,
                "  track   2: MFM 500 kbit/s, no index: read as one long revolution: 3 good "
                "on the first try, 0 after retries, 0 never"))
        << r.out;
    EXPECT_TRUE(
        hasLine(r.out,
                "  track   3: refused: more than 1048576 flux transitions, the most a track "
                "is read with"))
        << r.out;
    // Cylinder 0: track 0's four FM sectors, then track 1's, the first
    // read good on the second revolution.
    const std::string cylinder0 = lineStarting(r.out, "    C  0  ****  ");
    // The last five columns are the gap between the two sides and track 1's three sectors, the
    // first marked r. The test for the length keeps substr from throwing when the line was not
    // found.
    EXPECT_EQ(cylinder0.substr(cylinder0.size() < 5 ? 0 : cylinder0.size() - 5), "  r..") << r.out;
    EXPECT_NE(r.out.find("r read good only on a later revolution"), std::string::npos) << r.out;

    const RunResult j = info(smallFluxDump(), {"-j", "-m"}, "dump.scp");
    const Json doc = parsed(j.out);
    ASSERT_FALSE(doc.is_discarded()) << j.out;
    const Json& flux = doc["images"][0]["format"]["flux"];
    EXPECT_EQ(flux["scp"]["revolutions"], 3);
    EXPECT_EQ(flux["scp"]["checksumGood"], false);  // a count was changed after the sum
    EXPECT_EQ(flux["goodLater"], 1);
    ASSERT_EQ(flux["tracks"].size(), 4u);
    EXPECT_EQ(flux["tracks"][1]["goodLater"], 1);
    // Two, though the dump has three: once every sector has been read well, no further revolution
    // is decoded.
    EXPECT_EQ(flux["tracks"][1]["revolutionsDecoded"], 2);
    EXPECT_EQ(flux["tracks"][2]["indexed"], false);
    // Without an index there is nothing to measure a turn by, so the speed is null and not a
    // guess.
    EXPECT_EQ(flux["tracks"][2]["rpm"], nullptr);
    EXPECT_EQ(flux["tracks"][3]["refused"], true);
    const Json& cell = doc["images"][0]["disks"][0]["map"]["tracks"][1]["sectors"][0];
    EXPECT_EQ(cell["mark"], "r");
    EXPECT_EQ(cell["recovered"], true);
}

TEST_F(D88Info, WritesOneJsonDocumentForAllImages) {
    // Four files of different fate in one run: a damaged disk A, a file that does not exist, one
    // that is no image and a sound disk B. The output must still be one document that parses, with
    // an entry for each in the order of the command line.
    writeFile(dir / "a.d88", build({damagedDiskA()}));
    writeFile(dir / "notes.txt", Bytes(100, 'x'));
    Disk named = softwareDisk('B');
    named.name = "\x83\x51\x81\x5B\x83\x80";  // "game" in Shift_JIS
    writeFile(dir / "b.d88", build({named}));
    const RunResult r = testsupport::runProgram(
        kInfo, {"d88info", "-j", "a.d88", "missing.d88", "notes.txt", "b.d88"}, dir.path());
    // notes.txt alone would give 3, but a file that can't be opened outranks it.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kMissing);
    const Json doc = parsed(r.out);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["programVersion"], CUTTER_VERSION);
    ASSERT_EQ(doc["images"].size(), 4u);
    const Json& a = doc["images"][0];
    EXPECT_EQ(a["path"], "a.d88");
    EXPECT_EQ(a["container"], "D88");
    EXPECT_EQ(a["summary"]["written"], 12);
    EXPECT_EQ(a["summary"]["short"], Json::array({"PROG"}));
    EXPECT_EQ(a["summary"]["missing"], Json::array({"MUS00", "MUS11"}));
    const Json& prog = a["disks"][0]["cuts"][0];
    EXPECT_EQ(prog["verdict"], "short");
    // Ten sectors of 256 bytes. The break is given as an address in parts, so a script need not
    // take the text line apart.
    EXPECT_EQ(prog["got"], 2560);
    EXPECT_EQ(prog["breaksAt"], Json({{"track", 150}, {"c", 75}, {"h", 0}, {"r", 11}, {"n", 1}}));
    EXPECT_EQ(a["disks"][0]["geometry"]["knownAs"], nullptr);

    // The missing file keeps its place in the list with an entry that says why, so the index of
    // each later image still matches the command line. The message goes to standard error as well.
    EXPECT_EQ(doc["images"][1],
              Json({{"path", "missing.d88"},
                    {"opened", false},
                    {"error", {{"errno", ENOENT}, {"text", std::strerror(ENOENT)}}}}));
    const Json& notes = doc["images"][2];
    EXPECT_EQ(notes["container"], nullptr);
    // 100 bytes are fewer than the 688 of a header. The container is null, as nothing was
    // recognised.
    EXPECT_EQ(notes["notDiskImage"]["reason"], "shorterThanHeader");
    EXPECT_EQ(notes["notDiskImage"]["hint"]["format"], "other");

    const Json& b = doc["images"][3]["disks"][0];
    EXPECT_EQ(b["name"]["hex"], "8351815B8380");
    EXPECT_EQ(b["name"]["shown"], "\\x83Q\\x81[\\x83\\x80");
    if (canDecodeShiftJis()) {
        EXPECT_EQ(b["name"]["shiftJis"], u8"\u30B2\u30FC\u30E0");
    } else {
        EXPECT_EQ(b["name"]["shiftJis"], nullptr);
    }
    EXPECT_EQ(b["signature"]["letter"]["shown"], "B");
    EXPECT_EQ(b["cuts"], nullptr);
    EXPECT_EQ(b["geometry"]["knownAs"], "2HD, 77 x 2 x 26 x 256, track 0 26 x 128");
}

TEST_F(D88Info, JsonListsEveryRecordWithMinusT) {
    // Six tracks are present and two are stored, so the listing has two entries, and the first
    // names the tracks that share its start. The text listing says the same in its line "tracks 1
    // to 3, 7".
    const Json doc = parsed(info(build({sharedStarts()}), {"-j", "-t"}).out);
    ASSERT_FALSE(doc.is_discarded());
    const Json& listing = doc["images"][0]["disks"][0]["listing"];
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0]["track"], 0);
    EXPECT_EQ(listing[0]["sharedWith"], Json::array({1, 2, 3, 7}));
    EXPECT_EQ(listing[0]["records"].size(), 3u);
    EXPECT_EQ(listing[0]["records"][2]["r"], 3);
    EXPECT_EQ(listing[0]["records"][2]["place"], "reached");
    EXPECT_FALSE(listing[0]["truncated"].get<bool>());
    EXPECT_EQ(listing[1]["track"], 8);

    // A track of more records than a listing holds is listed to its bound,
    // and marked so.
    Track longTrack;
    // 1,100 records without data, 76 more than are listed. R is a byte, so the IDs start again
    // after 256; unlike the text, which folds equal neighbours, the JSON gives each record an
    // entry of its own.
    for (int r = 0; r < 1100; ++r) longTrack.sectors.push_back(record(0, 0, r % 256, 0));
    const Json cut = parsed(info(build({diskOfTracks({{0, longTrack}})}), {"-j", "-t"}).out);
    ASSERT_FALSE(cut.is_discarded());
    const Json& bounded = cut["images"][0]["disks"][0]["listing"][0];
    EXPECT_EQ(bounded["records"].size(), 1024u);
    EXPECT_TRUE(bounded["truncated"].get<bool>());
}

// All 164 tracks start at one track of 400 records: 65,600 cells, more than
// one report describes one by one.
TEST_F(D88Info, JsonDescribesAtMost65536SectorsOneByOne) {
    Track many;
    // The records hold no data, so the track takes 400 x 16 bytes. The remainder keeps R within a
    // byte, and IDs that come again still count as cells.
    for (int r = 1; r <= 400; ++r) many.sectors.push_back(record(0, 0, r % 256, 0));
    Disk d = diskOfTracks({{0, many}});
    // Every other entry of the table points at the same track, so a file of a few kilobytes
    // describes 164 x 400 = 65,600 sectors.
    for (int t = 1; t < 164; ++t) d.trackOffsets[t] = 0x2B0;
    writeFile(dir / "image.d88", build({d}));
    // The bound holds for each image on its own: the second is described
    // as the first.
    const Json doc =
        parsed(testsupport::runProgram(kInfo, {"d88info", "-j", "-m", "image.d88", "image.d88"},
                                       dir.path())
                   .out);
    ASSERT_FALSE(doc.is_discarded());
    ASSERT_EQ(doc["images"].size(), 2u);
    // 163 tracks of 400 sectors make 65,200, which is within 65,536; the 164th would pass it. So
    // track 162 still has its cells and track 163 has null, while its marks are complete, as one
    // character a sector is cheap. Checking both images shows that the count starts again for
    // each.
    for (const Json& image : doc["images"]) {
        const Json& tracks = image["disks"][0]["map"]["tracks"];
        ASSERT_EQ(tracks.size(), 164u);
        EXPECT_EQ(tracks[162]["sectors"].size(), 400u);
        EXPECT_TRUE(tracks[163]["sectors"].is_null());
        EXPECT_EQ(tracks[163]["marks"], tracks[0]["marks"]);
        EXPECT_EQ(tracks[163]["marks"].get<std::string>().size(), 400u);
    }
}

// ------------------------------------------------------ memory of -j

// A sanitizer's shadow memory takes more address space than a limit that
// a report fits in.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define D88INFO_TEST_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
// Clang has told of its sanitizers through __has_feature, where GCC defines the macros tested
// above; either way the same name is set. The inner test is nested because a compiler without
// __has_feature could not parse the condition.
#define D88INFO_TEST_SHADOW_MEMORY 1
#endif
#endif

#ifndef _WIN32
// The JSON report under a limit on the address space it may map: a report
// on 40 images fits within twice what one needs, as each image's entry is
// written when it is done; and one that can't have the memory it needs
// says so and exits with 1.
class JsonMemory : public D88Info {
protected:
    // A skip in SetUp keeps the test's body from running, so both conditions are checked in one
    // place for all tests of the fixture.
    void SetUp() override {
#ifdef D88INFO_TEST_SHADOW_MEMORY
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under a limit on the address "
                        "space";
#endif
        if (testsupport::emulatorCommand() != nullptr)
            GTEST_SKIP() << "a limit on the address space would bind the emulator";
        // Two disks in the image, so that one report with -m and -t is large enough for its memory
        // to be measured against the limit.
        writeFile(dir / "two.d88", build({softwareDisk('A'), softwareDisk('B')}));
    }

    // Runs the full JSON report on the same image as often as asked, with at most `limit` bytes of
    // address space. The output is thrown away; the caller is interested in how the run ends and
    // in standard error.
    RunResult limited(long limit, int images) {
        std::vector<std::string> argv = {"d88info", "-j", "-m", "-t"};
        for (int i = 0; i < images; ++i) argv.push_back("two.d88");
        testsupport::RunOptions options;
        options.out = testsupport::Stream::discarded;
        options.memoryLimit = limit;
        return testsupport::runProgram(kInfo, argv, dir.path(), options);
    }

    // The least address space, to a MiB, in which the report on one image
    // is made; 0 when not even 1 GiB will do.
    long leastForOneImage() {
        // A search by halving between a limit known to fail and one known to pass. It relies on
        // the rule that a report which fits in some amount also fits in any larger one. 0 counts
        // as failing without being tried.
        long fails = 0;
        long passes = 1L << 30;
        if (limited(passes, 1).status != 0) return 0;
        // Both ends are whole MiB, so as long as they are more than one apart the rounded middle
        // lies strictly between them and the gap shrinks each time. From 1,024 MiB it takes ten
        // runs to get to one. At the end the limit one MiB below the result has failed, or is 0.
        while (passes - fails > kMiB) {
            // The middle is rounded down to a MiB: between 5 and 8 it is 6. The run's outcome then
            // picks which of the two ends moves there.
            const long middle = (fails + passes) / 2 / kMiB * kMiB;
            (limited(middle, 1).status == 0 ? passes : fails) = middle;
        }
        return passes;
    }

    // The step of the search, and so its precision: the result can be up to one MiB more than is
    // really needed.
    static constexpr long kMiB = 1L << 20;
};

TEST_F(JsonMemory, FortyImagesFitInTheMemoryOfOne) {
    // The need is measured and not written down as a number, so the test holds for any compiler
    // and C library. Twice that amount leaves room for growth that has nothing to do with the
    // number of images; a program that kept all 40 entries until the end would go beyond it.
    const long one = leastForOneImage();
    ASSERT_NE(one, 0);
    const RunResult r = limited(2 * one, 40);
    EXPECT_EQ(r.status, 0) << "one image takes " << one / kMiB << " MiB";
    EXPECT_EQ(r.err, "");
}

TEST_F(JsonMemory, MemoryThatRunsOutIsAnErrorAndStatus1) {
    const long one = leastForOneImage();
    ASSERT_NE(one, 0);
    // One MiB less than the least that worked, the highest limit at which the search saw the
    // report fail. It is close enough to the need for the program to start and get as far as the
    // image, so the error it prints names two.d88.
    const RunResult r = limited(one - kMiB, 1);
    // A signal would mean that the program was aborted, as by an exception for lack of memory that
    // nobody caught. It has to end by itself with a message and status 1.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "d88info: cannot report two.d88: " + std::string(std::strerror(ENOMEM)) + "\n");
}
#endif

// ----------------------------------------------------------- exit status

struct StatusCase {
    // Names the images by arguments alone; the files they refer to are made by the test, and
    // missing.d88 is deliberately not made.
    const char* what;
    std::vector<std::string> arguments;
    int status;
};

// Looks at nothing but the status, so its cases stay valid when the wording of a report changes.
class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, SaysWhatBecameOfTheImages) {
    ScratchDir dir;
    writeFile(dir / "good.d88", build({softwareDisk('B')}));
    // 2,000 bytes are more than a header, so the file is turned down for its content; the empty
    // file covers the other end.
    writeFile(dir / "README.md", Bytes(2000, '#'));
    writeFile(dir / "empty.d88", {});
    // Each case runs as text and as JSON, as the status must not depend on the form of the report.
    // The empty string stands for the text form and is not passed on, since an empty argument
    // would be taken for something on the command line.
    for (const char* json : {"", "--json"}) {
        std::vector<std::string> argv = {"d88info"};
        if (*json != '\0') argv.push_back(json);
        argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
        const RunResult r = testsupport::runProgram(kInfo, argv, dir.path());
        EXPECT_EQ(r.status, GetParam().status) << json << "\n" << r.out << r.err;
    }
}

// The order of precedence shows in the mixed cases: 2 for a wrong command line comes before
// anything is read, then 1 for a file that can't be opened, then 3 for one that is no disk image,
// and 0 only when every file was read and is one. The position of the files in the command line
// does not matter: the one that decides stands in the middle of its case.
INSTANTIATE_TEST_SUITE_P(
    D88Info, ExitStatus,
    ::testing::Values(StatusCase{"a disk image", {"good.d88"}, 0},
                      StatusCase{"a text file", {"README.md"}, 3},
                      StatusCase{"an empty file", {"empty.d88"}, 3},
                      StatusCase{"a disk image and a text file", {"good.d88", "README.md"}, 3},
                      StatusCase{"a file that can't be opened outranks one that is no disk image",
                                 {"README.md", "missing.d88", "good.d88"},
                                 1},
                      StatusCase{"a wrong command line", {"--bogus", "good.d88"}, 2}),
    testsupport::NameByWhat());

}  // namespace
