// The bit-cell decoder on tracks written in code: what a controller would
// read of them, sector by sector, and what it counts of the fields it
// could not read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cell_encoder.h"
#include "d88_image.h"
#include "formats/bitcells.h"
#include "formats/cell_images.h"

using namespace imagebuilder;
using d88::CellEncoding;
using d88::DecodedTrack;

namespace {

// Steps of 7 modulo 256 give 256 different bytes before the pattern repeats, and another seed
// changes every byte: seed 2 starts 2, 9, 16. A record holding a neighbour's data, or its own
// shifted by a byte, therefore fails the comparison.
Bytes pattern(int size, int seed) {
    Bytes b(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    return b;
}

// The ID is cylinder 0, head 1, so that a decoder mixing up the two is noticed. The size follows
// from n as 128 << n: 128 bytes for 0, 1024 for 3. The tests here use r as the seed too, so each
// sector of a track has its own data.
CellSector cellSector(int r, int n, int seed) {
    return CellSector{0, 1, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(n),
                      pattern(128 << n, seed)};
}

// Passes the count of cells, not of bytes, since a track may end inside a byte. The records point
// into the track's own data by offset, so the caller must keep the returned track while it
// compares them.
std::unique_ptr<DecodedTrack> decode(const Cells& cells, CellEncoding encoding) {
    auto track = std::make_unique<DecodedTrack>();
    d88::decodeCells(cells.bits.data(), cells.count, encoding, *track);
    return track;
}

// What a decoded sector was expected to be.
struct Expected {
    int r;
    // Bytes actually read, which is fewer than the ID promises when the cells end inside the data.
    int length;
    unsigned char deleted;
    unsigned char status;
};

// One written track and what must come of it. The expected records are in track order and leave
// out sectors whose ID fails its CRC; those show up in badIdCrcs alone. A sector with bad data
// keeps its record and is counted in badDataCrcs as well.
struct Case {
    std::string name;
    CellEncoding encoding;
    std::vector<CellSector> sectors;
    // The track's length in cells, 16 to a byte in FM as in MFM; a small value cuts the track
    // short.
    std::int64_t cells;
    std::vector<Expected> expected;
    int badIdCrcs;
    int badDataCrcs;
};

// Changes its own copy of the sector and hands it back, so the calls can be nested around
// cellSector() inside the table.
CellSector withBadId(CellSector s) {
    s.badIdCrc = true;
    return s;
}
CellSector withBadData(CellSector s) {
    s.badDataCrc = true;
    return s;
}
CellSector deletedSector(CellSector s) {
    s.deleted = true;
    return s;
}

// Pairs the two encodings for each kind of damage, because their marks and CRCs are laid out
// differently. Every case needs distinct sector numbers: the test finds the written sector again
// by its number.
std::vector<Case> cases() {
    constexpr auto fm = CellEncoding::fm;
    constexpr auto mfm = CellEncoding::mfm;
    const auto ok = static_cast<unsigned char>(d88::kStatusNormal);
    const auto crc = static_cast<unsigned char>(d88::kStatusDataCrcError);
    const auto del = static_cast<unsigned char>(d88::kDeletedData);
    // The two cut cases add up the fields before the cut, in bytes. In MFM the lead-in takes 80 +
    // 12 + 4 + 50 = 146, the two sectors' syncs, IDs, gaps and marks 120, and the data, CRC, gap
    // and cut data 1234: 1500 bytes, or 24,000 cells. In FM the sum is 204 bytes, the last 100 of
    // them data out of 256. A field cut off this way has no CRC to check and is expected to count
    // as a data CRC error.
    return {
        {"MfmTrackOfEightSectors",
         mfm,
         {cellSector(1, 3, 1), cellSector(2, 3, 2), cellSector(3, 3, 3), cellSector(4, 3, 4),
          cellSector(5, 3, 5), cellSector(6, 3, 6), cellSector(7, 3, 7), cellSector(8, 3, 8)},
         kCells2hd,
         {{1, 1024, 0, ok},
          {2, 1024, 0, ok},
          {3, 1024, 0, ok},
          {4, 1024, 0, ok},
          {5, 1024, 0, ok},
          {6, 1024, 0, ok},
          {7, 1024, 0, ok},
          {8, 1024, 0, ok}},
         0,
         0},
        {"FmTrackOf128ByteSectors",
         fm,
         {cellSector(1, 0, 1), cellSector(2, 0, 2), cellSector(3, 0, 3)},
         kCellsFm2hd,
         {{1, 128, 0, ok}, {2, 128, 0, ok}, {3, 128, 0, ok}},
         0,
         0},
        {"MfmBadIdCrcGivesNoRecord",
         mfm,
         {cellSector(1, 1, 1), withBadId(cellSector(2, 1, 2)), cellSector(3, 1, 3)},
         kCells2hd,
         {{1, 256, 0, ok}, {3, 256, 0, ok}},
         1,
         0},
        {"FmBadIdCrcGivesNoRecord",
         fm,
         {withBadId(cellSector(1, 0, 1)), cellSector(2, 0, 2)},
         kCellsFm2hd,
         {{2, 128, 0, ok}},
         1,
         0},
        {"MfmBadDataCrcKeepsTheRecord",
         mfm,
         {cellSector(1, 1, 1), withBadData(cellSector(2, 1, 2))},
         kCells2hd,
         {{1, 256, 0, ok}, {2, 256, 0, crc}},
         0,
         1},
        {"FmBadDataCrcKeepsTheRecord",
         fm,
         {withBadData(cellSector(1, 0, 1))},
         kCellsFm2hd,
         {{1, 128, 0, crc}},
         0,
         1},
        {"MfmDeletedMark",
         mfm,
         {deletedSector(cellSector(1, 1, 1)), cellSector(2, 1, 2)},
         kCells2hd,
         {{1, 256, del, ok}, {2, 256, 0, ok}},
         0,
         0},
        {"FmDeletedMark",
         fm,
         {cellSector(1, 0, 1), deletedSector(cellSector(2, 0, 2))},
         kCellsFm2hd,
         {{1, 128, 0, ok}, {2, 128, del, ok}},
         0,
         0},
        // The second sector is cut 200 bytes into its data; the track
        // does not fit, so gap 3 is the smallest, 8 bytes.
        {"MfmSectorCutByTheEndOfTheCells",
         mfm,
         {cellSector(1, 3, 1), cellSector(2, 3, 2)},
         (80 + 12 + 4 + 50 + 2 * (12 + 10 + 22 + 12 + 4) + 1024 + 2 + 8 + 200) * 16,
         {{1, 1024, 0, ok}, {2, 200, 0, crc}},
         0,
         1},
        {"FmSectorCutByTheEndOfTheCells",
         fm,
         {cellSector(1, 1, 1)},
         (40 + 6 + 1 + 26 + 6 + 7 + 11 + 6 + 1 + 100) * 16,
         {{1, 100, 0, crc}},
         0,
         1},
    };
}

TEST(DecodeCells, EachCaseGivesTheRecordsAControllerReads) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Cells cells = encodeTrackCells(c.sectors, c.encoding, c.cells);
        // The cut cases rest on the encoder stopping at exactly this cell.
        ASSERT_EQ(cells.count, c.cells);
        const auto track = decode(cells, c.encoding);
        EXPECT_TRUE(track->marksFound);
        EXPECT_EQ(track->badIdCrcs, c.badIdCrcs);
        EXPECT_EQ(track->badDataCrcs, c.badDataCrcs);
        // Must stop the test on a mismatch, as the loop below indexes the expected records by the
        // decoder's count.
        ASSERT_EQ(track->count, static_cast<int>(c.expected.size()));
        for (int i = 0; i < track->count; ++i) {
            const d88::DecodedSector& s = track->sectors[i];
            const Expected& e = c.expected[static_cast<std::size_t>(i)];
            SCOPED_TRACE(e.r);
            EXPECT_EQ(s.id[2], e.r);
            EXPECT_EQ(s.id[0], 0);
            EXPECT_EQ(s.id[1], 1);
            EXPECT_EQ(s.length, e.length);
            EXPECT_EQ(s.deleted, e.deleted);
            EXPECT_EQ(s.status, e.status);
            EXPECT_EQ(s.density,
                      c.encoding == CellEncoding::fm ? d88::kDensitySingle : d88::kDensityDouble);
            // Looked up by number, not by position: where an ID was bad the two lists no longer
            // run side by side. In MfmBadIdCrcGivesNoRecord the second record is the third sector
            // written.
            const CellSector* written = nullptr;
            for (const CellSector& w : c.sectors) {
                if (w.r == e.r) {
                    written = &w;
                }
            }
            ASSERT_NE(written, nullptr);
            // Compares the bytes that were read, 200 of 1024 in the cut MFM sector. Data under a
            // bad CRC must match as well, since the damage is to the CRC and not to the bytes.
            EXPECT_EQ(0, std::memcmp(track->data + s.dataAt, written->data.data(), s.length));
        }
    }
}

