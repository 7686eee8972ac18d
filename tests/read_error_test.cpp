// Read errors: the reader built with a read that fails on demand tells a
// failed read apart from the end of the file, and a lookup during which a
// read fails yields only what arrived before it; the cutter's pass on that
// reader writes no file whose run a failed read broke, and stops there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cutter.h"
#include "d88_image.h"
#include "failing_stream_read.h"
#include "image_builder.h"
#include "test_support.h"
#include "write_image.h"

using namespace imagebuilder;
using testsupport::ScratchDir;

namespace {

// Disk A of the software: its tracks lie far enough apart that a lookup of
// track 150 after one of track 1 has to read the file again.
class ReadError : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(path, build({softwareDisk('A')}));
        ASSERT_TRUE(image.open(path.c_str()));
        ASSERT_TRUE(image.selectDisk(0));
        ASSERT_EQ(image.readSector(1, 0, 1, 1, 1, sector, 256), 256);
    }

    ScratchDir dir;
    std::string path = dir / "image.d88";
    D88Image image;
    unsigned char sector[256] = {};
};

TEST_F(ReadError, IsToldApartFromTheEndOfTheFileAndLastsUntilTheNextOpen) {
    EXPECT_EQ(image.readError(), 0);
    const long before = failingread::readsMade();
    failingread::failRead(EIO);
    EXPECT_EQ(image.readSector(150, 75, 0, 1, 1, sector, 256), 0);
    EXPECT_EQ(failingread::readsMade(), before + 1);  // the failed read was the lookup's
    EXPECT_EQ(image.readError(), EIO);

    // The next lookup reads again, and a later failure does not replace the first.
    EXPECT_EQ(image.readSector(150, 75, 0, 1, 1, sector, 256), 256);
    EXPECT_EQ(Bytes(sector, sector + 256), sectorBytes('A', 150, 1, 256));
    failingread::failRead(ENOSPC);
    EXPECT_EQ(image.readSector(91, 45, 1, 1, 1, sector, 256), 0);
    EXPECT_EQ(image.readError(), EIO);

    ASSERT_TRUE(image.open(path.c_str()));
    EXPECT_EQ(image.readError(), 0);
}

TEST_F(ReadError, EndsTheLookupWithWhatItHadCountedBefore) {
    // The failed read delivers track 150's first record and 100 bytes of
    // its data: nothing of them counts.
    failingread::failRead(EIO, 0, 16 + 100);
    EXPECT_EQ(image.readSector(150, 75, 0, 1, 1, sector, 256), 0);
    EXPECT_EQ(image.readError(), EIO);

    // A run from track 140 on is read in two windows; when the second read
    // fails, the run counts the whole sectors the first one held.
    image.setSectorRange(1, 26);
    const int total = 10 * 26 * 256;
    std::vector<unsigned char> run(total);
    failingread::failRead(EIO, 1);
    const int got = image.readSectors(140, 70, 0, 1, 1, run.data(), total);
    EXPECT_GT(got, 0);
    EXPECT_LT(got, total);
    EXPECT_EQ(got % 256, 0);
    std::vector<Span> spans;
    for (int t = 140; t < 150; ++t) spans.push_back({t, 1, 26});
    const Bytes expected = spanBytes('A', spans);
    EXPECT_TRUE(std::equal(run.begin(), run.begin() + got, expected.begin()));
}

TEST_F(ReadError, TheEndOfTheFileIsNoReadError) {
    Bytes bytes = build({softwareDisk('A')});
    bytes.resize(bytes.size() / 2);
    writeFile(path, bytes);
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(image.readSector(150, 75, 0, 1, 1, sector, 256), 0);
    EXPECT_EQ(image.readError(), 0);
}

TEST_F(ReadError, DuringTheScanFailsTheOpenWithItsErrno) {
    failingread::failRead(EIO);
    errno = 0;
    EXPECT_FALSE(image.open(path.c_str()));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_FALSE(image.selectDisk(0));
}

// Every read an open makes, the recognition of the container's and each of
// the disk scan's, fails the open with its errno when it fails.
TEST(ReadErrorOfTheOpen, AnyFailedReadFailsItWithItsErrno) {
    ScratchDir dir;
    const std::string path = dir / "image.d88";
    writeFile(path, build({softwareDisk('A'), softwareDisk('B')}));
    D88Image image;
    const long before = failingread::readsMade();
    ASSERT_TRUE(image.open(path.c_str()));
    const long reads = failingread::readsMade() - before;
    ASSERT_GE(reads, 2);
    for (long after = 0; after < reads; ++after) {
        failingread::failRead(EIO, after);
        errno = 0;
        EXPECT_FALSE(image.open(path.c_str())) << "read " << after;
        EXPECT_EQ(errno, EIO) << "read " << after;
        EXPECT_EQ(image.diskCount(), 0) << "read " << after;
    }
}

