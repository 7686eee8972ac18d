// Runs of consecutive sectors across tracks: readSectors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "d88_image.h"
#include "disk_geometry.h"
#include "image_builder.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::ScratchDir;

namespace {

using testsupport::operator<<;

// Tracks 20 to 25 and 150 to 153, 26 sectors of 256 bytes each.
Disk standardDisk() {
    // Track numbers 26 to 149 are left out, so a run that goes on past track 25 or past track 153
    // finds no track there.
    Disk d;
    for (int t = 20; t <= 25; ++t) d.track(t, sequentialTrack('A', t));
    for (int t = 150; t <= 153; ++t) d.track(t, sequentialTrack('A', t));
    return d;
}

// The disk of a case is made when the case runs, not when the program
// starts, which ctest does once for every test: the table holds factories.
using DiskFactory = std::function<Disk()>;

// The standard disk, changed as given.
DiskFactory changed(std::function<void(Disk&)> change) {
    // The factory outlives this call, because it sits in the case table until the case runs, so it
    // holds its own copy of the change. Each run starts from a fresh standard disk, so changes
    // never pile up.
    return [change] {
        Disk d = standardDisk();
        change(d);
        return d;
    };
}

// A span is a track, a first and a last sector number, both ends included: {21, 21, 26} and {22,
// 1, 1} give 6 + 1 sectors of 256 bytes, the 1792 bytes of the first case.
Bytes spans(const std::vector<Span>& s) {
    return spanBytes('A', s);
}

Bytes joined(Bytes a, const Bytes& b) {
    // The left operand arrives by value, so the caller's bytes stay as they were and a caller may
    // assign the result back to the same variable.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RunCase {
    const char* what;
    DiskFactory disk;
    // A run goes from lastSector to firstSector of the next track: with 5 and 6, four sectors from
    // track 20 are 20/5, 20/6, 21/5 and 21/6.
    int firstSector;  // the sector range in force
    int lastSector;
    d88::SectorAddress start;
    // The bytes asked for, which need not be a multiple of the sector length and may be zero or
    // negative.
    int total;
    // Its size is also the return value the test demands, so an empty list means that readSectors
    // must return 0.
    Bytes expected;  // the bytes counted as read
};

// The fixture holds no state: each case writes its own image file and opens its own reader, so no
// sector range or changed disk carries over to the next.
class SectorRuns : public ::testing::TestWithParam<RunCase> {};

// The run goes into a buffer larger than itself: nothing past the counted
// bytes or the total, whichever is more, may be written.
TEST_P(SectorRuns, ReadTheSectorsInOrderAndCountWhatWasRead) {
    const RunCase& tc = GetParam();
    ScratchDir dir;
    const std::string path = dir / "image.d88";
    writeFile(path, build({tc.disk()}));
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    image.setSectorRange(tc.firstSector, tc.lastSector);

    // The largest total in the table is 22528, which leaves at least 10240 bytes of 0xAA behind
    // every run to show a stray write.
    std::vector<unsigned char> buffer(32768, 0xAA);
    const d88::SectorAddress& a = tc.start;
    const int got = image.readSectors(a.track, a.c, a.h, a.r, a.n, buffer.data(), tc.total);
    // This has to stop the test on a mismatch, since the next line uses got as an offset into the
    // buffer, and a negative or oversized count would make a bad range.
    ASSERT_EQ(got, static_cast<int>(tc.expected.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + got), tc.expected);
    // Bytes between the count and the total may have been touched: with a short second sector and
    // total 768 the count is 256, but checking starts at 768. For total -256 the expected size 0
    // is taken instead, so the negative number is never cast to a huge unsigned one and the whole
    // buffer is checked.
    const std::size_t limit =
        tc.total > got ? static_cast<std::size_t>(tc.total) : tc.expected.size();
    for (std::size_t i = limit; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xAA) << "byte " << i << " written past the run";
    }
}

// The index is a position counted from 0, not a sector number: index 2 on track 22 takes away
// sector 3.
DiskFactory withoutSector(int track, std::size_t index) {
    return changed([=](Disk& d) {
        auto& s = d.tracks[track].sectors;
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(index));
    });
}

DiskFactory withSectorLength(int track, std::size_t index, std::size_t length) {
    // The size code in the sector's ID stays as it was, so the ID and the stored length disagree.
    // A longer sector is padded with 0x77: at length 400, a reader that copied all of it would put
    // padding where sector 2 belongs, at offset 256.
    return changed([=](Disk& d) { d.tracks[track].sectors[index].data.resize(length, 0x77); });
}

DiskFactory withoutTrack(int track) {
    return changed([=](Disk& d) { d.tracks.erase(track); });
}

DiskFactory track20To30Sectors() {
    // Sectors 27 to 30 lie above the last sector 26 that the cases set, so a run can start beyond
    // the range. Asking for 4 or 5 sectors from 27 must give the same four, without going on to
    // track 21.
    return changed([](Disk& d) { d.track(20, sequentialTrack('A', 20, 1, 30)); });
}

DiskFactory track21OnHead2() {
    return changed([](Disk& d) {
        // The track keeps its place as number 21; just the head number in the sector IDs changes,
        // to match the head 2 that the case asks for.
        for (Sector& s : d.tracks[21].sectors) s.h = 2;
    });
}