TEST(DecodeCells, TheIdCellsAreInTrackOrderAndTheDataFollowEachOther) {
    const Cells cells =
        encodeTrackCells({cellSector(1, 1, 1), cellSector(2, 1, 2)}, CellEncoding::mfm, kCells2hd);
    const auto track = decode(cells, CellEncoding::mfm);
    ASSERT_EQ(track->count, 2);
    // Gap 4a, the index field and gap 1 come first; then the first ID's sync.
    EXPECT_EQ(track->sectors[0].idCell, (80 + 12 + 4 + 50 + 12) * 16);
    // The position counts cells from the start of the track, so it grows from one ID to the next;
    // the first is 158 bytes in, at cell 2528.
    EXPECT_LT(track->sectors[0].idCell, track->sectors[1].idCell);
    EXPECT_EQ(track->sectors[0].dataAt, 0U);
    // Data is packed without the gaps and IDs between: the second sector's begins right after the
    // first's 256 bytes, and used is the sum of both.
    EXPECT_EQ(track->sectors[1].dataAt, 256U);
    EXPECT_EQ(track->used, 512);
    EXPECT_EQ(track->indexMarks, 1);
}

TEST(DecodeCells, AnotherEncodingsTrackHasNoMarks) {
    // The MFM track read as FM, the FM one as MFM, and cells of nothing.
    const Cells mfm = encodeTrackCells({cellSector(1, 1, 1)}, CellEncoding::mfm, kCells2hd);
    const Cells fm = encodeTrackCells({cellSector(1, 0, 1)}, CellEncoding::fm, kCellsFm2hd);
    // Dividing by 8 and multiplying again rounds the count down to the whole bytes the buffer has,
    // so that the decoder is not told of cells past its end.
    const Cells blank{Bytes(kCells2hd / 8, 0), kCells2hd / 8 * 8};
    const Cells ones{Bytes(kCells2hd / 8, 0xFF), kCells2hd / 8 * 8};
    for (const auto& [cells, encoding] :
         {std::pair{mfm, CellEncoding::fm}, std::pair{fm, CellEncoding::mfm},
          std::pair{blank, CellEncoding::mfm}, std::pair{ones, CellEncoding::fm}}) {
        const auto track = decode(cells, encoding);
        // Separates a track without any marks from one whose marks led to no record; a count of 0
        // alone would not tell them apart.
        EXPECT_FALSE(track->marksFound);
        EXPECT_EQ(track->count, 0);
    }
}

