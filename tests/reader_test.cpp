// The image reader: the disk scan, disk selection, the track lookup,
// single sector reads and the listing of a track's sector IDs.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "d88_image.h"
#include "image_builder.h"
#include "samples.h"
#include "stream_read.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::ScratchDir;

namespace {

using testsupport::operator<<;

// The image bytes as a file of a scratch folder, opened on a reader.
struct OpenedImage {
    explicit OpenedImage(const Bytes& bytes) {
        writeFile(path, bytes);
        opened = image.open(path.c_str());
    }
    ScratchDir dir;
    std::string path = dir / "image.d88";
    D88Image image;
    bool opened = false;
};

// ---------------------------------------------------------------- scan

// A case makes its image when it runs, not when the program starts, which
// ctest does once for every test: so do the cases of every table here.
struct ScanCase {
    const char* what;
    std::function<Bytes()> bytes;
    int disks;
    bool more = false;  // whether a whole header follows the 64th disk
};

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, CountsTheDisksTheHeadersChainTo) {
    OpenedImage file(GetParam().bytes());
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.image.diskCount(), GetParam().disks);
    EXPECT_EQ(file.image.moreDisksAfterLast(), GetParam().more);
}

// An image of count small disks, one after another.
Bytes smallDisks(int count) {
    return build(std::vector<Disk>(count, smallDisk(kSmallDiskSize)));
}

INSTANTIATE_TEST_SUITE_P(
    Reader, Scan,
    ::testing::Values(
        ScanCase{"empty file", [] { return Bytes(); }, 0},
        ScanCase{"687 bytes", [] { return Bytes(687, 0); }, 0},
        ScanCase{"one bare header", [] { return build({Disk{}}); }, 1},
        ScanCase{"two disks and a short tail", [] { return withTail(smallDisks(2), 687); }, 2},
        ScanCase{"two disks, then a zero header repeats to 64",
                 [] { return withTail(smallDisks(2), 688); }, 64, true},
        ScanCase{"first size 0 repeats the first header", [] { return build({smallDisk(0)}); }, 64,
                 true},
        ScanCase{"64 disks", [] { return smallDisks(64); }, 64},
        ScanCase{"64 disks and a short tail", [] { return withTail(smallDisks(64), 687); }, 64},
        ScanCase{"65 disks", [] { return smallDisks(65); }, 64, true},
        ScanCase{"size 2^31 ends the scan after its disk",
                 [] {
                     return build({smallDisk(0x80000000u), smallDisk(kSmallDiskSize)});
                 },
                 1},
        ScanCase{"size 2^32 - 1 ends the scan after its disk",
                 [] {
                     return build({smallDisk(0xFFFFFFFFu), smallDisk(kSmallDiskSize)});
                 },
                 1},
        ScanCase{"size beyond the end of the file", [] { return build({smallDisk(0x100000)}); },
                 1}),
    testsupport::NameByWhat());

#if LONG_MAX > 0x7FFFFFFFL  // the test writes past 2 GiB with fseek
TEST(Reader, ScanStopsAtADiskThatEndsPast2GiB) {
    // A sparse file with headers at 0, at 2^31 - 256 and past 2^31: the
    // second disk ends past 2^31, so the third header is never looked at.
    ScratchDir dir;
    const std::string path = dir / "sparse.d88";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        Bytes header(0x2B0, 0);
        const auto putHeader = [&](long at, std::uint32_t size) {
            put32(header, 0x1C, size);
            ASSERT_EQ(std::fseek(f, at, SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), f), header.size());
        };
        putHeader(0, 0x7FFFFF00u);
        putHeader(0x7FFFFF00L, 0x200u);
        putHeader(0x80000100L, 0x2B0u);
        ASSERT_EQ(std::fclose(f), 0);
    }
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    EXPECT_EQ(image.diskCount(), 2);
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_FALSE(image.selectDisk(2));
}
#endif

TEST(Reader, DiskOffsetsFollowTheSizeFields) {
    // Disk 1 is found where disk 0's size says, even when that is not where
    // disk 0's data really ends: its header is then read from disk 0's data.
    Disk first = diskWithTrack(0, sequentialTrack('A', 0, 1, 4));
    first.size = 0x2B0 + 272;  // one sector short of the real length
    Bytes bytes = build({first});
    // Put a plausible header at 0x2B0 + 272: the name "SECOND".
    std::memcpy(bytes.data() + 0x2B0 + 272, "SECOND", 6);
    OpenedImage file(bytes);
    ASSERT_TRUE(file.opened);
    ASSERT_GE(file.image.diskCount(), 2);
    ASSERT_TRUE(file.image.selectDisk(1));
    EXPECT_STREQ(file.image.diskName(), "SECOND");
}

TEST(Reader, OpenFailsForAMissingFileAndForADirectory) {
    ScratchDir dir;
    D88Image image;
    EXPECT_FALSE(image.open((dir / "missing.d88").c_str()));
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_FALSE(image.open(dir.path().c_str()));
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_FALSE(image.selectDisk(0));
    EXPECT_TRUE(image.open());  // closing a closed reader is fine
}

TEST(Reader, OpenFailsForAnImageThatCannotBePositioned) {
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/fd to name a pipe by on Windows";
#else
    // A pipe holding a whole disk header: every lookup seeks, so the image
    // is refused as one that can't be opened, with the reason in errno.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const Bytes header = build({Disk{}});
    ASSERT_EQ(write(ends[1], header.data(), header.size()), static_cast<ssize_t>(header.size()));
    close(ends[1]);
    D88Image image;
    errno = 0;
    EXPECT_FALSE(image.open(("/dev/fd/" + std::to_string(ends[0])).c_str()));
    EXPECT_EQ(errno, ESPIPE);
    EXPECT_EQ(image.diskCount(), 0);
    close(ends[0]);
#endif
}

