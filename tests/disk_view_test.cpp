// The judgements made from a disk's header as stored: how many track
// entries it has, whether the file is a D88 image at all, and which other
// format it may be in.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "disk_view.h"
#include "test_support.h"

namespace {

using testsupport::operator<<;

// Sets just the size, the offset table and the entry count. Tracks left out of the map keep offset
// 0, which stands for no track, and a track number must be an index into trackOffsets.
d88::DiskView view(std::uint32_t size, const std::map<int, std::uint32_t>& offsets) {
    d88::DiskView v = {};
    v.sizeField = size;
    for (const auto& [track, offset] : offsets) v.trackOffsets[track] = offset;
    // Derived from the finished table, so it has to come after the loop; before it the count would
    // be taken from zeros and be 164.
    v.trackEntries = d88::trackEntryCount(v.trackOffsets);
    return v;
}

struct EntriesCase {
    const char* what;
    std::map<int, std::uint32_t> offsets;
    // A header is 32 bytes and 4 more per entry: 32 + 4 x 160 = 672 (0x2A0) and 32 + 4 x 164 = 688
    // (0x2B0), so each layout has its own earliest place for a track.
    int entries;
};

class TrackEntries : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(TrackEntries, Are160WhenTheFirstTrackStartsRightAfterA672ByteHeader) {
    // The size plays no part here, as the count is taken from the offsets alone.
    EXPECT_EQ(view(0x100000, GetParam().offsets).trackEntries, GetParam().entries);
}

// 160 takes an offset of 0x2A0 among entries 0 to 159 and no smaller one there other than 0. Entry
// 161 lies at 32 + 4 x 161 = 676 (0x2A4), 4 bytes into track 0's first record in the short layout,
// so a 26 there must not count as an offset before 0x2A0.
INSTANTIATE_TEST_SUITE_P(
    DiskView, TrackEntries,
    ::testing::Values(EntriesCase{"track 0 at 0x2A0", {{0, 0x2A0}, {1, 0x1000}}, 160},
                      EntriesCase{"another track at 0x2A0", {{0, 0x1000}, {7, 0x2A0}}, 160},
                      EntriesCase{"track 0 at 0x2B0", {{0, 0x2B0}, {1, 0x1000}}, 164},
                      EntriesCase{"something before 0x2A0", {{0, 0x2A0}, {1, 0x100}}, 164},
                      // In a 672-byte header entry 161 holds track 0's count: a small number.
                      EntriesCase{
                          "entries 160 to 163 are not searched", {{0, 0x2A0}, {161, 26}}, 160},
                      EntriesCase{"0x2A0 in entry 160 only", {{0, 0x2B0}, {160, 0x2A0}}, 164},
                      EntriesCase{"no track at all", {}, 164}),
    testsupport::NameByWhat());

// A start inside the 16 bytes from 0x2A0, where a 672-byte header's track 0
// has its first record, makes the table one of 164 entries.
INSTANTIATE_TEST_SUITE_P(
    InsideTheFirstRecord, TrackEntries,
    ::testing::Values(
        EntriesCase{"another track at 0x2A8", {{0, 0x2A0}, {1, 0x1000}, {9, 0x2A8}}, 164},
        EntriesCase{"entry 163 at 0x2AF", {{0, 0x2A0}, {1, 0x1000}, {163, 0x2AF}}, 164},
        EntriesCase{"entry 160 at 0x2A0", {{0, 0x2A0}, {160, 0x2A0}}, 164},
        EntriesCase{"two tracks at 0x2A0", {{0, 0x2A0}, {1, 0x2A0}}, 160},
        EntriesCase{"a track at 0x2B0", {{0, 0x2A0}, {1, 0x2B0}}, 160}),
    testsupport::NameByWhat());

struct FaultCase {
    const char* what;
    std::uint32_t size;
    std::map<int, std::uint32_t> offsets;
    d88::HeaderFault fault;
    // Last and with a default, so a case can leave it out; 1 MiB is more than the disk size of
    // each case that does, so the end of the file plays no part in those.
    std::int64_t fileSize = 0x100000;
};

class FirstHeader : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FirstHeader, IsJudged) {
    EXPECT_EQ(d88::firstHeaderFault(view(GetParam().size, GetParam().offsets), GetParam().fileSize),
              GetParam().fault);
}

using d88::HeaderFault;