TEST(DecodeCells, AnIdWithoutDataIsCountedNotKept) {
    // The data mark is more than a controller's search behind its ID: the
    // data field of the first sector is overwritten with gap bytes.
    Cells cells =
        encodeTrackCells({cellSector(1, 1, 1), cellSector(2, 1, 2)}, CellEncoding::mfm, kCells2hd);
    // Each byte takes two bytes of cells, so the first sector's data sync, 190 bytes into the
    // track, is at index 380.
    const std::size_t dataSync = (80 + 12 + 4 + 50 + 12 + 10 + 22) * 2;
    // 200 bytes cover the sync, the marks and the first 184 bytes of data. The rest of the field
    // stays, but without its mark it is no data field, and the second sector is untouched.
    for (std::size_t i = dataSync; i < dataSync + 200 * 2; i += 2) {
        cells.bits[i] = 0x92;  // 4E in MFM
        cells.bits[i + 1] = 0x54;
    }
    const auto track = decode(cells, CellEncoding::mfm);
    EXPECT_EQ(track->idsWithoutData, 1);
    // The decoder has to go on after the ID it gave up, and find the second sector.
    ASSERT_EQ(track->count, 1);
    EXPECT_EQ(track->sectors[0].id[2], 2);
}

TEST(DecodeCells, SyncsEverywhereStayLinear) {
    // Cells that are all A1 syncs, and all FM ID marks: every window is a
    // candidate, and none leads to a record.
    constexpr std::int64_t kCells = 8 * 1024 * 1024;
    // One MiB of cells, which at 16 cells a mark makes 524,288 candidates.
    Bytes syncs(kCells / 8);
    for (std::size_t i = 0; i < syncs.size(); i += 2) {
        syncs[i] = 0x44;
        syncs[i + 1] = 0x89;
    }
    Bytes marks(kCells / 8);
    for (std::size_t i = 0; i < marks.size(); i += 2) {
        marks[i] = 0xF5;
        marks[i + 1] = 0x7E;
    }
    // A steady clock, so that a change of the system's time during the run cannot spoil the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    const auto a = decode({syncs, kCells}, CellEncoding::mfm);
    const auto b = decode({marks, kCells}, CellEncoding::fm);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(b->count, 0);
    // Shows that the marks were really taken up: what follows each is read as an ID, and its CRC
    // fails. Without this the time limit could be met by a decoder that skipped them.
    EXPECT_GT(b->badIdCrcs, 0);
    // Generous for work that grows with the length of the track. Scanning to the end from each of
    // the 524,288 candidates would take some 137 billion steps and go far beyond it.
    EXPECT_LT(seconds, 2.0);
}