TEST(Reader, OpenRefusesWhatIsNoFileWithoutWaiting) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and /dev/null are POSIX";
#else
    // A FIFO with no writer would block an open for reading until one came:
    // it is refused at once. The alarm ends the test if it does not.
    ScratchDir dir;
    const std::string fifo = dir / "fifo.d88";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {{fifo, ESPIPE}, {"/dev/null", ESPIPE}, {dir.path().string(), EISDIR}};
    D88Image image;
    alarm(10);
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_FALSE(image.open(c.path.c_str())) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
        EXPECT_EQ(image.diskCount(), 0) << c.path;
    }
    alarm(0);
#endif
}

// The reader's one read tells a failed read by its own errno, and clears
// the stream's error flag, so that the next read is judged on its own: a
// short read at the end of the file is no failure.
TEST(Reader, StreamReadTellsAFailureByItsErrnoAndJudgesTheNextOnItsOwn) {
#ifdef _WIN32
    GTEST_SKIP() << "a pipe that can't block is POSIX";
#else
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    std::FILE* in = fdopen(ends[0], "rb");
    ASSERT_NE(in, nullptr);
    (void)std::setvbuf(in, nullptr, _IONBF, 0);
    unsigned char bytes[4] = {};
    int error = 0;
    EXPECT_EQ(d88::readStream(in, bytes, 4, error), 0u);  // nothing written yet
    EXPECT_EQ(error, EAGAIN);
    ASSERT_EQ(write(ends[1], "ab", 2), 2);
    ASSERT_EQ(close(ends[1]), 0);
    EXPECT_EQ(d88::readStream(in, bytes, 4, error), 2u);
    EXPECT_EQ(error, 0);
    (void)std::fclose(in);
#endif
}

// ---------------------------------------------------------- selection

TEST(Reader, SelectDiskLoadsNameAndMediaByte) {
    Disk noNul;
    noNul.name = "0123456789ABCDEFG";  // 17 bytes, no NUL among the first 16
    noNul.media = 0x20;
    Disk shortName;
    shortName.name = std::string("AB\0CD", 5);
    shortName.media = 0xFF;
    OpenedImage file(build({noNul, shortName}));
    ASSERT_TRUE(file.opened);

    EXPECT_EQ(file.image.mediaType(), -1);
    ASSERT_TRUE(file.image.selectDisk(0));
    EXPECT_EQ(std::string(file.image.diskName(), 17), std::string("0123456789ABCDEF\0", 17));
    EXPECT_EQ(file.image.mediaType(), 0x20);

    ASSERT_TRUE(file.image.selectDisk(1));
    // Nothing of the longer name before it, nor what follows the NUL.
    EXPECT_EQ(std::string(file.image.diskName(), 17), std::string("AB") + std::string(15, '\0'));
    EXPECT_EQ(file.image.mediaType(), 0xFF);
}

TEST(Reader, RefusedSelectionClearsTheSelectedDisk) {
    Disk d = diskWithTrack(1, sequentialTrack('A', 1));
    d.name = "NAME";
    d.media = 0x10;
    OpenedImage file(build({d}));
    unsigned char buffer[256];
    for (int index : {1, -1, 64}) {
        ASSERT_TRUE(file.image.selectDisk(0));
        ASSERT_EQ(file.image.readSector(1, 0, 1, 1, 1, buffer, 256), 256);
        EXPECT_FALSE(file.image.selectDisk(index)) << index;
        EXPECT_EQ(file.image.mediaType(), -1);
        EXPECT_STREQ(file.image.diskName(), "");
        EXPECT_EQ(file.image.readSector(1, 0, 1, 1, 1, buffer, 256), 0) << index;
    }
}