// In another container, a read of the container's own bytes that fails
// fails the open while it is recognised, and later ends the lookup that
// made it: whether it read a track's sector IDs (the first read of a
// refill) or their data (the second).
TEST_F(ReadError, OfAContainerIsToldAsOfAD88File) {
    writeFile(path, buildNfdR0(softwareDisk('A')));
    failingread::failRead(EIO);
    errno = 0;
    EXPECT_FALSE(image.open(path.c_str()));
    EXPECT_EQ(errno, EIO);
    for (const long after : {0, 1}) {
        ASSERT_TRUE(image.open(path.c_str()));
        ASSERT_TRUE(image.selectDisk(0));
        failingread::failRead(ENOSPC, after);
        EXPECT_EQ(image.readSector(150, 75, 0, 1, 1, sector, 256), 0) << after;
        EXPECT_EQ(image.readError(), ENOSPC) << after;
        EXPECT_EQ(image.readSector(150, 75, 0, 1, 1, sector, 256), 256) << after;
        EXPECT_EQ(Bytes(sector, sector + 256), sectorBytes('A', 150, 1, 256)) << after;
    }
}

// ------------------------------------------------- in the cutter's pass

namespace fs = std::filesystem;

// The pass runs in an empty folder of its own, which stays the current one
// until the end of the test, with its standard output and error caught.
class PassReadError : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(work.path());
    }
    void TearDown() override { fs::current_path(previous); }

    int run(const std::vector<Disk>& disks) {
        writeFile(image, build(disks));
        return caught([&] { return cutter::runCutter(image.c_str()); });
    }

    template <typename Call>
    int caught(Call call) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = call();
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return result;
    }

    void removeFiles() {
        for (const auto& entry : fs::directory_iterator(work.path())) fs::remove(entry.path());
    }

    ScratchDir input;
    ScratchDir work;
    fs::path image = input.path() / "image.d88";
    fs::path previous;
    std::string out;
    std::string err;
};

std::string cannotRead(const fs::path& image) {
    return "cutter: cannot read " + image.u8string() + ": " + std::strerror(EIO) + "\n";
}

// Disk A with a record of 65,535 bytes between R 25 and R 26 of track 150:
// PROG's run reaches R 26 only with a second read of the file.
Disk progInTwoWindows() {
    Disk d = softwareDisk('A');
    auto& sectors = d.tracks[150].sectors;
    sectors.insert(sectors.begin() + 25, sector(75, 0, 100, 1, 65535));
    return d;
}