TEST(DecodeCells, Crc16CcittOfTheCheckString) {
    const char* text = "123456789";
    // 0x29B1 is the published check value for a start of 0xFFFF; the same polynomial started from
    // 0 gives 0x31C3. The length of 9 leaves out the string's closing zero.
    EXPECT_EQ(d88::crc16Ccitt(reinterpret_cast<const unsigned char*>(text), 9, 0xFFFF), 0x29B1);
}

}  // namespace

// ------------------------------------------------ HFE and HxC MFM, read in parts

namespace {

// Gives no bytes both for a file that cannot be opened and for an empty one; SAMPLE_OR_SKIP takes
// either as a missing sample.
Bytes readWhole(const std::string& path) {
    Bytes bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return bytes;
    }
    unsigned char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(f);
    return bytes;
}

// Declares two names in the calling test, the file's bytes and, with Path added, where it lies,
// which is why it is not wrapped in a block. FAIL and GTEST_SKIP both return from the function
// around them, so it belongs directly in a test body and not in a helper that returns a value.
#define SAMPLE_OR_SKIP(var, file)                                                 \
    const std::string var##Path = std::string(CUTTER_SAMPLES_DIR) + "/" + (file); \
    const Bytes var = readWhole(var##Path);                                       \
    if (var.empty()) {                                                            \
        if (CUTTER_SAMPLES_REQUIRED) FAIL() << var##Path << " is not here";       \
        GTEST_SKIP() << var##Path << " is not here";                              \
    }

// The cells of one side of an HFE cylinder, taken block by block.
std::int64_t sideCells(const Bytes& file, const d88::HfeHeader& header, int cylinder, int side,
                       unsigned char* cells, std::int64_t room) {
    // The list's place is given in blocks of 512 bytes, and each cylinder has an entry of four:
    // with the list in block 1, cylinder 3 is at 512 + 12 = 524.
    const std::size_t entryAt =
        header.trackListBlock * 512 + static_cast<std::size_t>(cylinder) * 4;
    const d88::CellTrackPlace place = d88::hfeTrackPlace(file.data() + entryAt);
    d88::HfeSideCells side0(header.version, side, place.length, cells, room);
    // The same blocks are fed in for either side, since an HFE block carries both; which half
    // counts was settled by the side given above. They must go in by order, as the cells are
    // joined one block after the other.
    for (std::int64_t k = 0; k < d88::HfeSideCells::blocksOf(place.length); ++k) {
        side0.addBlock(file.data() + place.position + k * 512, 512);
    }
    return side0.count();
}

}  // namespace