TEST(Reader, NothingIsReadBeforeASelection) {
    // A new reader's track table is all zero, so every lookup fails.
    OpenedImage file(build({diskWithTrack(0, sequentialTrack('A', 0))}));
    unsigned char buffer[256];
    EXPECT_EQ(file.image.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(file.image.listSectorIds(0, buffer, 256), 0);
}

TEST(Reader, ClosingKeepsTheNameButNotTheMediaByte) {
    Disk d = diskWithTrack(0, sequentialTrack('A', 0));
    d.name = "KEPT";
    d.media = 0x20;
    OpenedImage file(build({d}));
    ASSERT_TRUE(file.image.selectDisk(0));
    ASSERT_TRUE(file.image.open());
    EXPECT_STREQ(file.image.diskName(), "KEPT");
    EXPECT_EQ(file.image.mediaType(), -1);
    EXPECT_EQ(file.image.diskCount(), 0);
    EXPECT_FALSE(file.image.selectDisk(0));
    unsigned char buffer[256];
    EXPECT_EQ(file.image.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(file.image.listSectorIds(0, buffer, 256), 0);
}

TEST(Reader, OpeningAPathForgetsTheEarlierImageAndSelection) {
    // Whether or not the first image was closed in between, nothing of the
    // second is read before one of its disks is selected, although the first
    // image's track table would find the second's track 0 at the same place.
    Disk d = diskWithTrack(0, sequentialTrack('A', 0));
    d.name = "FIRST";
    d.media = 0x20;
    ScratchDir other;
    writeFile(other / "b.d88", build({diskWithTrack(0, sequentialTrack('B', 0))}));
    for (const bool closeFirst : {false, true}) {
        OpenedImage file(build({d, d}));
        ASSERT_TRUE(file.image.selectDisk(0));
        if (closeFirst) {
            ASSERT_TRUE(file.image.open());
        }
        ASSERT_TRUE(file.image.open((other / "b.d88").c_str()));
        EXPECT_EQ(file.image.diskCount(), 1);
        EXPECT_STREQ(file.image.diskName(), "") << closeFirst;
        EXPECT_EQ(file.image.mediaType(), -1) << closeFirst;
        unsigned char buffer[256];
        EXPECT_EQ(file.image.readSector(0, 0, 0, 1, 1, buffer, 256), 0) << closeFirst;
        EXPECT_EQ(file.image.listSectorIds(0, buffer, 256), 0) << closeFirst;
        ASSERT_TRUE(file.image.selectDisk(0));
        ASSERT_EQ(file.image.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
        EXPECT_EQ(Bytes(buffer, buffer + 256), sectorBytes('B', 0, 1, 256));
    }
}

// ------------------------------------------------------- track lookup

struct LookupCase {
    const char* what;
    std::function<Disk()> disk;
    int track;
    bool found;
};

class TrackLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(TrackLookup, DecidesWhetherATrackCanBeRead) {
    const LookupCase& tc = GetParam();
    OpenedImage file(build({tc.disk()}));
    ASSERT_TRUE(file.image.selectDisk(0));
    unsigned char buffer[256];
    const int expected = tc.found ? 256 : 0;
    const int c = tc.track / 2;
    const int h = tc.track % 2;
    EXPECT_EQ(file.image.readSector(tc.track, c, h, 1, 1, buffer, 256), expected) << tc.what;
    EXPECT_EQ(file.image.listSectorIds(tc.track, buffer, 256), tc.found ? 26 * 4 : 0) << tc.what;
}

Disk withSize(Disk d, std::uint32_t size) {
    d.size = size;
    return d;
}

Disk withOffset(Disk d, int track, std::uint32_t offset) {
    d.trackOffsets[track] = offset;
    return d;
}

constexpr std::uint32_t kTrack1Offset = 0x2B0 + 26 * 272;

INSTANTIATE_TEST_SUITE_P(
    Reader, TrackLookup,
    ::testing::Values(
        LookupCase{"present track", twoTrackDisk, 1, true},
        LookupCase{"absent track", twoTrackDisk, 2, false},
        LookupCase{"index -1", twoTrackDisk, -1, false},
        LookupCase{"index 164", twoTrackDisk, 164, false},
        // Accepted, but the disk ends where its first record would start.
        LookupCase{"offset equal to the disk size holds no record",
                   [] { return withSize(twoTrackDisk(), kTrack1Offset); }, 1, false},
        LookupCase{"offset one past the disk size",
                   [] { return withSize(twoTrackDisk(), kTrack1Offset - 1); }, 1, false},
        LookupCase{"offset 0 marks an absent track",
                   [] { return withOffset(twoTrackDisk(), 1, 0); }, 1, false},
        LookupCase{"offset 2^31 - 1 lies past the end of the file",
                   [] { return withSize(withOffset(twoTrackDisk(), 1, 0x7FFFFFFFu), 0x7FFFFFFFu); },
                   1, false},
        LookupCase{"offset 2^32 - 1 is no way back into the disk",
                   [] { return withSize(withOffset(twoTrackDisk(), 1, 0xFFFFFFFFu), 0xFFFFFFFFu); },
                   1, false}),
    testsupport::NameByWhat());

TEST(Reader, TrackOffsetsBeyondTwoGigabytesNeverReachBackIntoTheFile) {
    // Disk 1's table points 688 bytes back (2^32 - 688), at a record made to
    // match inside disk 0. Read as a signed offset it would be found.
    OpenedImage file(trackOffsetBackIntoTheDiskBefore());
    ASSERT_EQ(file.image.diskCount(), 2);
    ASSERT_TRUE(file.image.selectDisk(1));
    unsigned char buffer[16] = {};
    EXPECT_EQ(file.image.readSector(0, 0, 0, 1, 1, buffer, 16), 0);
    EXPECT_EQ(file.image.listSectorIds(0, buffer, 16), 0);
}

TEST(Reader, TrackOffsetAndDiskOffsetThatReach2GiBAreRefused) {
    // Disk 1 starts after disk 0; its size and track offset are each below
    // 2^31 but their sum with the disk's own offset is not.
    Disk first = diskWithTrack(0, sequentialTrack('A', 0));
    Disk second;
    second.size = 0x7FFFFFFFu;
    second.trackOffsets[0] = 0x7FFFFFFFu;
    OpenedImage file(build({first, second}));
    ASSERT_EQ(file.image.diskCount(), 2);
    ASSERT_TRUE(file.image.selectDisk(1));
    unsigned char buffer[16];
    EXPECT_EQ(file.image.readSector(0, 0, 0, 1, 1, buffer, 16), 0);
}

// -------------------------------------------------------- readSector

struct SectorCase {
    const char* what;
    std::function<Track()> track;
    int c, h, r, n;
    int max;
    int expected;
};

class ReadSector : public ::testing::TestWithParam<SectorCase> {};

Track track(std::vector<Sector> sectors) {
    return Track{std::move(sectors)};
}

// 26 sectors of 256 bytes on track 0 or on track 4 (C 2 H 0).
Track track0() {
    return sequentialTrack('A', 0);
}
Track track4() {
    return sequentialTrack('A', 4);
}

TEST_P(ReadSector, YieldsTheBytesCopied) {
    const SectorCase& tc = GetParam();
    OpenedImage file(build({diskWithTrack(4, tc.track())}));
    ASSERT_TRUE(file.image.selectDisk(0));
    std::vector<unsigned char> buffer(2048, 0xAA);
    EXPECT_EQ(file.image.readSector(4, tc.c, tc.h, tc.r, tc.n, buffer.data(), tc.max), tc.expected);
    // Nothing past what was counted is touched.
    for (std::size_t i = static_cast<std::size_t>(tc.expected); i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xAA) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReadSector,
    ::testing::Values(
        SectorCase{"match", track4, 2, 0, 7, 1, 256, 256},
        SectorCase{"max smaller than the sector", track4, 2, 0, 7, 1, 100, 100},
        SectorCase{"max larger than the sector", track4, 2, 0, 7, 1, 2048, 256},
        SectorCase{"max 0", track4, 2, 0, 7, 1, 0, 0},
        SectorCase{"max negative", track4, 2, 0, 7, 1, -5, 0},
        SectorCase{"R 27 of 26", track4, 2, 0, 27, 1, 256, 0},
        SectorCase{"wrong C", track4, 3, 0, 7, 1, 256, 0},
        SectorCase{"wrong H", track4, 2, 1, 7, 1, 256, 0},
        SectorCase{"wrong N", track4, 2, 0, 7, 2, 256, 0},
        SectorCase{"C 258 is no byte", track4, 258, 0, 7, 1, 256, 0},
        SectorCase{"R -249 is no byte", track4, 2, 0, -249, 1, 256, 0},
        SectorCase{"data length 0", [] { return track({sector(2, 0, 1, 1, 0)}); }, 2, 0, 1, 1, 256,
                   0},
        SectorCase{
            "first record counts 0 sectors, even when it matches",
            [] {
                return track({withCount(sector(2, 0, 1, 1, 256), 0), sector(2, 0, 2, 1, 256)});
            },
            2, 0, 1, 1, 256, 0},
        SectorCase{"a later count of 0 ends the walk",
                   [] {
                       return track({sector(2, 0, 1, 1, 256), withCount(sector(2, 0, 2, 1, 256), 0),
                                     sector(2, 0, 3, 1, 256)});
                   },
                   2, 0, 3, 1, 256, 0},
        SectorCase{"data length, not N, finds the next record",
                   [] {
                       return track({sector(2, 0, 1, 1, 100), sector(2, 0, 2, 1, 300)});
                   },
                   2, 0, 2, 1, 2048, 300},
        SectorCase{"count 2 ends the walk before the third record",
                   [] {
                       return track({withCount(sector(2, 0, 1, 1, 256), 2),
                                     withCount(sector(2, 0, 2, 1, 256), 2),
                                     withCount(sector(2, 0, 3, 1, 256), 2)});
                   },
                   2, 0, 3, 1, 256, 0},
        SectorCase{"the count of each record counts, not the first",
                   [] {
                       return track({withCount(sector(2, 0, 1, 1, 256), 9),
                                     withCount(sector(2, 0, 2, 1, 256), 2),
                                     withCount(sector(2, 0, 3, 1, 256), 9)});
                   },
                   2, 0, 3, 1, 256, 0},
        SectorCase{"count larger than the track runs into the end of the file",
                   [] { return track({withCount(sector(2, 0, 1, 1, 256), 50)}); }, 2, 0, 9, 1, 256,
                   0},
        SectorCase{"data length larger than the file's rest",
                   [] { return track({withDataLength(sector(2, 0, 1, 1, 40), 256)}); }, 2, 0, 1, 1,
                   256, 40}),
    testsupport::NameByWhat());

TEST(Reader, RecordsAfterALongSectorAreReadWhole) {
    // The walk steps over 65,000 bytes, past all that the reader had read,
    // to R 2, whose 6,000 bytes are more than the little it reads after so
    // long a step.
    Bytes pattern(6000);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 7);
    Sector second = sector(0, 0, 2, 1, 0);
    second.data = pattern;
    OpenedImage file(build({diskWithTrack(
        0, track({sector(0, 0, 1, 1, 65000, 0x11), second, sector(0, 0, 3, 1, 16, 0x33)}))}));
    ASSERT_TRUE(file.image.selectDisk(0));
    std::vector<unsigned char> buffer(8192);
    ASSERT_EQ(file.image.readSector(0, 0, 0, 2, 1, buffer.data(), 8192), 6000);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 6000), pattern);
    EXPECT_EQ(file.image.readSector(0, 0, 0, 3, 1, buffer.data(), 8192), 16);
    EXPECT_EQ(buffer[15], 0x33);
    EXPECT_EQ(file.image.listSectorIds(0, buffer.data(), 64), 12);
}

