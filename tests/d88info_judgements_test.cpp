// d88info's judgements asked directly, over views built in code: what a
// disk's size says, how the tracks add up to a geometry and a media, which
// records repeat, and where a cut breaks off.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "judgements.h"
#include "test_support.h"

using namespace d88info;

namespace {

using testsupport::operator<<;

// Builds a view by hand, with no image bytes behind it. Tracks left out of offsets keep the entry
// 0, which the judgements take as no track, so a case lists just the entries it cares about.
d88::DiskView diskView(std::int32_t offset, std::uint32_t size,
                       const std::map<int, std::uint32_t>& offsets = {}) {
    d88::DiskView v = {};
    v.offset = offset;
    v.sizeField = size;
    for (const auto& [track, at] : offsets) v.trackOffsets[track] = at;
    // Has to come after the offsets are filled in, as the count is worked out from the table
    // itself. A track 0 at 0x2A0 gives kShortHeaderTracks here, and that choice later decides
    // which header length a size is measured against.
    v.trackEntries = d88::trackEntryCount(v.trackOffsets);
    return v;
}

// ------------------------------------------------------------ the image

struct ImageCase {
    const char* what;
    std::int32_t disks;
    std::int64_t fileSize;
    // When false, the judgement gets a null pointer in place of the first disk, and firstSize
    // plays no part.
    bool firstRead;
    std::uint32_t firstSize;
    ImageVerdict verdict;
    d88::HeaderFault fault;
};

class Image : public ::testing::TestWithParam<ImageCase> {};

// The first disk has track 0 at 0x2B0, which is 688, the length of the full header. That makes 687
// the largest size still too small, both for a whole file and for a first disk.
TEST_P(Image, IsJudged) {
    const ImageCase& tc = GetParam();
    d88::ImageHead head = {};
    head.fileSize = tc.fileSize;
    const d88::DiskView first = diskView(0, tc.firstSize, {{0, 0x2B0}});
    const ImageJudgement j = judgeImage(tc.disks, head, tc.firstRead ? &first : nullptr);
    EXPECT_EQ(j.verdict, tc.verdict);
    EXPECT_EQ(j.fault, tc.fault);
}

// The verdicts fall into three groups: a file too short to hold a header is judged by its length
// alone, a readable first header can bring a fault, and a first header that can't be read brings
// none, so the image still counts as D88.
INSTANTIATE_TEST_SUITE_P(
    Judgements, Image,
    ::testing::Values(
        ImageCase{"empty", 0, 0, false, 0, ImageVerdict::kEmpty, d88::HeaderFault::kNone},
        ImageCase{"687 bytes", 0, 687, false, 0, ImageVerdict::kShorterThanHeader,
                  d88::HeaderFault::kNone},
        ImageCase{"a disk", 1, 0x1000, true, 0x1000, ImageVerdict::kD88, d88::HeaderFault::kNone},
        ImageCase{"a first size of 0", 64, 0x1000, true, 0, ImageVerdict::kHeaderFault,
                  d88::HeaderFault::kSizeZero},
        ImageCase{"a first size of 687", 1, 0x1000, true, 687, ImageVerdict::kHeaderFault,
                  d88::HeaderFault::kSizeBelowHeader},
        ImageCase{"a first header that can't be read", 1, 0x1000, false, 0, ImageVerdict::kD88,
                  d88::HeaderFault::kNone}),
    testsupport::NameByWhat());

// ------------------------------------------------------------ a disk's size

struct SizeCase {
    const char* what;
    std::int32_t offset;
    std::uint32_t size;
    bool last;
    std::int64_t fileSize;
    SizeVerdict verdict;
    // What this number means depends on the verdict: the bytes left over when the file goes on,
    // the bytes lacking when it ends short, and the offset of the next disk when one follows. The
    // other verdicts expect 0.
    std::int64_t bytes;
};

class Size : public ::testing::TestWithParam<SizeCase> {};

// The view here has no track offsets, so these cases are held against the full 688-byte header.
// The short header has a test of its own below.
TEST_P(Size, IsJudged) {
    const SizeCase& tc = GetParam();
    const SizeJudgement j = judgeSize(diskView(tc.offset, tc.size), tc.last, tc.fileSize);
    EXPECT_EQ(j.verdict, tc.verdict);
    EXPECT_EQ(j.bytes, tc.bytes);
}

// A size of 680 lies between the two header lengths, 672 and 688, so the same number agrees with
// the file behind a short header and is below the header behind a full one.
TEST(Judgements, SizeIsComparedWithTheDisksOwnHeader) {
    // Behind a 672-byte header, track 0 starts at 0x2A0.
    const d88::DiskView shortHeader = diskView(0, 680, {{0, 0x2A0}});
    // An assertion that stops the test, because the verdicts below mean nothing unless the view
    // was taken as one with a short header.
    ASSERT_EQ(shortHeader.trackEntries, d88::kShortHeaderTracks);
    EXPECT_EQ(judgeSize(shortHeader, true, 680).verdict, SizeVerdict::kAgreesWithFile);
    EXPECT_EQ(judgeSize(diskView(0, 671, {{0, 0x2A0}}), true, 671).verdict,
              SizeVerdict::kBelowHeader);
    // With an empty track table nothing points to a short header, so the full length of 688
    // applies and 680 falls below it.
    EXPECT_EQ(judgeSize(diskView(0, 680), true, 680).verdict, SizeVerdict::kBelowHeader);
}

// Unsigned because the value is one more than a signed 32-bit integer can hold; sizes from here up
// are the ones the judgement refuses outright.
constexpr std::uint32_t k2GiB = 0x80000000u;

// Worked through: 0x4010 less 0x4000 leaves 16 bytes over; a disk at 0x100 of size 0x4000 ends at
// 0x4100, which is 0x100 past a file of 0x4000, or the start of the next disk if one follows. Near
// the limit, 0x100 plus 2 GiB less 0xFF ends at 2 GiB and 1 and gets its own verdict, while an end
// at exactly 2 GiB is still compared with the file.
INSTANTIATE_TEST_SUITE_P(
    Judgements, Size,
    ::testing::Values(
        SizeCase{"agrees with the file", 0, 0x4000, true, 0x4000, SizeVerdict::kAgreesWithFile, 0},
        SizeCase{"the file goes on", 0, 0x4000, true, 0x4010, SizeVerdict::kFileGoesOn, 16},
        SizeCase{"the file ends short", 0x100, 0x4000, true, 0x4000, SizeVerdict::kFileEndsShort,
                 0x100},
        SizeCase{"another disk follows", 0x100, 0x4000, false, 0x10000,
                 SizeVerdict::kNextDiskStarts, 0x4100},
        SizeCase{"0", 0, 0, false, 0x4000, SizeVerdict::kBelowHeader, 0},
        SizeCase{"687", 0x4000, 687, true, 0x5000, SizeVerdict::kBelowHeader, 0},
        SizeCase{"a header and no tracks", 0x4000, 688, true, 0x42B0, SizeVerdict::kAgreesWithFile,
                 0},
        SizeCase{"2 GiB", 0, k2GiB, true, 0x4000, SizeVerdict::kRefused, 0},
        SizeCase{"2^32 - 1", 0, 0xFFFFFFFFu, true, 0x4000, SizeVerdict::kRefused, 0},
        SizeCase{"2 GiB less a byte", 0, k2GiB - 1, true, 0x4000, SizeVerdict::kFileEndsShort,
                 k2GiB - 1 - 0x4000},
        // Its last byte lies at 2 GiB: the reader stops a byte before it.
        SizeCase{"an end a byte past 2 GiB", 0x100, k2GiB - 0xFF, true, 0x4000,
                 SizeVerdict::kEndPast2GiB, 0},
        SizeCase{"an end at 2 GiB", 0x100, k2GiB - 0x100, true, 0x4000, SizeVerdict::kFileEndsShort,
                 k2GiB - 0x4000}),
    testsupport::NameByWhat());

// ------------------------------------------------------------ the track table

TEST(Judgements, TrackTableCountsEntriesAndThosePastTheSize) {
    // Four entries are not 0. Of these, 0x4001 and 0xFFFFFFFF lie past the size of 0x4000; the
    // latter counts only if offsets are compared as unsigned, since as a signed 32-bit number it
    // would be -1.
    const TrackTable table = countTrackTable(
        diskView(0, 0x4000, {{0, 0x2B0}, {1, 0x4000}, {2, 0x4001}, {9, 0xFFFFFFFF}}));
    EXPECT_EQ(table.entries, 4);
    EXPECT_EQ(table.pastSize, 2);  // an offset equal to the size is not past it

    // Behind a 672-byte header, entries 160 to 163 are sector bytes.
    const TrackTable shortTable =
        countTrackTable(diskView(0, 0x4000, {{0, 0x2A0}, {160, 26}, {163, 0x9000}}));
    // Just track 0 counts. Were entry 163 read as an offset, its 0x9000 would lie past the size of
    // 0x4000 and raise both numbers.
    EXPECT_EQ(shortTable.entries, 1);
    EXPECT_EQ(shortTable.pastSize, 0);
}

TEST(Judgements, ATrackStartSharedByManyIsTheFirstTracks) {
    // Tracks 0, 2 and 163 share one start and tracks 1 and 3 another. The answer is the lowest
    // track with the same entry, so a track that shares with no earlier one gets its own number
    // back.
    const d88::DiskView disk =
        diskView(0, 0x8000, {{0, 0x2B0}, {1, 0x1000}, {2, 0x2B0}, {3, 0x1000}, {163, 0x2B0}});
    EXPECT_EQ(firstTrackAtStart(disk, 0), 0);
    EXPECT_EQ(firstTrackAtStart(disk, 1), 1);
    EXPECT_EQ(firstTrackAtStart(disk, 2), 0);
    EXPECT_EQ(firstTrackAtStart(disk, 3), 1);
    EXPECT_EQ(firstTrackAtStart(disk, 163), 0);
    EXPECT_EQ(firstTrackAtStart(disk, 4), 4);  // no track: the first of the empty entries
    EXPECT_EQ(firstTrackAtStart(disk, 5), 4);
}

// ------------------------------------------------------------ geometry

d88::SectorView record(int r, int n, bool reached = true, bool pastEnd = false) {
    // Fields not set below stay 0, which stands for double density, normal data and a good status.
    // That is why a plain record raises no flag in the flags test, and why other tests need to
    // change just the field they ask about.
    d88::SectorView s = {};
    s.c = 0;
    s.h = 0;
    s.r = static_cast<std::uint8_t>(r);
    s.n = static_cast<std::uint8_t>(n);
    s.count = 1;
    // A record past the disk's end is passed as reached = false and pastEnd = true; the two are
    // set apart because the listing and the summary treat them differently.
    s.reached = reached;
    s.pastDiskEnd = pastEnd;
    return s;
}

// Takes the record by value and hands back the changed copy, so it can wrap a record inside an
// initialiser list.
d88::SectorView fm(d88::SectorView s) {
    s.density = d88::kDensitySingle;
    return s;
}

// Records with R running from 1 to count, all with the same N, as a regularly formatted track has
// them.
std::vector<d88::SectorView> sectors(int count, int n) {
    std::vector<d88::SectorView> track;
    for (int r = 1; r <= count; ++r) track.push_back(record(r, n));
    return track;
}

struct SummaryCase {
    const char* what;
    std::vector<d88::SectorView> records;
    // In the order reached, unreached, size code, density. A size code of -1 means that the
    // reached records differ, and -2 that none was reached.
    TrackSummary summary;
};

class Summary : public ::testing::TestWithParam<SummaryCase> {};

// The expected counts split the records in two: those the walk reached and the rest, whether or
// not they lie past the disk's end. The size code comes from the first group alone.
TEST_P(Summary, CountsTheReachedRecordsAndTheirSizeCode) {
    const SummaryCase& tc = GetParam();
    const TrackSummary s = summariseTrack(tc.records.data(), static_cast<int>(tc.records.size()));
    EXPECT_EQ(s.reached, tc.summary.reached);
    EXPECT_EQ(s.unreached, tc.summary.unreached);
    EXPECT_EQ(s.sizeCode, tc.summary.sizeCode);
}

// In the case of unreached records, R 1 with N 1 is reached and two records with N 3 are not. The
// result is 1 reached, 2 unreached and size code 1; had the others counted, the code would be -1
// for mixed.
INSTANTIATE_TEST_SUITE_P(
    Judgements, Summary,
    ::testing::Values(SummaryCase{"no record", {}, {0, 0, -2, -2}},
                      SummaryCase{"one size code", sectors(26, 1), {26, 0, 1, 0}},
                      SummaryCase{"mixed size codes", {record(1, 1), record(2, 2)}, {2, 0, -1, 0}},
                      // An unreached record's N does not count.
                      SummaryCase{"unreached records",
                                  {record(1, 1), record(2, 3, false), record(3, 3, false, true)},
                                  {1, 2, 1, 0}},
                      SummaryCase{"none reached", {record(1, 1, false)}, {0, 1, -2, -2}},
                      SummaryCase{
                          "mixed densities", {record(1, 0), fm(record(2, 0))}, {2, 0, 0, -1}}),
    testsupport::NameByWhat());

// A shape is a pair of sector count and size code. Tracks 1 and 2 both have 26 sectors of code 1
// and fall into one shape although track 2 also has 2 unreached records, and mixed codes (-1) make
// a shape of their own.
TEST(Judgements, GeometryGroupsTracksByShape) {
    Geometry g = emptyGeometry();
    EXPECT_EQ(g.highestTrack, -1);
    addTrack(g, 0, {26, 0, 0, 0});
    addTrack(g, 1, {26, 0, 1, 0});
    addTrack(g, 2, {26, 2, 1, 0});
    addTrack(g, 3, {0, 4, -2, -2});  // nothing reached: no shape, only the unreached count
    addTrack(g, 4, {26, 0, -1, 0});
    // Stops the test if the count is off, as the lines below read the shapes by index, in the
    // order in which they first turned up.
    ASSERT_EQ(g.shapeCount, 3);
    EXPECT_EQ(g.shapes[0].sectors, 26);
    EXPECT_EQ(g.shapes[0].sizeCode, 0);
    EXPECT_EQ(g.shapes[0].tracks, 1);
    EXPECT_EQ(g.shapes[1].sizeCode, 1);
    EXPECT_EQ(g.shapes[1].tracks, 2);
    EXPECT_EQ(g.shapes[2].sizeCode, -1);
    // The 2 of track 2 and the 4 of track 3: records that were not reached add up even where the
    // track gives no shape.
    EXPECT_EQ(g.unreached, 6);
    EXPECT_EQ(g.highestTrack, 4);
}

struct MediaCase {
    const char* what;
    // Each shape is sectors, size code and the number of tracks that have it.
    std::vector<Shape> shapes;
    int highestTrack;
    // The disk's media byte, which the tracks may overrule. The expected value is -1 where they
    // give no clear answer.
    int media;
    int expected;
};

class MediaOfTracks : public ::testing::TestWithParam<MediaCase> {};

TEST_P(MediaOfTracks, FollowsTheShapeMostTracksHave) {
    const MediaCase& tc = GetParam();
    Geometry g = emptyGeometry();
    // Fills the shapes directly instead of going through addTrack, so a case can state track
    // counts and a highest track without building the tracks.
    for (const Shape& s : tc.shapes) g.shapes[g.shapeCount++] = s;
    g.highestTrack = tc.highestTrack;
    EXPECT_EQ(mediaOfGeometry(g, tc.media), tc.expected);
}

using d88::kMedia1D;
using d88::kMedia1DD;
using d88::kMedia2D;
using d88::kMedia2DD;
using d88::kMedia2HD;

// A track's bytes are sectors times 128 << N: 24 x 256 is 6144 and stays 2D, 25 x 256 is 6400 and
// makes 2HD. Below that, the highest track parts 2D (up to 83, or 42 cylinders of two sides) from
// 2DD. A one-sided media byte is kept at low density. A size code of 24 would give 128 << 24, or
// 2^31, too much for a signed 32-bit integer, and yields -1.
INSTANTIATE_TEST_SUITE_P(
    Judgements, MediaOfTracks,
    ::testing::Values(
        MediaCase{"26 x 256 is 2HD", {{26, 1, 153}}, 153, kMedia2D, kMedia2HD},
        MediaCase{"6144 bytes a track is not yet 2HD", {{24, 1, 80}}, 79, kMedia2HD, kMedia2D},
        MediaCase{"6400 bytes a track is", {{25, 1, 80}}, 79, kMedia2D, kMedia2HD},
        MediaCase{"track 83 at most is 2D", {{16, 1, 84}}, 83, kMedia2HD, kMedia2D},
        MediaCase{"track 84 is 2DD", {{16, 1, 85}}, 84, kMedia2D, kMedia2DD},
        MediaCase{"10 x 512 is 2DD", {{10, 2, 160}}, 159, kMedia2HD, kMedia2DD},
        MediaCase{"one side says nothing of the tracks", {{16, 1, 160}}, 159, kMedia1D, kMedia1D},
        MediaCase{"one side at high density", {{26, 1, 77}}, 76, kMedia1DD, kMedia2HD},
        MediaCase{"an unknown media byte", {{16, 1, 80}}, 79, 0x77, -1},
        MediaCase{"no tracks", {}, -1, kMedia2D, -1},
        MediaCase{"mixed size codes", {{26, -1, 80}}, 79, kMedia2D, -1},
        MediaCase{"a size code too large", {{1, 24, 80}}, 79, kMedia2D, -1},
        MediaCase{"the most tracks decide", {{26, 1, 3}, {16, 1, 77}}, 79, kMedia2D, kMedia2D},
        MediaCase{"the first of equals decides", {{26, 1, 5}, {16, 1, 5}}, 9, kMedia2D, kMedia2HD}),
    testsupport::NameByWhat());

// ------------------------------------------------------------ the listing

TEST(Judgements, RepeatsAreMarkedAfterTheirFirstWhereverTheyStand) {
    std::vector<d88::SectorView> track = {record(1, 1), record(2, 1), record(1, 1),
                                          record(1, 2), record(2, 1), record(2, 1)};
    track[3].r = 1;  // the same C H R, another N: no repeat
    bool repeated[6];
    // Indexes 0, 1 and 3 are the first of their kind. Index 2 repeats index 0, and indexes 4 and 5
    // both repeat index 1, so a repeat need not stand next to its first.
    findRepeats(track.data(), 6, repeated);
    EXPECT_EQ(std::vector<bool>(repeated, repeated + 6),
              (std::vector<bool>{false, false, true, false, true, true}));
}

TEST(Judgements, RepeatsAreLookedForInTheFirstRecordsOnly) {
    // Fills the list to its limit with one and the same record, so that all but the first are
    // repeats, then adds a different one just past the limit.
    std::vector<d88::SectorView> track(kMaxListed, record(7, 1));
    track.push_back(record(8, 1));
    static bool repeated[kMaxListed + 1];
    repeated[kMaxListed] = true;  // the last record is no repeat, were it looked at
    // The flag past the limit keeps the true set above, which shows that it is not written at all.
    // A caller with more than kMaxListed records must not rely on the flags behind that point.
    findRepeats(track.data(), kMaxListed + 1, repeated);
    EXPECT_FALSE(repeated[0]);
    EXPECT_TRUE(repeated[kMaxListed - 1]);
    EXPECT_TRUE(repeated[kMaxListed]);
}

// Two records are listed alike when what the listing shows of them is the same: that takes in the
// place in the walk, the status and whether the record is a repeat, so a difference in one of
// these is enough to keep them apart.
TEST(Judgements, WalkPlaceAndListedAlike) {
    const d88::SectorView reached = record(1, 1);
    const d88::SectorView unreached = record(1, 1, false);
    const d88::SectorView past = record(1, 1, false, true);
    EXPECT_EQ(walkPlace(reached), WalkPlace::kReached);
    EXPECT_EQ(walkPlace(unreached), WalkPlace::kNotReached);
    // Both this record and the one before are unreached; the flag for the disk's end is what tells
    // them apart.
    EXPECT_EQ(walkPlace(past), WalkPlace::kPastDiskEnd);

    EXPECT_TRUE(listedAlike(reached, true, reached, true));
    EXPECT_FALSE(listedAlike(reached, true, reached, false));
    EXPECT_FALSE(listedAlike(reached, false, unreached, false));
    EXPECT_FALSE(listedAlike(unreached, false, past, false));
    d88::SectorView flagged = reached;
    flagged.status = d88::kStatusDataCrcError;
    EXPECT_FALSE(listedAlike(reached, false, flagged, false));
    d88::SectorView counted = reached;
    counted.count = 99;  // the count and the data length are not listed
    counted.dataLength = 5;
    EXPECT_TRUE(listedAlike(reached, false, counted, false));

    d88::SectorView other = reached;
    other.c = 76;
    other.h = 1;
    // The track comes from the record's own ID, two to a cylinder: 76 x 2 + 1 = 153.
    EXPECT_EQ(trackOfId(other), 153);
}

// ------------------------------------------------------------ cuts

struct CutCase {
    const char* what;
    // Track, C, H, R and N. With two sides the track is C x 2 + H, so track 150 is C 75, H 0.
    d88::SectorAddress start;
    std::int32_t length;
    std::int32_t got;
    CutVerdict verdict;
    // The first sector not read whole. For a complete cut it is the one just behind the last
    // sector taken.
    d88::SectorAddress breaksAt;
};

class Cut : public ::testing::TestWithParam<CutCase> {};

TEST_P(Cut, BreaksOffAtTheFirstSectorNotReadWhole) {
    const CutCase& tc = GetParam();
    cutter::Cut cut = {"X", tc.start, tc.length};
    const CutReading j = judgeCut(cut, tc.got);
    EXPECT_EQ(j.verdict, tc.verdict);
    EXPECT_EQ(j.want, tc.length);
    EXPECT_EQ(j.got, tc.got);
    const d88::SectorAddress& a = j.breaksAt;
    const d88::SectorAddress& e = tc.breaksAt;
    // Compared as whole vectors so that a failure prints all five parts of the address at once,
    // not just the one that differs.
    EXPECT_EQ(std::vector<int>({a.track, a.c, a.h, a.r, a.n}),
              std::vector<int>({e.track, e.c, e.h, e.r, e.n}));
}

// The bytes read are divided into whole sectors of 256 and the start moves on by that many. 255
// bytes make none and stay at R 3, 256 make one and lead to R 4. From R 1 of track 150, 26 sectors
// fill the track and lead to side 1, and 52 lead to the next cylinder, C 76 H 0. A complete 2304
// bytes are 9 sectors, from R 5 to R 14.
INSTANTIATE_TEST_SUITE_P(
    Judgements, Cut,
    ::testing::Values(
        CutCase{"missing", {150, 75, 0, 1, 1}, 22528, 0, CutVerdict::kMissing, {150, 75, 0, 1, 1}},
        CutCase{"a part sector counts for nothing",
                {91, 45, 1, 3, 1},
                2048,
                255,
                CutVerdict::kShort,
                {91, 45, 1, 3, 1}},
        CutCase{"one sector", {91, 45, 1, 3, 1}, 2048, 256, CutVerdict::kShort, {91, 45, 1, 4, 1}},
        CutCase{"to the end of side 0",
                {150, 75, 0, 1, 1},
                22528,
                26 * 256,
                CutVerdict::kShort,
                {151, 75, 1, 1, 1}},
        CutCase{"to the end of side 1",
                {150, 75, 0, 1, 1},
                22528,
                52 * 256,
                CutVerdict::kShort,
                {152, 76, 0, 1, 1}},
        CutCase{
            "complete", {21, 10, 1, 5, 1}, 2304, 2304, CutVerdict::kComplete, {21, 10, 1, 14, 1}}),
    testsupport::NameByWhat());

}  // namespace

