// Read errors: the reader built with a read that fails on demand tells a
// failed read apart from the end of the file, and a lookup during which a
// read fails yields only what arrived before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "d88_image.h"
#include "failing_stream_read.h"
#include "image_builder.h"
#include "test_support.h"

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

}  // namespace