TEST(Reader, FirstOfTwoRecordsWithTheSameAddressWins) {
    OpenedImage file(build(
        {diskWithTrack(0, track({sector(0, 0, 1, 1, 256, 0x11), sector(0, 0, 1, 1, 256, 0x22)}))}));
    ASSERT_TRUE(file.image.selectDisk(0));
    unsigned char buffer[256] = {};
    ASSERT_EQ(file.image.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[255], 0x11);
}

// The lookups of a track remember how far they walked and which addresses
// they passed: in whatever order they come, each finds what a walk from the
// first record finds, the first of two records with one address, and
// nothing from a record that is not reached on.
TEST(Reader, LookupsInAnyOrderFindWhatAWalkFromTheFirstRecordFinds) {
    const Track t =
        track({sector(0, 0, 1, 1, 256, 0x11), sector(0, 0, 2, 1, 256, 0x12),
               sector(0, 0, 1, 1, 256, 0x99), sector(0, 0, 3, 1, 256, 0x13),
               withCount(sector(0, 0, 4, 1, 256, 0x14), 0), sector(0, 0, 5, 1, 256, 0x15)});
    OpenedImage file(build({diskWithTrack(0, t), diskWithTrack(0, t)}));
    struct Lookup {
        int r;
        int fill;  // the first byte found, 0 for nothing
    };
    const Lookup lookups[] = {{3, 0x13}, {1, 0x11}, {2, 0x12}, {5, 0},    {5, 0},   {4, 0},
                              {3, 0x13}, {1, 0x11}, {9, 0},    {2, 0x12}, {1, 0x11}};
    for (int disk : {0, 1, 0}) {
        ASSERT_TRUE(file.image.selectDisk(disk));
        for (const Lookup& l : lookups) {
            unsigned char buffer[256] = {};
            const std::int32_t got = file.image.readSector(0, 0, 0, l.r, 1, buffer, 256);
            EXPECT_EQ(got, l.fill != 0 ? 256 : 0) << "disk " << disk << " R " << l.r;
            EXPECT_EQ(buffer[0], l.fill) << "disk " << disk << " R " << l.r;
        }
    }
}

