// cutter --to-d88 and --put end to end: the built program writes a new
// image, which is held against the image, the files and a second cut.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cell_encoder.h"
#include "image_builder.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::recognised;
using testsupport::RunResult;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace {

using testsupport::operator<<;

// Set before any test body runs; each run of the cutter below starts the program at this path.
const std::string kCutter = testsupport::cutterProgram();

// What joins a folder and a file's name in the cutter's messages, and what
// opening a folder as a file fails with.
#ifdef _WIN32
const std::string kSeparator = "\\";
// The wording comes from the C library itself, so the expected refusal matches whatever text the
// system gives for this error.
const std::string kFolderAsFile = std::strerror(EACCES);
#else
const std::string kSeparator = "/";
const std::string kFolderAsFile = std::strerror(EISDIR);
#endif

// The fourteen files in the order they are cut and put, with their runs'
// lengths.
const std::vector<std::pair<std::string, std::size_t>> kRuns = {
    {"PROG", 22528}, {"DATA", 4096},  {"MUS00", 2304}, {"MUS01", 1792}, {"MUS02", 1792},
    {"MUS03", 2816}, {"MUS04", 3072}, {"MUS05", 3328}, {"MUS06", 2048}, {"MUS07", 512},
    {"MUS08", 2048}, {"MUS09", 1792}, {"MUS10", 1536}, {"MUS11", 1792},
};

using Files = std::map<std::string, std::string>;

// The "putting" lines expected on standard output: the names in the order of kRuns, the whole list
// once for each disk A. For two such disks that is 28 lines, the fourteen names twice over, not
// each name doubled.
std::string puttingLines(int disksA = 1) {
    std::string out;
    for (int a = 0; a < disksA; ++a) {
        for (const auto& run : kRuns) out += "putting ... " + run.first + "\n";
    }
    return out;
}

// Files of the runs' sizes whose bytes come from seed.
Files randomFiles(unsigned seed) {
    // The C++ standard fixes the sequence mt19937 gives for a seed, so a failing seed fails again
    // with the same bytes on every platform.
    std::mt19937 random(seed);
    Files files;
    for (const auto& run : kRuns) {
        std::string bytes(run.second, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        files[run.first] = bytes;
    }
    return files;
}

// The line that ends standard error when the cutter refuses with status 1. A wrong command line,
// status 2, ends with the usage text instead.
std::string notWritten(const std::string& name) {
    return "cutter: " + name + " not written\n";
}

// Runs the built program on files in two scratch folders. Images go into work, which is also the
// program's working folder, and the files to put go into put. Keeping them apart lets a test count
// what lies in work to show that a run left nothing extra behind. gtest makes a new fixture for
// each test, so no test sees another's files.
class WriteImage : public ::testing::Test {
protected:
    void writeImage(const Bytes& bytes) { imagebuilder::writeFile(imagePath, bytes); }
    // Writes just the files the map names and removes none. To leave a file out, a test must erase
    // it from the map before the first call; one already written would stay in the folder.
    void writeFiles(const Files& files) {
        for (const auto& f : files) imagebuilder::writeFile(put / f.first, toBytes(f.second));
    }
    static Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

    // Puts the program's name in front as argv[0] and runs it in work, so a relative name in args,
    // such as "image.d88", means the file there.
    RunResult run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"cutter"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::runProgram(kCutter, argv, work.path());
    }
    // Cuts the image at path into a fresh folder and yields its files.
    Files cutOf(const std::string& path) {
        // A folder of its own for each call, so what an earlier cut wrote cannot pass for a result
        // of this one.
        ScratchDir out;
        const RunResult r = testsupport::runProgram(
            kCutter, {"cutter", "-C", out.path().string(), path}, work.path());
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
        // yielding Files cannot do. After a failed cut the caller gets whatever files were
        // written.
        EXPECT_EQ(r.status, 0) << r.err;
        return testsupport::filesIn(out.path());
    }
    // Puts the files in put into the image, imagePath unless another is named. The result is
    // written to newPath each time, so a test that needs the image from an earlier call must move
    // it away first.
    RunResult putFiles(const std::string& image = "") {
        return run(
            {"--put", newPath, "-C", put.path().string(), image.empty() ? imagePath : image});
    }
    std::string newImage() const { return testsupport::readFile(newPath); }
    // Read from disk at each call, so a copy kept from before a run can be held against the file
    // after it.
    std::string image() const { return testsupport::readFile(imagePath); }

    // Must stay above imagePath and newPath: members are initialised in the order they are
    // declared, and both paths are built from work.
    ScratchDir work;
    ScratchDir put;  // the files to put
    std::string imagePath = work / "image.d88";
    std::string newPath = work / "new.d88";
};

// ------------------------------------------------------------ round trips

TEST_F(WriteImage, PuttingWhatWasCutGivesTheImageItself) {
    // Both disks are recognised, but the files go into disk A alone, so the fourteen "putting"
    // lines appear once.
    writeImage(build({softwareDisk('A'), softwareDisk('B')}));
    writeFiles(cutOf(imagePath));
    const RunResult r = putFiles();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, puttingLines());
    EXPECT_EQ(r.err, recognised('A') + recognised('B'));
    EXPECT_EQ(newImage(), image());
}