// The size is judged before the tracks: size 1 with a track at 0x2B0 is kSizeBelowHeader, not
// kNoTrackInside. A track is inside from the header's end up to but not including the size, so
// with size 0x4000 an offset of 0x3FFF is in and 0x4000 is out. One such track is enough, and a
// table without tracks is no fault.
INSTANTIATE_TEST_SUITE_P(
    DiskView, FirstHeader,
    ::testing::Values(
        FaultCase{"a plain disk", 0x4000, {{0, 0x2B0}}, HeaderFault::kNone},
        FaultCase{"a disk never formatted", 0x2B0, {}, HeaderFault::kNone},
        FaultCase{"a 672-byte header", 0x4000, {{0, 0x2A0}}, HeaderFault::kNone},
        FaultCase{"one track inside among others outside",
                  0x4000,
                  {{0, 0x10}, {1, 0x3FFF}, {2, 0x9000}},
                  HeaderFault::kNone},
        FaultCase{"size 0", 0, {{0, 0x2B0}}, HeaderFault::kSizeZero},
        FaultCase{"size one byte less than a header", 0x2AF, {}, HeaderFault::kSizeBelowHeader},
        FaultCase{"size 1", 1, {{0, 0x2B0}}, HeaderFault::kSizeBelowHeader},
        FaultCase{"tracks only past the size",
                  0x4000,
                  {{0, 0x4000}, {1, 0x9000}},
                  HeaderFault::kNoTrackInside},
        FaultCase{"tracks only inside the header",
                  0x4000,
                  {{0, 0x20}, {1, 0x2AF}},
                  HeaderFault::kNoTrackInside},
        FaultCase{"a disk cut off after its first track",
                  0x4000,
                  {{0, 0x2B0}, {1, 0x3000}},
                  HeaderFault::kNone,
                  0x1000},
        FaultCase{"tracks inside the disk but all past the end of the file",
                  0x70000000,
                  {{0, 0x6F742061}, {1, 0x20736920}},
                  HeaderFault::kNoTrackInFile,
                  4200}),
    testsupport::NameByWhat());

// The size is given apart from the bytes, so a 1261568-byte image needs no content; bytes not
// given stay zero and length says how many are real.
d88::ImageHead head(long long size, const std::string& first) {
    d88::ImageHead h = {};
    h.fileSize = size;
    h.length = static_cast<std::int32_t>(first.size() < 16 ? first.size() : 16);
    std::memcpy(h.bytes, first.data(), static_cast<std::size_t>(h.length));
    return h;
}

// The first 16 bytes of an FDI header: reserved, type, header size, data size.
std::string fdiHeader(std::uint32_t headerSize, std::uint32_t dataSize) {
    std::string bytes(16, '\0');
    // Both sizes are little-endian: 4096 (0x1000) becomes 00 10 00 00 at offset 8.
    for (int i = 0; i < 4; ++i) {
        bytes[8 + i] = static_cast<char>(headerSize >> (8 * i));
        bytes[12 + i] = static_cast<char>(dataSize >> (8 * i));
    }
    bytes[4] = static_cast<char>(0x90);
    return bytes;
}

struct FormatCase {
    const char* what;
    d88::ImageHead head;
    d88::OtherFormat format;
};

class OtherFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OtherFormats, AreNamedByTheirFirstBytesOrSize) {
    EXPECT_EQ(d88::recogniseOtherFormat(GetParam().head), GetParam().format);
}

using d88::OtherFormat;

// The NFD strings carry their length, 14 characters and the NUL, because a literal alone would end
// before its NUL. An FDI needs a header size of 4096 and two sizes that add up to the file's: 4096
// + 1261568 = 1265664. Raw images go by exact size, such as 80 x 2 x 18 x 512 = 1474560.
INSTANTIATE_TEST_SUITE_P(
    DiskView, OtherFormats,
    ::testing::Values(
        FormatCase{"NFD revision 0", head(100000, std::string("T98FDDIMAGE.R0\0", 15)),
                   OtherFormat::kNfd},
        FormatCase{"NFD revision 1", head(100000, std::string("T98FDDIMAGE.R1\0", 15)),
                   OtherFormat::kNfd},
        FormatCase{"NFD of another revision", head(100000, std::string("T98FDDIMAGE.R2\0", 15)),
                   OtherFormat::kNone},
        FormatCase{"NFD signature cut short", head(13, "T98FDDIMAGE.R"), OtherFormat::kNone},
        FormatCase{"FDI of an HDM", head(4096 + 1261568, fdiHeader(4096, 1261568)),
                   OtherFormat::kFdi},
        FormatCase{"FDI whose sizes do not add up", head(4096 + 1000, fdiHeader(4096, 1261568)),
                   OtherFormat::kNone},
        FormatCase{"FDI with another header size", head(2048 + 1000, fdiHeader(2048, 1000)),
                   OtherFormat::kNone},
        FormatCase{"HDM", head(1261568, ""), OtherFormat::kHdm},
        FormatCase{"1.44 MB", head(1474560, ""), OtherFormat::kRaw1440},
        FormatCase{"1.2 MB of 15 sectors", head(1228800, ""), OtherFormat::kRaw1200},
        FormatCase{"720 KB", head(737280, ""), OtherFormat::kRaw720},
        FormatCase{"640 KB", head(655360, ""), OtherFormat::kRaw640},
        FormatCase{"one byte more than an HDM", head(1261569, ""), OtherFormat::kNone},
        FormatCase{"size unknown", head(-1, ""), OtherFormat::kNone}),
    testsupport::NameByWhat());

}  // namespace