// What the lookups of one image learned is not taken for another's: the
// next image, of the same layout, is walked from its first record; and a
// walk that its last record ended stays ended when a lookup goes on from
// there.
TEST(Reader, LookupsRememberNothingAcrossImagesAndStopAtTheLastRecord) {
    const auto image = [](int firstR) {
        return build({diskWithTrack(0, track({withCount(sector(0, 0, firstR, 1, 256, 0x11), 2),
                                              withCount(sector(0, 0, 2, 1, 256, 0x12), 2),
                                              withCount(sector(0, 0, 3, 1, 256, 0x13), 2)}))});
    };
    ScratchDir dir;
    writeFile(dir / "one.d88", image(1));
    writeFile(dir / "four.d88", image(4));
    D88Image reader;
    unsigned char buffer[256] = {};
    ASSERT_TRUE(reader.open((dir / "one.d88").c_str()));
    ASSERT_TRUE(reader.selectDisk(0));
    EXPECT_EQ(reader.readSector(0, 0, 0, 2, 1, buffer, 256), 256);
    // The count of 2 ends the walk after R 2: R 3 is never reached.
    EXPECT_EQ(reader.readSector(0, 0, 0, 3, 1, buffer, 256), 0);
    ASSERT_TRUE(reader.open((dir / "four.d88").c_str()));
    ASSERT_TRUE(reader.selectDisk(0));
    EXPECT_EQ(reader.readSector(0, 0, 0, 4, 1, buffer, 256), 256);
    EXPECT_EQ(buffer[0], 0x11);
}

TEST(Reader, RecordCutShortByTheEndOfTheFileEndsTheWalk) {
    for (std::size_t cut : {std::size_t{1}, std::size_t{8}, std::size_t{15}}) {
        Disk d = diskWithTrack(0, sequentialTrack('A', 0, 1, 3));
        Bytes bytes = build({d});
        bytes.resize(0x2B0 + 2 * 272 + cut);  // two whole sectors, then part of a record
        OpenedImage file(bytes);
        ASSERT_TRUE(file.image.selectDisk(0));
        unsigned char buffer[256];
        EXPECT_EQ(file.image.readSector(0, 0, 0, 2, 1, buffer, 256), 256);
        EXPECT_EQ(file.image.readSector(0, 0, 0, 3, 1, buffer, 256), 0) << cut;
        EXPECT_EQ(file.image.listSectorIds(0, buffer, 256), 8) << cut;
    }
}

TEST(Reader, DataCutShortYieldsTheBytesThatArrived) {
    Bytes bytes = build({diskWithTrack(0, sequentialTrack('A', 0, 1, 1))});
    bytes.resize(bytes.size() - 56);
    OpenedImage file(bytes);
    ASSERT_TRUE(file.image.selectDisk(0));
    unsigned char buffer[256];
    EXPECT_EQ(file.image.readSector(0, 0, 0, 1, 1, buffer, 256), 200);
    EXPECT_EQ(Bytes(buffer, buffer + 200), Bytes(sectorBytes('A', 0, 1, 200)));
}

// ------------------------------------------------------ the disk's end

// A walk through a track ends where the selected disk ends (its offset plus
// its size field), as it would at the end of the file, whatever the count
// and length fields say: nothing of the bytes after it is taken for a
// record or for a sector's data.
struct DiskEndCase {
    const char* what;
    std::function<Bytes()> bytes;
    int r;
    int max;
    int expected;  // what readSector yields on disk 0, track 0
    int listed;    // the bytes listSectorIds gives for that track
};

class DiskEnd : public ::testing::TestWithParam<DiskEndCase> {};

TEST_P(DiskEnd, BoundsEveryWalk) {
    const DiskEndCase& tc = GetParam();
    OpenedImage file(tc.bytes());
    ASSERT_TRUE(file.opened);
    ASSERT_TRUE(file.image.selectDisk(0));
    std::vector<unsigned char> buffer(2048, 0xAA);
    EXPECT_EQ(file.image.readSector(0, 0, 0, tc.r, 1, buffer.data(), tc.max), tc.expected);
    for (std::size_t i = static_cast<std::size_t>(tc.expected); i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xAA) << "byte " << i;
    }
    unsigned char ids[64];
    EXPECT_EQ(file.image.listSectorIds(0, ids, sizeof ids), tc.listed);
}

// Disk 0's second record claims its 16 bytes of data and the 688 of the
// next disk's header, so that a walk that ignored the disk's end would land
// on disk 1's first record, R 3.
Bytes runningOnIntoTheNextDisk() {
    Sector second = withDataLength(withCount(sector(0, 0, 2, 1, 16, 0x22), 9), 16 + 0x2B0);
    Disk first = diskWithTrack(0, track({withCount(sector(0, 0, 1, 1, 16, 0x11), 9), second}));
    const Disk next = diskWithTrack(0, track({sector(0, 0, 3, 1, 16, 0x33)}));
    return build({first, next});
}

// Two sectors of 256 bytes, the disk's size field ending it 8 bytes into
// the second record; the file goes on with the rest of that record.
Bytes endingInsideARecord() {
    Disk d = diskWithTrack(0, sequentialTrack('A', 0, 1, 2));
    d.size = 0x2B0 + 272 + 8;
    return build({d});
}