DiskFactory track20OfSizeCode24() {
    return changed([](Disk& d) {
        // With 24 in the IDs, a request for size code 24 can't fail merely because the ID doesn't
        // match. A length of 128 << 24 would be 2147483648, one more than a 32-bit int holds.
        for (Sector& s : d.tracks[20].sectors) s.n = 24;
    });
}

Disk sizeCodeZeroTrack() {
    Disk d;
    // Size code 0 means 128 bytes a sector, so the 512 bytes its case asks for take four sectors
    // rather than two.
    d.track(0, sequentialTrack('A', 0, 1, 26, 0));
    return d;
}

Bytes sizeCodeZeroSectors(int first, int last) {
    Bytes out;
    // Both ends are included, and each sector is made with 128 bytes, where spans gives 256.
    for (int r = first; r <= last; ++r) out = joined(out, sectorBytes('A', 0, r, 128));
    return out;
}

// The worked examples: MUS02 from track 21 R 21, and PROG from track 150.
INSTANTIATE_TEST_SUITE_P(
    Reader, SectorRuns,
    ::testing::Values(
        RunCase{"from the second side to the next cylinder",
                standardDisk,
                1,
                26,
                {21, 10, 1, 21, 1},
                1792,
                spans({{21, 21, 26}, {22, 1, 1}})},
        RunCase{"across four tracks",
                standardDisk,
                1,
                26,
                {150, 75, 0, 1, 1},
                22528,
                spans({{150, 1, 26}, {151, 1, 26}, {152, 1, 26}, {153, 1, 10}})},
        RunCase{"an uneven total reads part of the last sector",
                standardDisk,
                1,
                26,
                {20, 10, 0, 3, 1},
                300,
                cutTo(spans({{20, 3, 4}}), 300)},
        RunCase{"total 0", standardDisk, 1, 26, {20, 10, 0, 1, 1}, 0, {}},
        RunCase{"negative total", standardDisk, 1, 26, {20, 10, 0, 1, 1}, -256, {}},
        RunCase{
            "the first sector missing", withoutSector(22, 2), 1, 26, {22, 11, 0, 3, 1}, 1024, {}},
        RunCase{"ends at the first missing sector",
                withoutSector(22, 2),
                1,
                26,
                {21, 10, 1, 25, 1},
                2048,
                spans({{21, 25, 26}, {22, 1, 2}})},
        RunCase{"a short sector is not counted",
                withSectorLength(20, 1, 255),
                1,
                26,
                {20, 10, 0, 1, 1},
                768,
                spans({{20, 1, 1}})},
        RunCase{"a short sector serves a total that ends inside it",
                withSectorLength(20, 1, 255),
                1,
                26,
                {20, 10, 0, 1, 1},
                256 + 255,
                joined(spans({{20, 1, 1}}), sectorBytes('A', 20, 2, 255))},
        RunCase{"a longer sector gives only its sector length",
                withSectorLength(20, 0, 400),
                1,
                26,
                {20, 10, 0, 1, 1},
                512,
                spans({{20, 1, 2}})},
        RunCase{"ending at the last sector leaves the next track alone",
                withoutTrack(22),
                1,
                26,
                {21, 10, 1, 1, 1},
                26 * 256,
                spans({{21, 1, 26}})},
        RunCase{"past the last sector the next track is read",
                withoutTrack(22),
                1,
                26,
                {21, 10, 1, 1, 1},
                27 * 256,
                spans({{21, 1, 26}})},
        RunCase{"a start above the last sector stays on its track",
                track20To30Sectors(),
                1,
                26,
                {20, 10, 0, 27, 1},
                4 * 256,
                spans({{20, 27, 30}})},
        RunCase{"a start above the last sector ends where the track does",
                track20To30Sectors(),
                1,
                26,
                {20, 10, 0, 27, 1},
                5 * 256,
                spans({{20, 27, 30}})},
        RunCase{"the sector range in force",
                standardDisk,
                5,
                6,
                {20, 10, 0, 5, 1},
                1024,
                spans({{20, 5, 6}, {21, 5, 6}})},
        RunCase{"any nonzero head is the second side",
                track21OnHead2(),
                1,
                26,
                {21, 10, 2, 26, 1},
                512,
                spans({{21, 26, 26}, {22, 1, 1}})},
        RunCase{"size code -1", track20OfSizeCode24(), 1, 26, {20, 10, 0, 1, -1}, 256, {}},
        RunCase{"size code 24", track20OfSizeCode24(), 1, 26, {20, 10, 0, 1, 24}, 256, {}},
        RunCase{"size code 25", track20OfSizeCode24(), 1, 26, {20, 10, 0, 1, 25}, 256, {}},
        RunCase{"size code 255", track20OfSizeCode24(), 1, 26, {20, 10, 0, 1, 255}, 256, {}},
        RunCase{"size code 0",
                sizeCodeZeroTrack,
                1,
                26,
                {0, 0, 0, 1, 0},
                512,
                sizeCodeZeroSectors(1, 4)}),
    testsupport::NameByWhat());

}  // namespace