TEST(HfeSample, EverySectorIsTheRawImages) {
    SAMPLE_OR_SKIP(hfe, "sector_test_360k.hfe");
    SAMPLE_OR_SKIP(img, "sector_test_360k.img");
    d88::HfeHeader header;
    ASSERT_TRUE(d88::readHfeHeader(hfe.data(), hfe.size(), header));
    EXPECT_EQ(header.version, 1);
    EXPECT_EQ(header.sides, 2);
    EXPECT_EQ(header.encoding, 0);
    EXPECT_EQ(header.bitRate, 250U);
    // Static, to keep the buffer off the stack; it is filled afresh for each side.
    static unsigned char cells[32768];
    auto track = std::make_unique<DecodedTrack>();
    for (int cylinder = 0; cylinder < 40; ++cylinder) {
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(cylinder * 2 + side);
            const std::int64_t count = sideCells(hfe, header, cylinder, side, cells, sizeof cells);
            // The encoding passed in is what the track is expected to be, the result what was
            // found, so both have to agree here.
            EXPECT_EQ(d88::decodeIbmTrack(cells, count, CellEncoding::mfm, *track),
                      d88::FoundEncoding::mfm);
            ASSERT_EQ(track->count, 9);
            for (int i = 0; i < track->count; ++i) {
                const d88::DecodedSector& s = track->sectors[i];
                EXPECT_EQ(s.id[0], cylinder);
                EXPECT_EQ(s.id[1], side);
                // Stops the test before a wrong number can send the offset below outside the raw
                // image.
                ASSERT_GE(s.id[2], 1);
                ASSERT_LE(s.id[2], 9);
                EXPECT_EQ(s.status, d88::kStatusNormal);
                ASSERT_EQ(s.length, 512);
                // The raw image is ordered by cylinder, side and sector number, whatever order the
                // track has them in. Cylinder 1, side 0, sector 3 is at (2 * 9 + 2) * 512 =
                // 10,240.
                const std::size_t at = ((cylinder * 2 + side) * 9 + (s.id[2] - 1)) * 512U;
                EXPECT_EQ(0, std::memcmp(track->data + s.dataAt, img.data() + at, 512));
            }
        }
    }
}

// The builder's HFE files of both versions, and its HxC MFM file, read a
// cylinder at a time by the parts above: every side holds the disk's
// sectors, track 0 in FM as its header's alternate encoding says.
TEST(CellImages, TheBuiltFilesHoldTheDisksSectors) {
    Disk disk = softwareDisk('A');
    // Keeps tracks 0 to 5, three cylinders of two sides, enough for the FM track and several MFM
    // ones.
    disk.tracks.erase(disk.tracks.lower_bound(6), disk.tracks.end());
    const Bytes v1 = buildHfe(disk);
    const Bytes v3 = buildHfe(disk, {3, true});
    const Bytes mfm = buildHxcMfm(disk);
    static unsigned char cells[65536];
    auto track = std::make_unique<DecodedTrack>();
    for (const Bytes* hfe : {&v1, &v3}) {
        d88::HfeHeader header;
        ASSERT_TRUE(d88::readHfeHeader(hfe->data(), hfe->size(), header));
        EXPECT_EQ(header.version, hfe == &v1 ? 1 : 3);
        EXPECT_EQ(header.tracks, 3);
        EXPECT_EQ(d88::hfeTrackEncoding(header, 0, 0), 2);
        EXPECT_EQ(d88::hfeTrackEncoding(header, 0, 1), 0);
        EXPECT_EQ(d88::hfeTrackEncoding(header, 1, 0), 0);
        for (int t = 0; t < 6; ++t) {
            SCOPED_TRACE(t);
            const std::int64_t count = sideCells(*hfe, header, t / 2, t % 2, cells, 32768);
            // Up to 8 cells may be missing, as the file stores whole bytes.
            EXPECT_GE(count, kTrackCells - 8);
            const CellEncoding expected = t == 0 ? CellEncoding::fm : CellEncoding::mfm;
            EXPECT_EQ(d88::decodeIbmTrack(cells, count, expected, *track),
                      t == 0 ? d88::FoundEncoding::fm : d88::FoundEncoding::mfm);
            ASSERT_EQ(track->count, 26);
            for (int i = 0; i < 26; ++i) {
                const Sector& s = disk.tracks[t].sectors[static_cast<std::size_t>(i)];
                EXPECT_EQ(track->sectors[i].id[2], s.r);
                // Taken from the disk, not fixed, because the sector size can differ between
                // tracks. It must stop on a mismatch, so that the comparison does not read past
                // the decoded data.
                ASSERT_EQ(track->sectors[i].length, s.data.size());
                EXPECT_EQ(0, std::memcmp(track->data + track->sectors[i].dataAt, s.data.data(),
                                         s.data.size()));
            }
        }
    }
    d88::MfmHeader header;
    ASSERT_TRUE(d88::readMfmHeader(mfm.data(), mfm.size(), header));
    EXPECT_EQ(header.tracks, 3);
    for (int t = 0; t < 6; ++t) {
        // Entries are 11 bytes long and here follow the tracks in order: the one for track 2
        // starts 22 bytes into the list and must name cylinder 1, side 0.
        const d88::MfmTrackEntry e =
            d88::mfmTrackEntry(mfm.data() + header.trackList + 11 * static_cast<std::size_t>(t));
        EXPECT_EQ(e.cylinder * 2 + e.side, t);
        std::memcpy(cells, mfm.data() + e.place.position, static_cast<std::size_t>(e.place.length));
        // The length is in bytes, hence the 8. MFM is passed for track 0 as well, though that one
        // is FM on this disk, so its 26 sectors are there only if the decoder also tries the other
        // encoding.
        d88::decodeIbmTrack(cells, e.place.length * 8, CellEncoding::mfm, *track);
        EXPECT_EQ(track->count, 26);
    }
}