// One sector whose data the disk's size field ends 100 bytes in.
Bytes endingInsideTheData() {
    Disk d = diskWithTrack(0, sequentialTrack('A', 0, 1, 1));
    d.size = 0x2B0 + 16 + 100;
    return build({d});
}

INSTANTIATE_TEST_SUITE_P(
    Reader, DiskEnd,
    ::testing::Values(DiskEndCase{"a walk never reaches the next disk's records",
                                  runningOnIntoTheNextDisk, 3, 256, 0, 8},
                      DiskEndCase{"a sector's data is read up to the disk's end",
                                  runningOnIntoTheNextDisk, 2, 2048, 16, 8},
                      DiskEndCase{"a record that does not fit before the end is not found",
                                  endingInsideARecord, 2, 256, 0, 4},
                      DiskEndCase{"the record before it is still read whole", endingInsideARecord,
                                  1, 256, 256, 4},
                      DiskEndCase{"data cut by the disk's end is a short sector",
                                  endingInsideTheData, 1, 256, 100, 4}),
    testsupport::NameByWhat());

// ------------------------------------------------------ listSectorIds

TEST(Reader, ListSectorIdsGivesCHRNInFileOrder) {
    Track t = track({sector(3, 1, 9, 1, 256), sector(3, 1, 2, 2, 100), sector(7, 0, 5, 0, 0)});
    OpenedImage file(build({diskWithTrack(7, t)}));
    ASSERT_TRUE(file.image.selectDisk(0));
    unsigned char ids[64];
    std::memset(ids, 0xAA, sizeof ids);
    ASSERT_EQ(file.image.listSectorIds(7, ids, sizeof ids), 12);
    const unsigned char expected[12] = {3, 1, 9, 1, 3, 1, 2, 2, 7, 0, 5, 0};
    EXPECT_EQ(std::memcmp(ids, expected, 12), 0);
    EXPECT_EQ(ids[12], 0xAA);
}

struct ListCase {
    const char* what;
    std::function<Track()> track;
    int capacity;
    int expected;
};

class ListSectorIds : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListSectorIds, StopsAtTheLastRecordOrAFullBuffer) {
    const ListCase& tc = GetParam();
    OpenedImage file(build({diskWithTrack(0, tc.track())}));
    ASSERT_TRUE(file.image.selectDisk(0));
    std::vector<unsigned char> ids(512, 0xAA);
    EXPECT_EQ(file.image.listSectorIds(0, ids.data(), tc.capacity), tc.expected);
    for (std::size_t i = static_cast<std::size_t>(tc.expected); i < ids.size(); ++i) {
        ASSERT_EQ(ids[i], 0xAA) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ListSectorIds,
    ::testing::Values(
        ListCase{"whole track", track0, 512, 104},
        ListCase{"capacity 10 holds two entries", track0, 10, 8},
        ListCase{"capacity 3 holds none", track0, 3, 0}, ListCase{"capacity 0", track0, 0, 0},
        ListCase{"capacity negative", track0, -4, 0},
        ListCase{"a count of 0 does not end the listing",
                 [] {
                     return track({withCount(sector(0, 0, 1, 1, 16), 0),
                                   withCount(sector(0, 0, 2, 1, 16), 2), sector(0, 0, 3, 1, 16)});
                 },
                 512, 8},
        ListCase{"counts of 0 throughout: to the end of the file",
                 [] {
                     return track({withCount(sector(0, 0, 1, 1, 16), 0),
                                   withCount(sector(0, 0, 2, 1, 16), 0),
                                   withCount(sector(0, 0, 3, 1, 16), 0)});
                 },
                 512, 12},
        ListCase{"count 1 stops after the first",
                 [] {
                     return track({withCount(sector(0, 0, 1, 1, 16), 1), sector(0, 0, 2, 1, 16)});
                 },
                 512, 4}),
    testsupport::NameByWhat());

// --------------------------------------------------- the read-only view

TEST(ReaderView, DescribeDiskGivesTheHeaderAsStoredWhicheverDiskIsSelected) {
    Disk first = diskWithTrack(0, sequentialTrack('A', 0));
    first.media = 0x10;
    Disk second = diskWithTrack(3, sequentialTrack('B', 3, 1, 2));
    second.media = 0x20;
    second.writeProtect = 0x10;
    second.trackOffsets[7] = 0xFFFFFFFFu;  // kept as stored, not refused
    second.size = 0x80000000u;
    const std::uint32_t firstSize = static_cast<std::uint32_t>(build({first}).size());
    OpenedImage file(build({first, second}));
    ASSERT_EQ(file.image.diskCount(), 2);
    ASSERT_TRUE(file.image.selectDisk(0));

    d88::DiskView view;
    ASSERT_TRUE(file.image.describeDisk(1, view));
    EXPECT_EQ(view.offset, static_cast<std::int32_t>(firstSize));
    EXPECT_EQ(view.sizeField, 0x80000000u);
    EXPECT_EQ(view.writeProtect, 0x10);
    EXPECT_EQ(view.media, 0x20);
    EXPECT_EQ(view.trackOffsets[0], 0u);
    EXPECT_EQ(view.trackOffsets[3], 0x2B0u);
    EXPECT_EQ(view.trackOffsets[7], 0xFFFFFFFFu);
    EXPECT_EQ(view.trackEntries, 164);

    // Disk 0 is still the selected one, and is read as before.
    unsigned char buffer[256];
    EXPECT_EQ(file.image.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), sectorBytes('A', 0, 1, 256));
    EXPECT_EQ(file.image.mediaType(), 0x10);

    EXPECT_FALSE(file.image.describeDisk(2, view));
    EXPECT_FALSE(file.image.describeDisk(-1, view));
    ASSERT_TRUE(file.image.open());
    EXPECT_FALSE(file.image.describeDisk(0, view));
}