namespace {

// ------------------------------------------------------------ the usual name

TrackSummary plainTrack(int sectors, int sizeCode, int density = d88::kDensityDouble) {
    // The 0 is the count of unreached records: the track was read in full.
    return {sectors, 0, sizeCode, density};
}

struct KnownCase {
    const char* what;
    std::vector<TrackSummary> tracks;
    int media;
    int mediaOfTracks;
    // When false, shape and first are not compared and may be left empty, as the cases that don't
    // fit do.
    bool fits;
    std::vector<long long> shape = {};  // media, cylinders, heads, sectors, bytes
    std::vector<long long> first = {};  // differs, sectors, bytes, FM
};

class Known : public ::testing::TestWithParam<KnownCase> {};

// Asks for a geometry that all tracks follow, with track 0 alone allowed to differ in its sector
// size and density, as the usual 2HD disks have it.
TEST_P(Known, NamesAGeometryThatFits) {
    const KnownCase& tc = GetParam();
    std::vector<TrackSummary> tracks = tc.tracks;
    // Pads the list with tracks on which nothing was reached, because the call below reads
    // kMaxTracks entries whatever the case supplies. The -2 values match what a summary gives for
    // an empty track.
    tracks.resize(d88::kMaxTracks, TrackSummary{0, 0, -2, -2});
    const KnownGeometry k =
        knownGeometry(tracks.data(), d88::kMaxTracks, tc.media, tc.mediaOfTracks);
    ASSERT_EQ(k.fits, tc.fits);
    if (!tc.fits) return;
    EXPECT_EQ(std::vector<long long>({k.media, k.cylinders, k.heads, k.sectors, k.sectorBytes}),
              tc.shape);
    EXPECT_EQ(
        std::vector<long long>({k.firstDiffers, k.firstSectors, k.firstSectorBytes, k.firstFm}),
        tc.first);
}

// 154 tracks, or 77 cylinders of two sides, of 26 sectors of 256 bytes, except track 0 with 26 of
// 128.
std::vector<TrackSummary> softwareTracks(int firstDensity = d88::kDensityDouble) {
    std::vector<TrackSummary> tracks(154, plainTrack(26, 1));
    tracks[0] = plainTrack(26, 0, firstDensity);
    return tracks;
}

// Works on its own copy, so one case can spoil a single track without touching the list of
// another. The index must lie within the list.
std::vector<TrackSummary> withTrack(std::vector<TrackSummary> tracks, int t, TrackSummary s) {
    tracks[t] = s;
    return tracks;
}

// Cylinders are the tracks divided by the heads: 154 / 2 = 77, 160 / 2 = 80, and 35 on one side,
// while 153 can't be split over two sides and so doesn't fit. The media named by the tracks goes
// before the media byte, which is why 8 x 1024 comes out as 2HD under a 2D byte. Where track 0 is
// like the rest, the last group simply repeats the common sectors and bytes.
INSTANTIATE_TEST_SUITE_P(
    Judgements, Known,
    ::testing::Values(
        KnownCase{"the software's disks",
                  softwareTracks(d88::kDensitySingle),
                  d88::kMedia2HD,
                  d88::kMedia2HD,
                  true,
                  {d88::kMedia2HD, 77, 2, 26, 256},
                  {1, 26, 128, 1}},
        KnownCase{"track 0 at double density",
                  softwareTracks(),
                  d88::kMedia2HD,
                  d88::kMedia2HD,
                  true,
                  {d88::kMedia2HD, 77, 2, 26, 256},
                  {1, 26, 128, 0}},
        KnownCase{"all tracks alike",
                  std::vector<TrackSummary>(154, plainTrack(8, 3)),
                  d88::kMedia2D,
                  d88::kMedia2HD,
                  true,
                  {d88::kMedia2HD, 77, 2, 8, 1024},
                  {0, 8, 1024, 0}},
        // No clear answer from the tracks: the media byte names it.
        KnownCase{"named by the media byte",
                  std::vector<TrackSummary>(160, plainTrack(9, 2)),
                  d88::kMedia2DD,
                  -1,
                  true,
                  {d88::kMedia2DD, 80, 2, 9, 512},
                  {0, 9, 512, 0}},
        KnownCase{"one side",
                  std::vector<TrackSummary>(35, plainTrack(16, 1)),
                  d88::kMedia1D,
                  d88::kMedia1D,
                  true,
                  {d88::kMedia1D, 35, 1, 16, 256},
                  {0, 16, 256, 0}},
        KnownCase{"an odd count of tracks on two sides",
                  std::vector<TrackSummary>(153, plainTrack(26, 1)), d88::kMedia2HD, d88::kMedia2HD,
                  false},
        KnownCase{"a track missing among them",
                  withTrack(softwareTracks(), 40, TrackSummary{0, 0, -2, -2}), d88::kMedia2HD,
                  d88::kMedia2HD, false},
        KnownCase{"a track of another shape", withTrack(softwareTracks(), 40, plainTrack(25, 1)),
                  d88::kMedia2HD, d88::kMedia2HD, false},
        KnownCase{"a track of mixed size codes",
                  withTrack(softwareTracks(), 40, plainTrack(26, -1)), d88::kMedia2HD,
                  d88::kMedia2HD, false},
        KnownCase{"FM past track 0",
                  withTrack(softwareTracks(), 1, plainTrack(26, 1, d88::kDensitySingle)),
                  d88::kMedia2HD, d88::kMedia2HD, false},
        KnownCase{"an unknown media byte and tracks that say nothing",
                  std::vector<TrackSummary>(80, plainTrack(16, 1)), 0x77, -1, false},
        KnownCase{"no tracks", {}, d88::kMedia2HD, -1, false}),
    testsupport::NameByWhat());

// ------------------------------------------------------------ signature, files, flags

TEST(Judgements, IdSectorFaults) {
    // The only input is the number of bytes read. From 16 on the length is enough, so the one
    // fault left to name is that the bytes are not the expected ones.
    EXPECT_EQ(judgeIdSector(0), IdSectorFault::kMissing);
    EXPECT_EQ(judgeIdSector(1), IdSectorFault::kShort);
    EXPECT_EQ(judgeIdSector(15), IdSectorFault::kShort);  // the letter and 14 of 15 bytes
    EXPECT_EQ(judgeIdSector(16), IdSectorFault::kOtherBytes);
    EXPECT_EQ(judgeIdSector(256), IdSectorFault::kOtherBytes);
}

std::vector<CutFacts> cutsOf(const std::vector<CutVerdict>& verdicts) {
    std::vector<CutFacts> cuts;
    cutter::Cut cut;
    // cutAt fills in the cut and returns false once the index runs past the last, so the result
    // ends with the shorter of the two lists. The size is tested first, which keeps verdicts[k]
    // within bounds.
    for (int k = 0; k < static_cast<int>(verdicts.size()) && cutter::cutAt(k, cut); ++k) {
        const std::int32_t want = cut.length;
        // Turns the wanted verdict back into a byte count for judgeCut. 256 bytes are one whole
        // sector and give kShort only for a cut longer than that, which holds for the two files
        // used that way here.
        const std::int32_t got = verdicts[k] == CutVerdict::kComplete ? want
                                 : verdicts[k] == CutVerdict::kShort  ? 256
                                                                      : 0;
        cuts.push_back({cut, judgeCut(cut, got)});
    }
    return cuts;
}

// Follows two disks added in order. A file keeps the outcome of the last disk that wrote it, and a
// disk on which it is missing leaves the earlier outcome alone, so the order of the addDiskA calls
// matters.
TEST(Judgements, TheFilesOfSeveralDisksAAreTheLastWritten) {
    const CutVerdict ok = CutVerdict::kComplete;
    const CutVerdict no = CutVerdict::kMissing;
    const CutVerdict part = CutVerdict::kShort;
    std::vector<CutVerdict> first(14, ok);
    first[0] = part;  // PROG short
    first[3] = no;    // MUS01 missing
    first[4] = no;    // MUS02 missing
    std::vector<CutVerdict> second(14, no);
    second[4] = part;  // MUS02 short
    FilesSummary files = noFiles();
    const std::vector<CutFacts> a = cutsOf(first);
    addDiskA(files, a.data(), static_cast<int>(a.size()));
    EXPECT_EQ(files.files, 14);
    // 14 less MUS01 and MUS02. PROG is short but still counts as written.
    EXPECT_EQ(files.written, 12);
    const std::vector<CutFacts> b = cutsOf(second);
    addDiskA(files, b.data(), static_cast<int>(b.size()));
    EXPECT_EQ(files.disksA, 2);
    // The second disk adds MUS02 alone, which takes 12 to 13; MUS01 is missing from both.
    EXPECT_EQ(files.written, 13);
    EXPECT_STREQ(files.outcomes[0].name, "PROG");
    EXPECT_EQ(files.outcomes[0].verdict, CutVerdict::kShort);  // the second wrote no PROG
    EXPECT_FALSE(files.outcomes[3].written);
    EXPECT_TRUE(files.outcomes[4].written);
    EXPECT_EQ(files.outcomes[4].verdict, CutVerdict::kShort);
}

// The texts come in a fixed order: density, deleted mark, status. A value with a known meaning is
// named, and another one is shown in hexadecimal, as density 0x01 and status 0x05 are.
TEST(Judgements, RecordFlagsNameWhatIsUnusual) {
    d88::SectorView s = record(1, 1);
    EXPECT_EQ(recordFlags(s).count, 0);
    s.density = d88::kDensitySingle;
    s.deleted = 0x01;
    s.status = d88::kStatusNoDataMark;
    RecordFlags f = recordFlags(s);
    ASSERT_EQ(f.count, 3);
    EXPECT_STREQ(f.text[0], "FM");
    EXPECT_STREQ(f.text[1], "deleted mark 0x01");
    EXPECT_STREQ(f.text[2], "status: no data mark");
    s.density = 0x01;
    s.deleted = d88::kDeletedData;
    s.status = 0x05;
    f = recordFlags(s);
    EXPECT_STREQ(f.text[0], "density 0x01");
    EXPECT_STREQ(f.text[1], "deleted data");
    EXPECT_STREQ(f.text[2], "status 0x05");
}

// ------------------------------------------------------------ the map

d88::SectorView on(int c, int h, int r, bool reached = true) {
    // N is fixed at 1, which makes sectors of 256 bytes, the size the cuts in the map tests are
    // counted in.
    d88::SectorView s = record(r, 1, reached);
    s.c = static_cast<std::uint8_t>(c);
    s.h = static_cast<std::uint8_t>(h);
    return s;
}

// The cut of the given index and name, with got bytes read.
CutFacts cutReading(int k, std::int32_t got) {
    cutter::Cut cut;
    // EXPECT and not ASSERT, since GoogleTest's fatal assertions return without a value and can't
    // be used in a function that returns one.
    EXPECT_TRUE(cutter::cutAt(k, cut));
    return {cut, judgeCut(cut, got)};
}

// Runs both steps of the map, first listing the sectors that the cuts want and then laying one
// track's records against them, and joins the marks into a string with one character for each
// cell.
std::string marks(int track, const std::vector<d88::SectorView>& records,
                  const std::vector<CutFacts>& cuts) {
    // Both arrays are static and reused from call to call, so they may hold leftovers; just the
    // first sectorCount and count entries belong to the current call.
    static CutSector sectors[kMaxCutSectors];
    static MapCell cells[kMaxMapCells];
    const int sectorCount =
        cutSectors(cuts.data(), static_cast<int>(cuts.size()), sectors, kMaxCutSectors);
    const int count = mapTrack(track, records.data(), static_cast<int>(records.size()), sectors,
                               sectorCount, cells);
    std::string text;
    for (int i = 0; i < count; ++i) text += cells[i].mark;
    return text;
}

// Keeps the order of rs, so a test can hand over records in an order other than that of R, or with
// an R twice.
std::vector<d88::SectorView> trackOf(int c, int h, std::vector<int> rs) {
    std::vector<d88::SectorView> track;
    for (const int r : rs) track.push_back(on(c, h, r));
    return track;
}

TEST(Judgements, MapMarksEachSectorByTheCutThatTookIt) {
    // DATA: track 12 R 22 on, 16 sectors: R 22 to 26, then track 13 R 1 to 11.
    const std::vector<CutFacts> data = {cutReading(0, 22528), cutReading(1, 4096)};
    // Track 12 gets five cells for five records. R 23 to 25 are absent here, yet no cell marks
    // them missing, because a complete cut asks for nothing further.
    EXPECT_EQ(marks(12, trackOf(6, 0, {1, 2, 21, 22, 26}), data), "...DD");
    // DATA ends at R 11: 5 of its 16 sectors lie on track 12, which leaves 11 for this one. So R
    // 12 keeps the plain dot and ends up last.
    EXPECT_EQ(marks(13, trackOf(6, 1, {12, 11, 1}), data), "DD.");  // in the order of R
    // The identification sector, and a record of another N beside it.
    std::vector<d88::SectorView> one = trackOf(0, 1, {1, 1, 2});
    // Now the second record has the same C, H and R as the first but N 0. It doesn't match the
    // cut's sector and stays a dot.
    one[1].n = 0;
    EXPECT_EQ(marks(1, one, data), "I..");
}

TEST(Judgements, MapMarksOverrideTheCut) {
    // PROG read R 1 to 3 of track 150, then broke off at R 4; it needs all
    // of track 150, and the three tracks after it.
    const std::vector<CutFacts> prog = {cutReading(0, 3 * 256)};
    // Length matters: with the cells for R 1 to 5 it makes up the 26 sectors of a full track.
    const std::string lacking(21, '!');  // R 6 to 26, which the track lacks
    // R 4 is not there: a cell of its own marks it missing; R 5 is there,
    // but the cut broke off before it.
    EXPECT_EQ(marks(150, trackOf(75, 0, {1, 2, 3, 5}), prog), "PPP!-" + lacking);
    // R 4 is there, so the lookup read it short.
    EXPECT_EQ(marks(150, trackOf(75, 0, {1, 2, 3, 4, 5}), prog), "PPP~-" + lacking);
    // R 4 and R 5 lie where the walk does not reach: missing all the same.
    std::vector<d88::SectorView> unreached = trackOf(75, 0, {1, 2, 3, 5, 4});
    // Index 3 is R 5 and index 4 is R 4, as the list has them out of order. Both turn into
    // missing, where a reached R 5 would be marked as not read.
    unreached[3].reached = false;
    unreached[4].reached = false;
    EXPECT_EQ(marks(150, unreached, prog), "PPP!!" + lacking);
    // A flagged record outranks its cut; a repeat is read by no lookup.
    std::vector<d88::SectorView> flagged = trackOf(75, 0, {1, 2, 2, 3});
    flagged[1].status = d88::kStatusDataCrcError;
    // The first R 2 has the CRC error and shows the star, the second is the repeat and shows a
    // dot. R 4 to 26 are absent, which makes 23 missing marks.
    EXPECT_EQ(marks(150, flagged, prog), "P*.P!" + std::string(22, '!'));
    // A cut that is missing breaks off at its first sector.
    EXPECT_EQ(marks(150, trackOf(75, 0, {2}), {cutReading(0, 0)}), "!-" + std::string(24, '!'));
    // The next track: every sector the cut did not reach, or, where the
    // image lacks the track, every sector missing.
    std::vector<int> all;
    for (int r = 1; r <= 26; ++r) all.push_back(r);
    EXPECT_EQ(marks(151, trackOf(75, 1, all), prog), std::string(26, '-'));
    EXPECT_EQ(marks(151, {}, prog), std::string(26, '!'));
    // A record no cut needs keeps its own mark beside them.
    std::vector<d88::SectorView> extra = trackOf(75, 1, all);
    // R 30 lies behind the 26 sectors of the cut and is not reached by the walk, so it gets a
    // question mark at the end.
    extra.push_back(on(75, 1, 30, false));
    EXPECT_EQ(marks(151, extra, prog), std::string(26, '-') + "?");
    // A complete cut needs nothing it did not read.
    EXPECT_EQ(marks(151, {}, {cutReading(0, 22528)}), "");
}

TEST(Judgements, MapDrawsTheTracksOfTheDisksGeometry) {
    // Zeroed summaries count as absent tracks, as both their reached and unreached counts are 0.
    TrackSummary tracks[d88::kMaxTracks] = {};
    tracks[0].reached = 26;
    tracks[85].reached = 26;
    const KnownGeometry unknown = {};
    // Up to the last track present, and all of a disk A's 77 x 2.
    EXPECT_EQ(mapTrackCount(tracks, 164, unknown, false), 86);
    EXPECT_EQ(mapTrackCount(tracks, 164, unknown, true), 154);
    // A track past them, and a geometry that the tracks fit.
    tracks[160].unreached = 1;
    // A track with nothing but an unreached record is present too, so track 160 raises the count
    // to 161, above the 154 of a disk A.
    EXPECT_EQ(mapTrackCount(tracks, 164, unknown, true), 161);
    // Taken back so that the next count rests on the geometry: 80 x 2 = 160, although the last
    // track present is 85.
    tracks[160].unreached = 0;
    KnownGeometry known = {};
    known.fits = true;
    known.cylinders = 80;
    known.heads = 2;
    EXPECT_EQ(mapTrackCount(tracks, 164, known, false), 160);
    // Never past the disk's track table.
    EXPECT_EQ(mapTrackCount(tracks, 80, known, true), 80);
}

}  // namespace