// The reader presents the real HFE sample as the raw image of the same
// disk: every sector of 40 cylinders, two sides, nine of 512 bytes.
TEST(HfeSample, TheReaderPresentsTheRawImagesSectors) {
    SAMPLE_OR_SKIP(hfe, "sector_test_360k.hfe");
    SAMPLE_OR_SKIP(img, "sector_test_360k.img");
    D88Image image;
    // Opened by its path, unlike the test above: this goes through the reader's own recognition of
    // the file and its own reading of the tracks.
    ASSERT_TRUE(image.open(hfePath.c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    unsigned char sector[512];
    for (int t = 0; t < 80; ++t) {
        for (int r = 1; r <= 9; ++r) {
            // Puts track and sector in one number: 1205 is track 12, sector 5.
            SCOPED_TRACE(t * 100 + r);
            // The 2 is the size code, 128 << 2 = 512, and has to match the ID along with cylinder,
            // head and number.
            ASSERT_EQ(image.readSector(t, t / 2, t % 2, r, 2, sector, 512), 512);
            EXPECT_EQ(0, std::memcmp(sector, img.data() + (t * 9 + r - 1) * 512U, 512));
        }
    }
    // Track 80 would be cylinder 40, one past the last; nothing is read and the result is 0, not
    // an error.
    EXPECT_EQ(image.readSector(80, 40, 0, 1, 2, sector, 512), 0);
    // One for each side of the 40 cylinders.
    EXPECT_EQ(image.container().count(d88::StoredCount::mfmTracks), 80);
    EXPECT_EQ(image.container().count(d88::StoredCount::dataCrcErrors), 0);
}

// FM kept at twice its rate is found at half the cells, whatever their
// count: here 83,333 cells of FM, 166,666 stored, no whole byte at the end.
TEST(DecodeIbmTrack, FindsFmAtHalfTheCells) {
    const std::vector<CellSector> sectors = {cellSector(1, 0, 1), cellSector(2, 0, 2),
                                             cellSector(3, 0, 3)};
    Cells cells = doubledCells(encodeTrackCells(sectors, CellEncoding::fm, kCellsFm2hd));
    // 166,666 is not a multiple of 8, so the last byte holds two cells; a decoder that counted
    // bytes would be off here.
    ASSERT_EQ(cells.count, 2 * kCellsFm2hd);
    auto track = std::make_unique<DecodedTrack>();
    // MFM is passed in although the track is FM, so the result shows that the decoder halved the
    // cells by itself.
    EXPECT_EQ(d88::decodeIbmTrack(cells.bits.data(), cells.count, CellEncoding::mfm, *track),
              d88::FoundEncoding::fm);
    ASSERT_EQ(track->count, 3);
    for (int i = 0; i < 3; ++i) {
        // The records must say single density, as FM does, and not what the doubled rate suggests.
        EXPECT_EQ(track->sectors[i].density, d88::kDensitySingle);
        EXPECT_EQ(0, std::memcmp(track->data + track->sectors[i].dataAt,
                                 sectors[static_cast<std::size_t>(i)].data.data(), 128));
    }
}