TEST(ReaderView, A672ByteHeaderHas160TrackEntriesAndTheLookupsStayAsTheyWere) {
    Disk d = softwareDisk('A');
    d.headerSize = 0x2A0;
    OpenedImage file(build({d}));
    d88::DiskView view;
    ASSERT_TRUE(file.image.describeDisk(0, view));
    EXPECT_EQ(view.trackEntries, 160);
    EXPECT_EQ(view.trackOffsets[0], 0x2A0u);
    // Entries 160 to 163 are track 0's first record: C 0 H 0 R 1 N 0,
    // 26 sectors. The lookups still take them for track offsets.
    EXPECT_EQ(view.trackOffsets[160], 0x00010000u);
    EXPECT_EQ(view.trackOffsets[161], 26u);
    ASSERT_TRUE(file.image.selectDisk(0));
    unsigned char buffer[256];
    EXPECT_EQ(file.image.readSector(1, 0, 1, 1, 1, buffer, 256), 256);
    EXPECT_EQ(file.image.listSectorIds(161, buffer, 256), 4 * 26);  // 26 bytes into track 0
}

TEST(ReaderView, DescribeImageGivesTheFileSizeAndItsFirstBytes) {
    Bytes bytes = build({diskWithTrack(0, sequentialTrack('A', 0, 1, 2))});
    std::memcpy(bytes.data(), "0123456789ABCDEFGH", 18);
    OpenedImage file(bytes);
    d88::ImageHead head;
    ASSERT_TRUE(file.image.describeImage(head));
    EXPECT_EQ(head.fileSize, static_cast<std::int64_t>(bytes.size()));
    ASSERT_EQ(head.length, 16);
    EXPECT_EQ(std::memcmp(head.bytes, "0123456789ABCDEF", 16), 0);

    OpenedImage tiny(Bytes{'T', '9', '8'});
    ASSERT_TRUE(tiny.image.describeImage(head));
    EXPECT_EQ(head.fileSize, 3);
    EXPECT_EQ(head.length, 3);
    ASSERT_TRUE(tiny.image.open());
    EXPECT_FALSE(tiny.image.describeImage(head));
}

// The size comes from a 64-bit call: a long, which ftell yields, has 32
// bits on Windows. The file is sparse where the file system allows.
TEST(ReaderView, DescribeImageTellsASizePast4GiB) {
    ScratchDir dir;
    const std::string path = dir / "huge.d88";
    writeFile(path, build({diskWithTrack(0, sequentialTrack('A', 0, 1, 2))}));
    const std::uintmax_t size = (std::uintmax_t{1} << 32) + 688;
    std::error_code error;
    std::filesystem::resize_file(path, size, error);
    if (error) GTEST_SKIP() << "no file of 4 GiB here: " << error.message();
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    d88::ImageHead head;
    ASSERT_TRUE(image.describeImage(head));
    EXPECT_EQ(head.fileSize, static_cast<std::int64_t>(size));
    ASSERT_TRUE(image.selectDisk(0));
    unsigned char buffer[256];
    EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
}

struct DescribeCase {
    const char* what;
    std::function<Track()> track;
    std::vector<bool> reached;  // one per record listed
};

class DescribeTrack : public ::testing::TestWithParam<DescribeCase> {};

// The records are listed as listSectorIds lists them, and a record is
// marked reached exactly when readSector can find it: a reached record
// that is the first with its ID yields its data, an unreached one nothing.
TEST_P(DescribeTrack, ListsWhatListSectorIdsListsAndWhatReadSectorReaches) {
    const DescribeCase& tc = GetParam();
    OpenedImage file(build({diskWithTrack(0, tc.track())}));
    ASSERT_TRUE(file.image.selectDisk(0));
    d88::SectorView records[16];
    const int count = file.image.describeTrack(0, records, 16);
    unsigned char ids[64];
    ASSERT_EQ(file.image.listSectorIds(0, ids, sizeof ids), 4 * count);
    ASSERT_EQ(count, static_cast<int>(tc.reached.size()));
    unsigned char data[256];
    for (int i = 0; i < count; ++i) {
        const d88::SectorView& s = records[i];
        EXPECT_EQ((Bytes{s.c, s.h, s.r, s.n}), Bytes(ids + 4 * i, ids + 4 * i + 4)) << i;
        EXPECT_EQ(s.reached, tc.reached[static_cast<std::size_t>(i)]) << i;
        EXPECT_FALSE(s.pastDiskEnd) << i;
        EXPECT_EQ(file.image.readSector(0, s.c, s.h, s.r, s.n, data, 256),
                  s.reached ? s.dataLength : 0)
            << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, DescribeTrack,
    ::testing::Values(
        DescribeCase{
            "whole track", [] { return sequentialTrack('A', 0, 1, 3); }, {true, true, true}},
        DescribeCase{"first record counts 0",
                     [] {
                         return track({withCount(sector(0, 0, 1, 1, 16), 0),
                                       withCount(sector(0, 0, 2, 1, 16), 2),
                                       sector(0, 0, 3, 1, 16)});
                     },
                     {false, false}},
        DescribeCase{"a later count of 0 ends the walk",
                     [] {
                         return track({withCount(sector(0, 0, 1, 1, 16), 3),
                                       withCount(sector(0, 0, 2, 1, 16), 0),
                                       withCount(sector(0, 0, 3, 1, 16), 3)});
                     },
                     {true, false, false}},
        DescribeCase{"counts of 0 throughout",
                     [] {
                         return track({withCount(sector(0, 0, 1, 1, 16), 0),
                                       withCount(sector(0, 0, 2, 1, 16), 0)});
                     },
                     {false, false}},
        DescribeCase{
            "count 1 stops after the first",
            [] {
                return track({withCount(sector(0, 0, 1, 1, 16), 1), sector(0, 0, 2, 1, 16)});
            },
            {true}}),
    testsupport::NameByWhat());

TEST(ReaderView, DescribeTrackGivesEachRecordsFieldsAndWhereTheDiskEnds) {
    Sector odd = sector(9, 1, 200, 2, 100);
    odd.density = 0x40;
    odd.deleted = 0x10;
    odd.status = 0xB0;
    odd.count = 3;
    Disk d = diskWithTrack(5, track({sector(2, 1, 1, 1, 256), odd, sector(2, 1, 3, 1, 256)}));
    // The disk ends 8 bytes into the third record.
    d.size = 0x2B0 + (16 + 256) + (16 + 100) + 8;
    OpenedImage file(build({d}));
    ASSERT_TRUE(file.image.selectDisk(0));
    d88::SectorView records[3];
    ASSERT_EQ(file.image.describeTrack(5, records, 3), 3);
    const d88::SectorView& s = records[1];
    EXPECT_EQ((Bytes{s.c, s.h, s.r, s.n}), (Bytes{9, 1, 200, 2}));
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.density, 0x40);
    EXPECT_EQ(s.deleted, 0x10);
    EXPECT_EQ(s.status, 0xB0);
    EXPECT_EQ(s.dataLength, 100);
    EXPECT_EQ(records[0].density, 0);
    EXPECT_EQ(records[0].status, 0);
    EXPECT_FALSE(records[0].pastDiskEnd);
    EXPECT_FALSE(records[1].pastDiskEnd);
    EXPECT_TRUE(records[2].pastDiskEnd);

    EXPECT_EQ(file.image.describeTrack(5, records, 2), 2);
    EXPECT_EQ(file.image.describeTrack(5, records, 0), 0);
    EXPECT_EQ(file.image.describeTrack(4, records, 3), 0);  // absent
    d.trackOffsets[5] = *d.size + 1;                        // past the disk's size
    OpenedImage beyond(build({d}));
    ASSERT_TRUE(beyond.image.selectDisk(0));
    EXPECT_EQ(beyond.image.describeTrack(5, records, 3), 0);
}