// Random files of the runs' sizes: a cut of the new image gives them, and
// putting the image's own files back into it gives the image, so that
// nothing outside the runs' data was changed.
TEST_F(WriteImage, EditedFilesAreCutAgainAndNothingElseChanges) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // Disk B comes first, so the put has to find disk A by its letter and not by its place in
        // the image.
        writeImage(build({softwareDisk('B'), softwareDisk('A', 'x')}));
        const Files original = cutOf(imagePath);
        const Files edited = randomFiles(seed);
        writeFiles(edited);
        ASSERT_EQ(putFiles().status, 0);
        EXPECT_EQ(cutOf(newPath), edited);
        EXPECT_NE(newImage(), image());

        writeFiles(original);
        const std::string edit = work / "edit.d88";
        // The edited image becomes the input of the next put, which writes newPath again. Without
        // the rename, the new image and the image being read would be one file, and the cutter
        // refuses that.
        fs::rename(newPath, edit);
        ASSERT_EQ(putFiles(edit).status, 0);
        // Only the runs were given their old bytes back, so equality here means that neither put
        // touched a byte elsewhere in the image.
        EXPECT_EQ(newImage(), image());
    }
}

// On an interleaved disk each track's records lie in another order than
// their numbers: the files still go where the cut reads them.
TEST_F(WriteImage, AnInterleavedDiskTakesItsFilesWhereTheCutReadsThem) {
    Disk disk = softwareDisk('A');
    for (auto& track : disk.tracks) {
        std::vector<Sector>& s = track.second.sectors;
        std::vector<Sector> interleaved;
        // Even places first, then the odd ones: five sectors at 0 1 2 3 4 end up as 0 2 4 1 3.
        // Whole Sector records are moved, so each keeps its own number and data.
        for (std::size_t i = 0; i < s.size(); i += 2) interleaved.push_back(s[i]);
        for (std::size_t i = 1; i < s.size(); i += 2) interleaved.push_back(s[i]);
        s = interleaved;
    }
    writeImage(build({disk}));
    const Files original = cutOf(imagePath);
    writeFiles(original);
    ASSERT_EQ(putFiles().status, 0);
    // Putting back the unchanged files first shows that reading and writing agree on the order.
    // The random files after it show that the data really is replaced.
    EXPECT_EQ(newImage(), image());
    const Files edited = randomFiles(7);
    writeFiles(edited);
    ASSERT_EQ(putFiles().status, 0);
    EXPECT_EQ(cutOf(newPath), edited);
}