TEST_F(PassReadError, InTheMiddleOfARunThatSpansTwoWindowsWritesNothingOfIt) {
    ASSERT_EQ(run({progInTwoWindows()}), 0);
    const std::string prog = testsupport::readFile(work.path() / "PROG");
    EXPECT_EQ(prog, testsupport::asString(
                        spanBytes('A', {{150, 1, 26}, {151, 1, 26}, {152, 1, 26}, {153, 1, 10}})));
    // The pass ended on the music tracks: cutting PROG again reads track
    // 150 afresh, then R 26 with a read of its own.
    removeFiles();
    long before = failingread::readsMade();
    ASSERT_TRUE(caught([] { return cutter::cutFile("PROG", 150, 75, 0, 1, 1, 0, 22528); }));
    ASSERT_GE(failingread::readsMade() - before, 2);
    ASSERT_TRUE(caught([] { return cutter::cutFile("MUS00", 21, 10, 1, 5, 1, 0, 2304); }));

    // The first read goes through, the one that fetches R 26 fails.
    removeFiles();
    before = failingread::readsMade();
    failingread::failRead(EIO, 1);
    EXPECT_FALSE(caught([] { return cutter::cutFile("PROG", 150, 75, 0, 1, 1, 0, 22528); }));
    EXPECT_EQ(failingread::readsMade() - before, 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(testsupport::filesIn(work.path()).size(), 0u);
}

// Whichever read of a pass over disks A, B and A fails, the pass stops
// there: what was said and cut before it stands, with its files whole, and
// nothing of a later cut or disk follows; the failure is said last.
TEST_F(PassReadError, EndsThePassOnAnImageOfSeveralDisks) {
    // The files of each disk A alone.
    ASSERT_EQ(run({softwareDisk('A')}), 0);
    const auto first = testsupport::filesIn(work.path());
    ASSERT_EQ(run({softwareDisk('A', '2')}), 0);
    const auto second = testsupport::filesIn(work.path());

    const std::vector<Disk> disks = {softwareDisk('A'), softwareDisk('B'), softwareDisk('A', '2')};
    long reads = failingread::readsMade();
    ASSERT_EQ(run(disks), 0);
    reads = failingread::readsMade() - reads;
    const std::string fullOut = out;
    // The recognition lines, in order; the warning that the second disk A
    // replaces the first's files goes with its line, before any read.
    std::vector<std::string> recognitions;
    for (std::size_t at = 0; at < err.size();) {
        const std::size_t end = err.find('\n', at) + 1;
        const std::string line = err.substr(at, end - at);
        if (line.rfind("warning: disk ", 0) == 0 && !recognitions.empty()) {
            recognitions.back() += line;
        } else {
            recognitions.push_back(line);
        }
        at = end;
    }
    ASSERT_EQ(recognitions.size(), 3u);
    // With n recognition lines said, how many progress lines must have come
    // before the last of them, and how many may come before the next.
    const int fewest[] = {0, 0, 14, 14};
    const int most[] = {0, 14, 14, 28};

    std::vector<std::string> names;
    for (std::size_t at = 0; at < fullOut.size();) {
        const std::size_t end = fullOut.find('\n', at);
        names.push_back(fullOut.substr(at + 12, end - at - 12));  // after "cutting ... "
        at = end + 1;
    }
    int midDiskA = 0;
    int afterDiskB = 0;
    for (long k = 0; k < reads; ++k) {
        removeFiles();
        failingread::failRead(EIO, k);
        const int status = run(disks);
        EXPECT_EQ(status, 1) << "read " << k;
        if (err.find("cutter: cannot read") == std::string::npos) continue;  // the scan: no image
        int said = 0;
        std::string expectedErr;
        while (said < 3 && err.compare(expectedErr.size(), recognitions[said].size(),
                                       recognitions[said]) == 0) {
            expectedErr += recognitions[said++];
        }
        EXPECT_EQ(err, expectedErr + cannotRead(image)) << "read " << k;
        ASSERT_EQ(fullOut.compare(0, out.size(), out), 0) << "read " << k << "\n" << out;
        const int cut = static_cast<int>(std::count(out.begin(), out.end(), '\n'));
        EXPECT_GE(cut, fewest[said]) << "read " << k;
        EXPECT_LE(cut, most[said]) << "read " << k;
        if (said == 1 && cut > 0 && cut < 14) ++midDiskA;
        if (said >= 2) ++afterDiskB;
        // Every file named is whole, from the last disk A that cut it.
        std::map<std::string, std::string> expected;
        for (int i = 0; i < std::min(cut, 14); ++i) {
            const std::string& name = names[static_cast<std::size_t>(i)];
            expected[name] = (cut > 14 + i ? second : first).at(name);
        }
        EXPECT_EQ(testsupport::filesIn(work.path()), expected) << "read " << k;
    }
    EXPECT_GT(midDiskA, 0);
    EXPECT_GT(afterDiskB, 0);
}

// Whichever read fails while --to-d88 or --put reads the image or a file
// to put, the new image is not written and whatever stood at its name
// stays; the failure is said, and then that the new image was not written.
TEST_F(PassReadError, LeavesTheNewImageUnwritten) {
    writeFile(image, build({softwareDisk('A'), softwareDisk('B')}));
    ASSERT_EQ(caught([&] { return cutter::runCutter(image.c_str()); }), 0);  // the files to put
    const std::string cannotOpen = "\x83\x74\x83\x40";  // the start of the Japanese message
    const fs::path newImage = "new.d88";                // a path, for the wide strings of Windows
    for (const bool put : {false, true}) {
        const auto write = [&] {
            return put ? cutter::runPut(newImage.c_str(), nullptr, image.c_str())
                       : cutter::runToD88(newImage.c_str(), image.c_str());
        };
        long reads = failingread::readsMade();
        ASSERT_EQ(caught(write), 0) << err;
        reads = failingread::readsMade() - reads;
        ASSERT_GT(reads, put ? 14 : 1);
        for (long k = 0; k < reads; ++k) {
            writeFile(work.path() / "new.d88", Bytes{'o', 'l', 'd'});
            failingread::failRead(EIO, k);
            EXPECT_EQ(caught(write), 1) << "read " << k;
            EXPECT_EQ(testsupport::readFile(work.path() / "new.d88"), "old") << "read " << k;
            const std::string notWritten = "cutter: new.d88 not written\n";
            ASSERT_GE(err.size(), notWritten.size()) << "read " << k;
            EXPECT_EQ(err.substr(err.size() - notWritten.size()), notWritten) << "read " << k;
            EXPECT_TRUE(err.find(std::strerror(EIO)) != std::string::npos ||
                        err.rfind(cannotOpen, 0) == 0)
                << "read " << k << ": " << err;
            EXPECT_EQ(testsupport::filesIn(work.path()).size(), 15u) << "no temporary file is left";
        }
    }
}

}  // namespace