// How far a listing goes: within the disk, or past its end by at most
// kListingPastDiskEnd bytes, however far the records run on.
TEST(ReaderView, DescribeTrackGoesPastTheDiskEndOnlyWhenAskedAndOnlySoFar) {
    // 200 records of 1,024 bytes with their data, none of them the last by
    // its count; the disk's size field ends after the fourth.
    std::vector<Sector> sectors;
    for (int i = 0; i < 200; ++i) {
        sectors.push_back(withCount(sector(0, 0, i % 256, 3, 1024 - 16), 0xFFFF));
    }
    Disk d = diskWithTrack(0, track(sectors));
    d.size = 0x2B0 + 4 * 1024;
    OpenedImage file(build({d}));
    ASSERT_TRUE(file.image.selectDisk(0));
    static d88::SectorView records[1024];
    EXPECT_EQ(file.image.describeTrack(0, records, 1024, d88::ListingReach::kWithinDisk), 4);
    const int past = 65536 / 1024;
    ASSERT_EQ(file.image.describeTrack(0, records, 1024), 4 + past);
    EXPECT_FALSE(records[3].pastDiskEnd);
    EXPECT_TRUE(records[4].pastDiskEnd);
    EXPECT_FALSE(records[4].reached);
    EXPECT_EQ(records[4 + past - 1].r, 4 + past - 1);
}

// ------------------------------------------- images other tools wrote

class Sample : public ::testing::TestWithParam<testsupport::SampleImage> {};

TEST_P(Sample, ReadsEveryTrackOfARealImage) {
    const testsupport::SampleImage& tc = GetParam();
    const std::string path = std::string(CUTTER_SAMPLES_DIR) + "/" + tc.what;
    if (!std::filesystem::exists(path)) {
        if (CUTTER_SAMPLES_REQUIRED)
            FAIL() << path << " is not here, yet CUTTER_SAMPLES_DIR was set";
        GTEST_SKIP() << path << " is not here";
    }
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_EQ(image.diskCount(), 1);
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(std::string(image.diskName()), tc.name);
    EXPECT_EQ(image.mediaType(), tc.media);
    d88::DiskView view;
    ASSERT_TRUE(image.describeDisk(0, view));
    EXPECT_EQ(view.sizeField, tc.size);
    EXPECT_EQ(view.trackEntries, 164);

    int present = 0;
    unsigned char ids[4 * 64];
    d88::SectorView records[64];
    std::vector<unsigned char> data(128 << tc.sizeCode);
    for (int t = 0; t < 164; ++t) {
        const int listed = image.listSectorIds(t, ids, sizeof ids);
        if (listed == 0) continue;
        ++present;
        ASSERT_EQ(listed, 4 * tc.sectorsPerTrack) << "track " << t;
        ASSERT_EQ(image.describeTrack(t, records, 64), tc.sectorsPerTrack) << "track " << t;
        for (int i = 0; i < tc.sectorsPerTrack; ++i) {
            EXPECT_TRUE(records[i].reached && !records[i].pastDiskEnd) << "track " << t;
            EXPECT_EQ(records[i].r, ids[4 * i + 2]);
        }
        for (int i = 0; i < listed; i += 4) {
            EXPECT_EQ(2 * ids[i] + ids[i + 1], t);
            EXPECT_EQ(ids[i + 3], tc.sizeCode);
            EXPECT_EQ(image.readSector(t, ids[i], ids[i + 1], ids[i + 2], ids[i + 3], data.data(),
                                       static_cast<int>(data.size())),
                      static_cast<int>(data.size()));
        }
    }
    EXPECT_EQ(present, tc.tracks);
}

INSTANTIATE_TEST_SUITE_P(Reader, Sample, ::testing::ValuesIn(testsupport::kSampleImages),
                         testsupport::NameByWhat());

}  // namespace