TEST_F(WriteImage, EveryDiskLetteredATakesTheFilesAndThatIsSaid) {
    writeImage(build({softwareDisk('A', '1'), softwareDisk('B'), softwareDisk('A', '2')}));
    const Files edited = randomFiles(11);
    writeFiles(edited);
    const RunResult r = putFiles();
    EXPECT_EQ(r.status, 0) << r.err;
    // The recognition lines follow the order of the disks in the image, and the note on the two
    // disks comes after all of them.
    EXPECT_EQ(r.err, recognised('A') + recognised('B') + recognised('A') +
                         "cutter: the files go into each of the 2 disks lettered A\n");
    EXPECT_EQ(r.out, puttingLines(2));
    // Each disk A on its own: the image cut down to it gives the files.
    const std::string whole = newImage();
    // A D88 file with several disks is the disks' images one after another, and these three are of
    // equal size. Disk B fills the middle third, so the two disks A start at 0 and at twice
    // diskSize, and each slice is a whole image by itself.
    const std::size_t diskSize = build({softwareDisk('A')}).size();
    for (const std::size_t start : {std::size_t{0}, 2 * diskSize}) {
        const std::string one = work / "one.d88";
        imagebuilder::writeFile(one, toBytes(whole.substr(start, diskSize)));
        EXPECT_EQ(cutOf(one), edited) << "the disk at " << start;
    }
}

TEST_F(WriteImage, AShorterFileIsWarnedOfAndTheRestOfItsRunIsZero) {
    writeImage(build({softwareDisk('A')}));
    Files files = cutOf(imagePath);
    files["MUS03"] = std::string(1000, 'm');
    // An empty file is put like any other short one: its run becomes 4096 zero bytes, with a
    // warning and status 0.
    files["DATA"] = "";
    writeFiles(files);
    const RunResult r = putFiles();
    EXPECT_EQ(r.status, 0) << r.err;
    // The warnings come in the order of the runs, DATA before MUS03.
    EXPECT_EQ(r.err, recognised('A') +
                         "warning: DATA: 0 bytes, shorter than its run of 4096; the rest of the "
                         "run is zero\n"
                         "warning: MUS03: 1000 bytes, shorter than its run of 2816; the rest of "
                         "the run is zero\n");
    // A cut gives a run at its full length, not at the length of the file that was put. MUS03
    // therefore comes back as 1000 bytes of 'm' and 1816 zeros, 2816 in all.
    Files expected = files;
    expected["MUS03"] = std::string(1000, 'm') + std::string(2816 - 1000, '\0');
    expected["DATA"] = std::string(4096, '\0');
    EXPECT_EQ(cutOf(newPath), expected);
}

// A run cut short after the file's end still takes the file whole; the
// sectors the cut does not reach are left as they are.
TEST_F(WriteImage, ARunShortAfterTheFilesEndTakesTheFile) {
    Disk disk = softwareDisk('A');
    disk.tracks[91].sectors.erase(disk.tracks[91].sectors.begin() + 5);  // MUS08's R 6
    writeImage(build({disk}));
    // Cut from the disk that already lacks the sector, so the other thirteen files go back with
    // the bytes they had there.
    Files files = cutOf(imagePath);
    // 512 bytes fill two sectors of 256, so the file ends before the gap that the missing sector
    // leaves in the run.
    files["MUS08"] = std::string(512, 'e');
    writeFiles(files);
    const RunResult r = putFiles();
    EXPECT_EQ(r.status, 0) << r.err;
    Files expected = files;
    // The cut is still expected at the run's full 2048 bytes: the 512 that were put and 1536
    // zeros.
    expected["MUS08"] = std::string(512, 'e') + std::string(2048 - 512, '\0');
    EXPECT_EQ(cutOf(newPath), expected);
}

// ------------------------------------------------------------ refusals

struct Refusal {
    std::string what;
    // A function and not a Disk, so the disk is built when its test runs and not while the table
    // is set up at program start.
    std::function<Disk()> disk;
    // Gets the folder as well as the map, because some problems, such as a folder standing where a
    // file should be, cannot be told in a map of contents.
    std::function<void(Files&, const fs::path& folder)> change;
    // "PUT/" stands for the put folder, whose path is known only once the test runs. It also marks
    // a problem with a file itself, and such a message is expected before the recognition line.
    std::string message;  // after the recognition line
};

Disk diskA() {
    return softwareDisk('A');
}

// Must stay below kFolderAsFile, which it reads while being built: constants in one source file
// are initialised from top to bottom. The first case adds one byte to the 512 of MUS07, hence the
// 513 in its message.
const std::vector<Refusal> kRefusals = {
    {"a file longer than its run", diskA, [](Files& f, const fs::path&) { f["MUS07"] += "!"; },
     "cutter: cannot put PUT/MUS07: it is 513 bytes long, its run only 512\n"},
    {"a file missing", diskA, [](Files& f, const fs::path&) { f.erase("DATA"); },
     "cutter: cannot put PUT/DATA: No such file or directory\n"},
    {"a file that is a folder", diskA,
     [](Files& f, const fs::path& folder) {
         // Taken out of the map so that writeFiles, which runs after this, does not try to write a
         // file where the folder now stands.
         f.erase("MUS11");
         fs::create_directory(folder / "MUS11");
     },
     "cutter: cannot put PUT/MUS11: " + kFolderAsFile + "\n"},
    {"a run the disk lacks",
     [] {
         Disk d = diskA();
         // Tracks are numbered 2 * C + H, so track 150 is C 75 H 0, and PROG's run begins there at
         // R 1.
         d.tracks.erase(150);
         return d;
     },
     [](Files&, const fs::path&) {},
     "cutter: cannot put PROG into disk 0: track 150 C 75 H 0 R 1 N 1 is missing or short\n"},
    // Its cut would find nothing: no file, not an empty one.
    {"an empty file whose run the disk lacks",
     [] {
         Disk d = diskA();
         d.tracks.erase(150);
         return d;
     },
     [](Files& f, const fs::path&) { f["PROG"].clear(); },
     "cutter: cannot put PROG into disk 0: track 150 C 75 H 0 R 1 N 1 is missing or short\n"},
    {"a run held short where the file reaches",
     [] {
         Disk d = diskA();
         // N 1 means a sector of 256 bytes, so one cut down to 100 is there but too short. PROG is
         // put at its full length and needs all of it.
         d.tracks[151].sectors[2].data.resize(100);  // PROG's R 3 of track 151
         return d;
     },
     [](Files&, const fs::path&) {},
     "cutter: cannot put PROG into disk 0: track 151 C 75 H 1 R 3 N 1 is missing or short\n"},
};

class PutRefusal : public WriteImage, public ::testing::WithParamInterface<Refusal> {};

// A refusal names the file and why, writes nothing, and leaves an earlier
// NEW as it was; none is created where there was none.
TEST_P(PutRefusal, WritesNothing) {
    const Refusal& c = GetParam();
    writeImage(build({softwareDisk('A')}));
    // The files are cut from a sound disk, so all fourteen exist at full length. Only then is the
    // image replaced by the case's own disk, which leaves that case's problem as the sole reason
    // to refuse.
    Files files = cutOf(imagePath);
    writeImage(build({c.disk()}));
    c.change(files, put.path());
    writeFiles(files);
    std::string message = c.message;
    const std::string folder = put.path().string();
    const std::size_t at = message.find("PUT/");
    // Replaces the four characters of "PUT/" with the real folder and the system's separator.
    if (at != std::string::npos) message.replace(at, 4, folder + kSeparator);
    // The turn without an earlier NEW has to come first: once "earlier" is written, newPath exists
    // for the rest of the test.
    for (const bool earlier : {false, true}) {
        if (earlier) imagebuilder::writeFile(newPath, toBytes("earlier"));
        const RunResult r = putFiles();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // A file's problem is found before the disks are read, a run's after.
        const std::string said =
            at != std::string::npos ? message + recognised('A') : recognised('A') + message;
        EXPECT_EQ(r.err, said + notWritten(newPath));
        if (earlier) {
            EXPECT_EQ(newImage(), "earlier");
        } else {
            EXPECT_FALSE(fs::exists(newPath));
        }
        // The image alone, or the image and the earlier NEW. A temporary file left behind by the
        // refused run would raise the count.
        EXPECT_EQ(testsupport::filesIn(work.path()).size(), earlier ? 2u : 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, PutRefusal, ::testing::ValuesIn(kRefusals),
                         testsupport::NameByWhat());

// One missing file and three broken runs in a single put: the cutter goes on after the first
// problem and reports them all before it refuses.
TEST_F(WriteImage, EveryProblemIsSaidBeforeAllOrNothing) {
    Disk disk = softwareDisk('A');
    disk.tracks.erase(21);  // MUS00 to MUS02
    writeImage(build({disk}));
    Files files = randomFiles(3);
    files.erase("PROG");
    writeFiles(files);
    const RunResult r = putFiles();
    EXPECT_EQ(r.status, 1);
    // The runs lie one behind another in sectors of 256 bytes. MUS00 starts at R 5 and takes 2304
    // / 256 = 9 sectors, so MUS01 starts at R 14; that one takes 7, so MUS02 starts at R 21. Each
    // message names the first sector its run lacks.
    const std::string lacks = " into disk 0: track 21 C 10 H 1 R ";
    EXPECT_EQ(r.err, "cutter: cannot put " + put.path().string() + kSeparator +
                         "PROG: No such file or directory\n" + recognised('A') +
                         "cutter: cannot put MUS00" + lacks + "5 N 1 is missing or short\n" +
                         "cutter: cannot put MUS01" + lacks + "14 N 1 is missing or short\n" +
                         "cutter: cannot put MUS02" + lacks + "21 N 1 is missing or short\n" +
                         notWritten(newPath));
    EXPECT_FALSE(fs::exists(newPath));
}

TEST_F(WriteImage, AnImageWithoutDiskAIsRefused) {
    writeImage(build({softwareDisk('B')}));
    // The files are all present and of the right lengths, so the lack of a disk A is the only
    // thing to refuse.
    writeFiles(randomFiles(5));
    const RunResult r = putFiles();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, recognised('B') + "cutter: cannot put the files: no disk A in " + imagePath +
                         "\n" + notWritten(newPath));
    EXPECT_FALSE(fs::exists(newPath));
}

// ------------------------------------------------------------ --to-d88

TEST_F(WriteImage, ToD88OfAD88IsTheFileByteForByte) {
    // More than one software disk: a second disk of another kind and extra bytes after the last
    // one must come through as well.
    writeImage(withTail(build({softwareDisk('A'), smallDisk(0x100)}), 300, 0x5A));
    const RunResult r = run({"--to-d88", newPath, imagePath});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Unlike --put, --to-d88 prints no recognition line, even with a disk A in the image.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(newImage(), image());
}

// A container format and how to build a sample of it. The bytes are made when the test runs, not
// when the table is set up.
struct ContainerCase {
    std::string what;
    std::function<Bytes()> container;
};

// Goes with disks whose track 0 is single density, in the raw and DCP cases; k26x256 goes with
// uniformSoftwareDisk, in the FDI and DIM cases. A geometry and its disk have to be changed
// together.
const Geometry kHdb = {77, 26, 1, true};
const Geometry k26x256 = {77, 26, 1, false};

// Marks the sectors of track 0 as single density, 0x40 in a D88 sector header. The disk is taken
// by value, so the caller's own is left alone.
Disk singleDensityTrack0(Disk d) {
    for (Sector& s : d.tracks[0].sectors) s.density = 0x40;
    return d;
}

const std::vector<ContainerCase> kContainers = {
    {"raw", [] { return buildRaw(singleDensityTrack0(softwareDisk('A')), kHdb); }},
    {"FDI", [] { return buildFdi(uniformSoftwareDisk('A'), k26x256); }},
    {"NFD r0", [] { return buildNfdR0(softwareDisk('A')); }},
    {"NFD r1", [] { return buildNfdR1(softwareDisk('A')); }},
    {"FDD",
     [] {
         return buildFdd(softwareDisk('A'), {true, true});
     }},
    {"DCP", [] { return buildDcp(singleDensityTrack0(softwareDisk('A')), 0x11, kHdb); }},
    {"DIM", [] { return buildDim(uniformSoftwareDisk('A'), 17, k26x256); }},
    {"DIP", [] { return buildDip(softwareDisk('A')); }},
    {"IMD", [] { return buildImd(singleDensityTrack0(softwareDisk('A'))); }},
    {"TD0",
     [] {
         return buildTd0(singleDensityTrack0(softwareDisk('A')), {true, "", 2, 21});
     }},
    // A sector read with a data CRC error keeps its status in the D88.
    {"TD0 with a CRC error",
     [] {
         Disk d = singleDensityTrack0(softwareDisk('A'));
         d.tracks[40].sectors[3].status = 0xB0;
         return buildTd0(d, {false, "", 0, 21});
     }},
    {"IMD with a data error",
     [] {
         Disk d = singleDensityTrack0(softwareDisk('A'));
         d.tracks[40].sectors[3].status = 0xB0;
         // Set on another track than the data error, so the two marks appear in separate lines of
         // the listing.
         d.tracks[41].sectors[0].deleted = 0x10;
         return buildImd(d);
     }},
    // Bit cells, a data CRC error among them: the D88 keeps its status.
    {"HFE",
     [] {
         Disk d = singleDensityTrack0(softwareDisk('A'));
         d.tracks[13].sectors[2].status = d88::kStatusDataCrcError;
         return buildHfe(d);
     }},
    {"HxC MFM", [] { return buildHxcMfm(singleDensityTrack0(softwareDisk('A'))); }},
};

// The lines of d88info -t that list each track's records.
std::vector<std::string> trackLines(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The newline in the pattern ties the match to the start of a line. Stepping past it makes the
    // stored text begin at the indent and keeps the next search from finding the same line again.
    // If the last line has no newline, the length passed to substr is too large and is clipped to
    // the end of the report.
    while ((at = report.find("\n  track ", at)) != std::string::npos) {
        ++at;
        lines.push_back(report.substr(at, report.find('\n', at) - at));
    }
    return lines;
}

class Container : public WriteImage, public ::testing::WithParamInterface<ContainerCase> {};

// The D88 of a container is read as the container is: every track lists
// the same records and every sector reads the same, which the cut and the
// listing of d88info show; putting back what was cut gives that D88.
TEST_P(Container, ToD88ReadsAsTheContainerAndPutGivesIt) {
    // Every format gets the same file name, so the name does not tell the programs which container
    // they are reading.
    const std::string container = work / "disk.img";
    imagebuilder::writeFile(container, GetParam().container());
    const std::string converted = work / "converted.d88";
    const RunResult r = run({"--to-d88", converted, container});
    ASSERT_EQ(r.status, 0) << r.err;
    const Files cut = cutOf(container);
    EXPECT_EQ(cutOf(converted), cut);
    const RunResult listed = testsupport::runProgram(testsupport::d88infoProgram(),
                                                     {"d88info", "-t", converted}, work.path());
    const RunResult original = testsupport::runProgram(testsupport::d88infoProgram(),
                                                       {"d88info", "-t", container}, work.path());
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not both lists.
    EXPECT_TRUE(trackLines(listed.out) == trackLines(original.out))
        << "d88info -t lists other records in the D88";
    // Two empty lists would also be equal, so the count is checked too: 77 cylinders with two
    // heads make 154 tracks.
    EXPECT_EQ(trackLines(listed.out).size(), 154u);

    // The put needs all fourteen files, so a case whose cut gives fewer ends here.
    if (cut.size() == kRuns.size()) {
        writeFiles(cut);
        ASSERT_EQ(putFiles(container).status, 0);
        // The put reads the container and not the converted image, so its own conversion must give
        // the same bytes as --to-d88 did.
        EXPECT_EQ(newImage(), testsupport::readFile(converted));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryContainer, Container, ::testing::ValuesIn(kContainers),
                         testsupport::NameByWhat());

// The sector of a bit-cell image whose data CRC is wrong keeps its status
// in the D88.
TEST_F(WriteImage, ToD88OfAnHfeKeepsADataCrcErrorsStatus) {
    Disk d = singleDensityTrack0(softwareDisk('A'));
    d.tracks[13].sectors[2].status = d88::kStatusDataCrcError;
    // The HFE bytes are stored under a name ending in .d88, so the cutter has to go by the
    // content.
    writeImage(buildHfe(d));
    ASSERT_EQ(run({"--to-d88", newPath, imagePath}).status, 0);
    const RunResult listed = testsupport::runProgram(testsupport::d88infoProgram(),
                                                     {"d88info", "-t", newPath}, work.path());
    // The entry reads C/H/R/N: track 13 is C 6 H 1, and the sector at index 2 is R 3. The
    // Container test only holds two listings against each other and would miss a status lost from
    // both; this one asks for the text itself.
    EXPECT_NE(listed.out.find(" 6/1/3/1[status: data CRC error] "), std::string::npos)
        << listed.out;
}

TEST_F(WriteImage, ToD88RefusesAFileThatHoldsNoDisk) {
    // The 2000 bytes of text are longer than the 688-byte header of a D88 disk, so that case
    // cannot be refused for its length alone.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"short", "not a disk"},
        {"text", std::string(2000, 'x')},
    };
    for (const auto& c : cases) {
        imagebuilder::writeFile(imagePath, toBytes(c.second));
        const RunResult r = run({"--to-d88", newPath, imagePath});
        EXPECT_EQ(r.status, 1) << c.first;
        EXPECT_EQ(r.err, "cutter: no disk found in " + imagePath + "\n" + notWritten(newPath))
            << c.first;
        EXPECT_FALSE(fs::exists(newPath)) << c.first;
    }
}

// ------------------------------------------------------------ NEW itself

// Links at NEW are tested where the system makes them for anyone.
TEST_F(WriteImage, NewIsNeverTheImageNorThroughALink) {
    writeImage(build({softwareDisk('A')}));
    writeFiles(randomFiles(2));
    const std::string before = image();
    std::vector<std::string> targets = {imagePath};
#ifndef _WIN32
    const std::string link = work / "link.d88";
    // A second name for the image being read: comparing the two paths as text would not show that
    // they are the same file.
    fs::create_symlink(imagePath, link);
    targets.push_back(link);
#endif
    for (const std::string& target : targets) {
        for (const bool put : {false, true}) {
            // The loop's flag hides the fixture's folder of the same name, which is why the folder
            // is written this->put.
            const RunResult r =
                put ? run({"--put", target, "-C", this->put.path().string(), imagePath})
                    : run({"--to-d88", target, imagePath});
            EXPECT_EQ(r.status, 1) << target;
            // Searched for, not compared whole, so that other lines a --put run prints before it
            // do not matter.
            EXPECT_NE(r.err.find("cutter: cannot write " + target +
                                 ": it is the image being read\n" + notWritten(target)),
                      std::string::npos)
                << r.err;
        }
    }
    EXPECT_EQ(image(), before);
#ifndef _WIN32
    // The link must still be a link: refusing has to leave the name itself alone, not just the
    // image behind it.
    EXPECT_TRUE(fs::is_symlink(link));
#endif
}

#ifndef _WIN32
// Whatever the link points to, a file or a folder, the link is what is
// replaced.
TEST_F(WriteImage, ALinkAtNewIsReplacedNotFollowed) {
    writeImage(build({softwareDisk('A')}));
    const std::string other = work / "other";
    imagebuilder::writeFile(other, toBytes("other"));
    const std::string folder = work / "folder";
    fs::create_directory(folder);
    for (const std::string& target : {other, folder}) {
        // create_symlink fails if the name is taken. The first turn finds nothing to remove, which
        // is no error; the second removes the plain file that the first run put in place of its
        // link.
        fs::remove(newPath);
        fs::create_symlink(target, newPath);
        ASSERT_EQ(run({"--to-d88", newPath, imagePath}).status, 0) << target;
        EXPECT_FALSE(fs::is_symlink(newPath));
        EXPECT_EQ(newImage(), image());
    }
    // Had the link been followed, the new image would have overwritten this file or landed inside
    // the folder.
    EXPECT_EQ(testsupport::readFile(other), "other");
    EXPECT_TRUE(fs::is_empty(folder));
}
#endif

TEST_F(WriteImage, NewInAnotherFolderIsWrittenThere) {
    writeImage(build({softwareDisk('A')}));
    fs::create_directory(work.path() / "out");
    // Both names are relative and are resolved in work, where run starts the program.
    const RunResult r = run({"--to-d88", "out/new.d88", "image.d88"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(work.path() / "out" / "new.d88"), image());
    EXPECT_EQ(testsupport::filesIn(work.path() / "out").size(), 1u);  // no temporary file left
}

// ------------------------------------------------------------ the command line

TEST_F(WriteImage, AWrongCommandLineForThemIsStatus2) {
    // A good image is in place, so the command line is the only thing wrong in each case.
    writeImage(build({softwareDisk('A')}));
    const std::string usage =
        "Usage: cutter --to-d88 NEW IMAGE\n  or:  cutter --put NEW [-C DIR] IMAGE\n"
        "Try 'cutter --help' for more information.\n";
    // The arguments of each case and the message expected before the usage text. The first three
    // have the wrong number of names, for which the usage is shown without a message.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--to-d88", "new.d88"}, ""},
        {{"--put", "new.d88"}, ""},
        {{"--to-d88", "new.d88", "image.d88", "image.d88"}, ""},
        {{"--to-d88"}, "cutter: option '--to-d88' needs the new image's name\n"},
        {{"--put="}, "cutter: option '--put=' has an empty value\n"},
        {{"--put", "a.d88", "--to-d88", "b.d88", "image.d88"},
         "cutter: give --to-d88 or --put once\n"},
        {{"--to-d88", "a.d88", "-C", ".", "image.d88"}, "cutter: --to-d88 takes no folder\n"},
        {{"--put", "a.d88", "--bogus", "image.d88"}, "cutter: unknown option '--bogus'\n"},
        {{"--put", "a.d88", "--strict", "image.d88"},
         "cutter: --disk and --strict are for cutting, not for --to-d88 or --put\n"},
        {{"--to-d88", "a.d88", "--disk=0", "image.d88"},
         "cutter: --disk and --strict are for cutting, not for --to-d88 or --put\n"},
        {{"--put", "a.d88", "--messages=latin1", "image.d88"},
         "cutter: --messages takes sjis or utf-8, not 'latin1'\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.first);
        EXPECT_EQ(r.status, 2) << c.first[0];
        EXPECT_EQ(r.err, c.second + usage) << c.first[0];
        // Only image.d88 may be there: the names given for the new image are relative, so a file
        // made by mistake would appear in this folder.
        EXPECT_EQ(testsupport::filesIn(work.path()).size(), 1u);
    }
}

TEST_F(WriteImage, TheHelpShowsBoth) {
    // Asking for help is no error: the text is looked for on standard output and the status is 0,
    // whereas a wrong command line prints its usage on standard error.
    const RunResult r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--to-d88=NEW"), std::string::npos);
    EXPECT_NE(r.out.find("--put=NEW"), std::string::npos);
    EXPECT_NE(r.out.find("cutter --put new.d88 game.d88"), std::string::npos);
}

}  // namespace
