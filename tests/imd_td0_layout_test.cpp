// The IMD and TD0 layouts and the Teledisk expander, as units: what each
// decodes into the store, its facts about the file, and where it stops.
// The whole containers, presented as D88 images, are tested with the
// others in container_test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/decoded_disk.h"
#include "formats/imd_layout.h"
#include "formats/td0_layout.h"
#include "formats/td_expand.h"
#include "image_builder.h"
#include "td_compress.h"

using namespace imagebuilder;

namespace {

// The place reached in a file held in memory. The bytes are borrowed, so they must outlive the
// scan, and `at` must not pass their size, since pullMemory subtracts it unsigned.
struct Memory {
    const Bytes* bytes;
    std::size_t at;
};

// Hands over what is left when less than `size` remains, and then 0 on each further call, which is
// how a scan learns that the file has ended. With 10 bytes left, a request for 16 gives 10.
std::size_t pullMemory(void* context, unsigned char* dest, std::size_t size) {
    auto& m = *static_cast<Memory*>(context);
    const std::size_t n = std::min(size, m.bytes->size() - m.at);
    // An empty vector may have a null data(), which memcpy does not accept even for a size of
    // zero.
    if (n > 0) std::memcpy(dest, m.bytes->data() + m.at, n);
    m.at += n;
    return n;
}

// next() is kept in an int, so that a byte 0xFF stays apart from the negative value that ends the
// stream.
Bytes expandWithReader(const Bytes& stream) {
    Memory m = {&stream, 0};
    d88::TdExpander e;
    e.start(pullMemory, &m);
    Bytes out;
    for (int c = e.next(); c >= 0; c = e.next()) out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

// One decoded sector: its entry and data.
struct Decoded {
    // C, H, R and N in that order, as they stand at the front of the entry.
    unsigned char id[4];
    int density, deleted, status;
    Bytes data;
};

// The disk holds offsets into the shared store, which the next scan writes over. The tracks are
// copies, so they can still be compared after another file has been scanned.
struct Scanned {
    d88::DecodedDisk disk;
    std::vector<std::vector<Decoded>> tracks;  // by track index
};

// Copies the sectors out of the store. An entry holds a length but no data offset: the data of a
// track's sectors lie one after another in entry order, so the offset is a running sum. With
// track.data at 1000 and lengths of 128 and 256, the third sector's data start at 1384.
void collect(Scanned& s) {
    // One vector for each possible track, so that a test can index a track with no sectors and
    // find it empty.
    s.tracks.assign(d88::kMaxTracks, {});
    const unsigned char* store = d88::decodedStore();
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        const d88::DecodedTrack& track = s.disk.tracks[t];
        std::uint32_t data = track.data;
        for (int i = 0; i < track.count; ++i) {
            const unsigned char* e = store + track.table + i * d88::kDecodedEntrySize;
            Decoded d = {};
            std::memcpy(d.id, e, 4);
            d.density = e[d88::kDecodedDensityOffset];
            d.deleted = e[d88::kDecodedDeletedOffset];
            d.status = e[d88::kDecodedStatusOffset];
            const std::uint32_t length = d88::le16(e + d88::kDecodedLengthOffset);
            d.data.assign(store + data, store + data + length);
            data += length;
            s.tracks[static_cast<std::size_t>(t)].push_back(d);
        }
    }
}

// Scans from byte 0, since the IMD header line is read through pullMemory like the rest. The
// sectors are collected at once, before another scan can reuse the store.
Scanned scanImdBytes(const Bytes& file, d88::ImdFacts& facts) {
    Scanned s;
    Memory m = {&file, 0};
    d88::StoreWriter w(d88::decodedStore(), d88::kDecodedDiskBytes, s.disk);
    d88::scanImd(pullMemory, &m, w, s.disk, facts);
    collect(s);
    return s;
}

Scanned scanTd0Bytes(const Bytes& file, d88::Td0Facts& facts) {
    Scanned s;
    // The header reaches scanTd0 through file.data(), so pulling starts right behind it. The file
    // must hold at least kTd0HeaderSize bytes, or the count left in pullMemory would wrap.
    Memory m = {&file, d88::kTd0HeaderSize};
    d88::StoreWriter w(d88::decodedStore(), d88::kDecodedDiskBytes, s.disk);
    d88::scanTd0(file.data(), pullMemory, &m, w, s.disk, facts);
    collect(s);
    return s;
}

// A disk of two tracks whose sectors show each thing a record can say.
Disk recordsDisk() {
    Disk d;
    d.media = 0x00;
    Track fm;
    // Three uniform FM sectors, each filled with its own number, so that data given to the wrong
    // sector would show. With the seven of track 1 they make the ten sectors the tests count.
    for (int r = 1; r <= 3; ++r) {
        Sector s = sector(0, 0, r, 0, 128, static_cast<std::uint8_t>(r));
        s.density = 0x40;
        fm.sectors.push_back(s);
    }
    d.tracks[0] = fm;
    Track t;
    t.sectors.push_back(sector(0, 1, 1, 1, 256, 0x11));                 // uniform
    t.sectors.push_back(withDataLength(sector(0, 1, 2, 1, 256), 256));  // E5 fill
    Sector varied = sector(0, 1, 3, 1, 256);
    // As 7 is odd, i * 7 modulo 256 takes 256 different values: no fill byte and no repeated pair
    // can stand for this sector, and it has to be stored in full.
    for (std::size_t i = 0; i < varied.data.size(); ++i)
        varied.data[i] = static_cast<std::uint8_t>(i * 7);
    t.sectors.push_back(varied);
    // This copy and the next keep the varied data, so three sectors in all cannot be stored as a
    // fill.
    Sector deleted = varied;
    deleted.r = 4;
    deleted.deleted = 0x10;
    t.sectors.push_back(deleted);
    Sector error = varied;
    error.r = 5;
    error.status = 0xB0;
    t.sectors.push_back(error);
    // Deleted and in error at once, with uniform data: together with the two copies above it
    // brings both the deleted and the error sectors to two.
    Sector both = sector(0, 1, 6, 1, 256, 0x22);
    both.deleted = 0x10;
    both.status = 0xB0;
    t.sectors.push_back(both);
    Sector other = sector(7, 0, 7, 1, 256, 0x33);  // an ID of another cylinder and head
    t.sectors.push_back(other);
    d.tracks[1] = t;
    return d;
}

// Compares sectors in their stored order. `g` moves on only for sectors that should have been
// decoded; with emptyIsRecord false, a sector without data is expected to have left no entry at
// all.
void expectSame(const Disk& disk, const Scanned& s, bool emptyIsRecord) {
    for (const auto& [t, track] : disk.tracks) {
        const auto& got = s.tracks[static_cast<std::size_t>(t)];
        std::size_t g = 0;
        for (const Sector& want : track.sectors) {
            // A given dataLength goes before the size of the data when deciding whether a sector
            // is empty.
            const bool empty = want.dataLength.value_or(want.data.size()) == 0;
            if (empty && !emptyIsRecord) continue;
            // A failed ASSERT leaves this function but not the test that called it. It has to come
            // before got[g] is read.
            ASSERT_LT(g, got.size()) << "track " << t;
            const Decoded& d = got[g++];
            EXPECT_EQ(d.id[0], want.c);
            EXPECT_EQ(d.id[1], want.h);
            EXPECT_EQ(d.id[2], want.r);
            EXPECT_EQ(d.id[3], want.n);
            EXPECT_EQ(d.density, want.density) << "track " << t << " R " << int(want.r);
            EXPECT_EQ(d.deleted, want.deleted) << "track " << t << " R " << int(want.r);
            EXPECT_EQ(d.status, want.status) << "track " << t << " R " << int(want.r);
            if (!empty) {
                EXPECT_EQ(d.data, want.data) << "track " << t << " R " << int(want.r);
            }
        }
        // Catches decoded sectors beyond those wanted, which the loop above would not visit.
        EXPECT_EQ(g, got.size()) << "track " << t;
    }
}

TEST(TdExpander, ExpandsWhatTheBuildersCompressorWrites) {
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(24);
    Bytes noise(20000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    Bytes text;
    for (int i = 0; i < 3000; ++i) {
        const std::string line =
            "track " + std::to_string(i % 77) + " sector " + std::to_string(i % 26);
        text.insert(text.end(), line.begin(), line.end());
    }
    // Enough symbols for the tree's weights to be halved many times over.
    const Bytes runs(300000, 0xE5);
    const Bytes one = {0x41};
    // The four inputs differ in kind: noise that hardly compresses, text with repeats at a
    // distance, one long run, and a single byte.
    for (const Bytes* data : std::vector<const Bytes*>{&noise, &text, &runs, &one}) {
        const Bytes stream = lzhufCompress(*data);
        EXPECT_EQ(expandWithReader(stream), *data) << data->size() << " bytes";
        // The builder's own expander must agree as well, so that a failure of the line above alone
        // points at TdExpander and not at the compressor.
        EXPECT_EQ(lzhufExpand(stream), *data) << data->size() << " bytes";
    }
    // Shows that the long run really is stored as copies: 300,000 bytes must shrink below 15,000.
    EXPECT_LT(lzhufCompress(runs).size(), runs.size() / 20);
}

TEST(TdExpander, EndsWhereItsBytesEndAndHalfwayCopiesStopThere) {
    EXPECT_TRUE(expandWithReader({}).empty());
    // With one repeated byte, any correct beginning of the output is a run of 0x20. The test can
    // thus check the cut stream without knowing at which byte it stops.
    const Bytes data(5000, 0x20);
    Bytes stream = lzhufCompress(data);
    stream.resize(stream.size() / 2);
    const Bytes got = expandWithReader(stream);
    EXPECT_LT(got.size(), data.size());
    EXPECT_EQ(got, Bytes(got.size(), 0x20));
}

TEST(ImdLayout, EveryRecordTypeModeAndMap) {
    const Disk disk = recordsDisk();
    d88::ImdFacts facts;
    const Bytes file = buildImd(disk, {"1.17", "two\r\nlines", true});
    ASSERT_TRUE(d88::looksLikeImd(file.data(), file.size()));
    const Scanned s = scanImdBytes(file, facts);
    EXPECT_EQ(facts.refusal, nullptr);
    EXPECT_STREQ(facts.damage, "");
    EXPECT_STREQ(facts.version, "1.17");
    EXPECT_STREQ(facts.date, "24/12/2026 12:00:00");
    EXPECT_EQ(std::string(facts.comment, facts.comment + facts.commentLength), "two\r\nlines");
    // One bit for each mode met: modes 2 and 5 give 4 | 32 = 36. The shifts bind tighter than the
    // or.
    EXPECT_EQ(facts.modes, 1u << 2 | 1u << 5);
    EXPECT_EQ(facts.fmTracks, 1);
    EXPECT_EQ(facts.tracks, 2);
    EXPECT_EQ(facts.sectors, 10);
    EXPECT_EQ(facts.compressedSectors, 7);  // all but the three varied
    EXPECT_EQ(facts.deletedSectors, 2);
    EXPECT_EQ(facts.errorSectors, 2);
    // One cylinder map and one head map, both due to track 1's sector 7, whose ID says cylinder 7
    // and head 0. Track 0's IDs match their track and need neither.
    EXPECT_EQ(facts.cylinderMaps, 1);
    EXPECT_EQ(facts.headMaps, 1);
    // recordsDisk has no empty sector, so the last argument makes no difference here.
    expectSame(disk, s, false);
}

TEST(ImdLayout, RecordTypesAsStoredFromZeroToEight) {
    // One track of nine sectors of 128 bytes, record type r - 1 for sector
    // r, built byte by byte: data records hold 0x5A x 128, filled ones 0xC3.
    std::string text = "IMD 1.18: 01/01/2000 00:00:00\r\n\x1A";
    Bytes file(text.begin(), text.end());
    // Mode 3, cylinder 0, head 0, nine sectors, size code 0 for 128 bytes, then the sector numbers
    // 1 to 9.
    const Bytes head = {3, 0, 0, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    file.insert(file.end(), head.begin(), head.end());
    for (int type = 0; type <= 8; ++type) {
        file.push_back(static_cast<std::uint8_t>(type));
        // An unavailable sector is its type byte alone; the next record's type follows at once.
        if (type == 0) continue;
        // Even types carry one fill byte for the whole sector, odd ones all 128 bytes.
        if (type % 2 == 0) {
            file.push_back(0xC3);
        } else {
            file.insert(file.end(), 128, 0x5A);
        }
    }
    d88::ImdFacts facts;
    const Scanned s = scanImdBytes(file, facts);
    struct Want {
        int r, deleted, status, fill;
    };
    // For types 1 to 8, type - 1 works as three bits: 1 for filled, 2 for deleted, 4 for a data
    // error. Type 8 gives 7, all three, and is sector 9 here; type 5 gives 4, an error with its
    // data in full, and is sector 6.
    const Want wants[] = {{2, 0, 0, 0x5A},       {3, 0, 0, 0xC3},      {4, 0x10, 0, 0x5A},
                          {5, 0x10, 0, 0xC3},    {6, 0, 0xB0, 0x5A},   {7, 0, 0xB0, 0xC3},
                          {8, 0x10, 0xB0, 0x5A}, {9, 0x10, 0xB0, 0xC3}};
    ASSERT_EQ(s.tracks[0].size(), 8u);  // sector 1's record is unavailable: none
    for (std::size_t i = 0; i < 8; ++i) {
        const Decoded& d = s.tracks[0][i];
        EXPECT_EQ(d.id[2], wants[i].r);
        EXPECT_EQ(d.deleted, wants[i].deleted) << "R " << wants[i].r;
        EXPECT_EQ(d.status, wants[i].status) << "R " << wants[i].r;
        EXPECT_EQ(d.data, Bytes(128, static_cast<std::uint8_t>(wants[i].fill)))
            << "R " << wants[i].r;
        EXPECT_EQ(d.density, 0x00);
    }
    EXPECT_EQ(facts.unavailableSectors, 1);
}

TEST(ImdLayout, ASizeTableGivesEachSectorItsLength) {
    std::string text = "IMD 1.18: 01/01/2000 00:00:00\r\n\x1A";
    Bytes file(text.begin(), text.end());
    // Mode 0, cylinder 4, head 1, two sectors, and 0xFF in place of a size code to announce a
    // table. After the numbers 1 and 2 come the lengths, low byte first: 0x0080 = 128 and 0x0200 =
    // 512. Then a filled record of 0xAA, and the type byte of a full one whose data are added
    // below.
    const Bytes head = {0, 4, 1, 2, 0xFF, 1, 2, 0x80, 0, 0x00, 0x02, 2, 0xAA, 1};
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), 512, 0x77);
    d88::ImdFacts facts;
    const Scanned s = scanImdBytes(file, facts);
    // Cylinder 4, head 1 is track 2 * 4 + 1 = 9.
    ASSERT_EQ(s.tracks[9].size(), 2u);
    EXPECT_EQ(s.tracks[9][0].data, Bytes(128, 0xAA));
    // No size code is stored for these sectors, so N must follow from the length: 128 gives 0 and
    // 512 gives 2.
    EXPECT_EQ(s.tracks[9][0].id[3], 0);
    EXPECT_EQ(s.tracks[9][0].density, 0x40);  // mode 0: FM at 500 kbps
    EXPECT_EQ(s.tracks[9][1].data, Bytes(512, 0x77));
    EXPECT_EQ(s.tracks[9][1].id[3], 2);
    EXPECT_EQ(facts.sizeTables, 1);
}

TEST(ImdLayout, AFileCutInATrackSaysWhereAndKeepsTheTracksBefore) {
    const Disk disk = recordsDisk();
    const Bytes whole = buildImd(disk);
    // Track 1's header starts after track 0's 5 + 3 header bytes and three
    // filled records of 2 bytes.
    const std::size_t text =
        static_cast<std::size_t>(std::find(whole.begin(), whole.end(), 0x1A) - whole.begin()) + 1;
    const std::size_t track1 = text + 5 + 3 + 3 * 2;
    // Track 1 has seven sectors, so each of its maps takes 7 bytes: behind the 5 header bytes they
    // end at 12, 19 and 26. The last cut leaves the first record of 2 bytes and the type byte of
    // the second, hence one whole sector. A cut exactly between tracks is no damage.
    struct Cut {
        std::size_t size;
        const char* damage;
        std::size_t sectorsOfTrack1;
    };
    const Cut cuts[] = {
        {track1, "", 0},
        {track1 + 3, "the file ends in the header of track 1", 0},
        {track1 + 5 + 3, "the file ends in the sector map of track 1", 0},
        {track1 + 5 + 7 + 3, "the file ends in the cylinder map of track 1", 0},
        {track1 + 5 + 14 + 3, "the file ends in the head map of track 1", 0},
        {track1 + 5 + 21 + 2 + 1, "the file ends in the sectors of track 1", 1},
    };
    for (const Cut& c : cuts) {
        d88::ImdFacts facts;
        const Scanned s = scanImdBytes(cutTo(whole, c.size), facts);
        EXPECT_STREQ(facts.damage, c.damage) << c.size;
        EXPECT_EQ(s.tracks[0].size(), 3u) << c.size;
        EXPECT_EQ(s.tracks[1].size(), c.sectorsOfTrack1) << c.size;
    }
    // Two sectors need a size table of 4 bytes, and only one of them is there.
    Bytes sizeTable = {'I',  'M', 'D', ' ', '1', '.',  '1', '8', ':',
                       0x1A, 3,   0,   0,   2,   0xFF, 1,   2,   0x00};
    d88::ImdFacts facts;
    scanImdBytes(sizeTable, facts);
    EXPECT_STREQ(facts.damage, "the file ends in the size table of track 0");
    // Head and size code are 0 here, so mode 6 alone has to cause the message.
    Bytes wrongMode = {'I', 'M', 'D', ' ', '1', '.', '1', '8', ':', 0x1A, 6, 0, 0, 0, 0};
    d88::ImdFacts wrong;
    scanImdBytes(wrongMode, wrong);
    EXPECT_STREQ(wrong.damage, "a mode, head or size no IMD file holds, in track 0");
}

TEST(ImdLayout, KnownByItsHeaderLine) {
    const std::string yes[] = {"IMD 1.18: 24/12/2026", "IMD 1.17:", "IMD 1.0:"};
    // Each lacks one thing: the version, the colon, the capitals, or all that follows the three
    // letters.
    const std::string no[] = {"IMD :", "IMD 1.18 24/12", "imd 1.18:", "IMD"};
    for (const std::string& s : yes) {
        EXPECT_TRUE(d88::looksLikeImd(reinterpret_cast<const unsigned char*>(s.data()), s.size()))
            << s;
    }
    for (const std::string& s : no) {
        EXPECT_FALSE(d88::looksLikeImd(reinterpret_cast<const unsigned char*>(s.data()), s.size()))
            << s;
    }
}

TEST(Td0Layout, EveryEncodingBothSignaturesAndTheFlags) {
    Disk disk = recordsDisk();
    // A sector with an ID but no data. It must come back as an entry of length 0, which is why
    // expectSame gets true below and the sectors count 11 instead of 10.
    Sector none = sector(0, 1, 8, 1, 0);
    none.status = 0xF0;
    disk.tracks[1].sectors.push_back(none);
    for (const int encoding : {0, 1, 2}) {
        for (const bool compressed : {false, true}) {
            d88::Td0Facts facts;
            const Bytes file = buildTd0(disk, {compressed, "a comment", encoding, 21});
            ASSERT_TRUE(d88::looksLikeTd0(file.data(), file.size()));
            const Scanned s = scanTd0Bytes(file, facts);
            // Names the combination in the failures that follow, as the same lines run six times.
            SCOPED_TRACE("encoding " + std::to_string(encoding) + (compressed ? " td" : " TD"));
            EXPECT_EQ(facts.refusal, nullptr);
            EXPECT_EQ(facts.compressed, compressed);
            EXPECT_EQ(facts.version, 21);
            EXPECT_FALSE(facts.headerCrcBad);
            EXPECT_TRUE(facts.hasComment);
            EXPECT_FALSE(facts.commentCrcBad);
            EXPECT_EQ(std::string(facts.comment, facts.comment + facts.commentLength), "a comment");
            EXPECT_EQ(facts.badTrackCrcs, 0);
            EXPECT_EQ(facts.badDataCrcs, 0);
            EXPECT_EQ(facts.badBlocks, 0);
            EXPECT_TRUE(facts.endMarkMet);
            EXPECT_EQ(facts.fmTracks, 1);
            EXPECT_EQ(facts.sectors, 11);
            EXPECT_EQ(facts.crcErrorSectors, 2);
            EXPECT_EQ(facts.deletedSectors, 2);
            EXPECT_EQ(facts.noDataSectors, 1);
            // Asked for patterns, the builder still stores the varied sectors raw, as they are no
            // repeated pair, so both bits are expected. The or binds tighter than the conditional
            // and belongs to its last branch.
            const unsigned met = encoding == 0   ? d88::kTd0RawEncoding
                                 : encoding == 2 ? d88::kTd0RunEncoding
                                                 : d88::kTd0RawEncoding | d88::kTd0PatternEncoding;
            EXPECT_EQ(facts.encodings, met);
            expectSame(disk, s, true);
        }
    }
}

// One track of one 512-byte sector whose data block is given as stored.
Bytes oneSectorTd0(const Bytes& block, std::uint8_t check) {
    Bytes file = {'T', 'D', 0, 0, 21, 0, 1, 0, 0, 1, 0, 0};
    // The CRC covers the first ten bytes and is stored in the last two of the header's twelve.
    put16(file, 10, td0Crc(file, 0, 10));
    Bytes track = {1, 0, 0, 0};
    // A track header keeps only the low byte of the CRC of its first three bytes.
    track[3] = static_cast<std::uint8_t>(td0Crc(track, 0, 3));
    file.insert(file.end(), track.begin(), track.end());
    // C, H, R, N = 2 for 512 bytes, no flags, and the check byte of the decoded data.
    const Bytes head = {0, 0, 1, 2, 0, check};
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), block.begin(), block.end());
    // Stands where the next track's sector count would be and ends the tracks; endMarkMet depends
    // on it.
    file.push_back(0xFF);
    return file;
}

TEST(Td0Layout, DataBlocksAsStored) {
    // 100 times four bytes, three literal bytes and 109 more: 400 + 3 + 109 = 512, exactly the
    // sector.
    Bytes fragments;  // what the run block below writes
    for (int i = 0; i < 100; ++i) fragments.insert(fragments.end(), {1, 2, 3, 4});
    fragments.insert(fragments.end(), {9, 9, 9});
    for (int i = 0; i < 109; ++i) fragments.push_back(0xEE);
    // A block starts with its length, low byte first, counted from the encoding byte behind it. In
    // the pattern case 5 covers the encoding 1, the count 0x0100 = 256 and the pair to repeat,
    // which makes 512 bytes. In the short run case, 1 and 10 mean ten units of 2^1 bytes: 20
    // bytes, with zeros for the rest.
    struct Case {
        const char* what;
        Bytes block;
        Bytes want;
        bool wrong;
    };
    const Case cases[] = {
        {"pattern",
         {5, 0, 1, 0, 1, 0x12, 0x34},
         [] {
             Bytes b;
             for (int i = 0; i < 256; ++i) b.insert(b.end(), {0x12, 0x34});
             return b;
         }(),
         false},
        {"two patterns",
         {9, 0, 1, 0x80, 0, 0xAA, 0xBB, 0x80, 0, 0xCC, 0xDD},
         [] {
             Bytes b;
             for (int i = 0; i < 128; ++i) b.insert(b.end(), {0xAA, 0xBB});
             for (int i = 0; i < 128; ++i) b.insert(b.end(), {0xCC, 0xDD});
             return b;
         }(),
         false},
        {"runs of 2^n bytes",
         {20, 0, 2, 2, 100, 1, 2, 3, 4, 0, 3, 9, 9, 9, 0, 109, 0xEE},
         {},
         true},
        {"runs short of the sector",
         {5, 0, 2, 1, 10, 0x55, 0x66},
         [] {
             Bytes b;
             for (int i = 0; i < 10; ++i) b.insert(b.end(), {0x55, 0x66});
             b.resize(512, 0);
             return b;
         }(),
         true},
        {"an unknown encoding", {3, 0, 7, 1, 2}, Bytes(512, 0), true},
    };
    for (const Case& c : cases) {
        Bytes want = c.want;
        if (std::string(c.what) == "runs of 2^n bytes") {
            want = fragments;  // 400 + 3 + 1 literal byte short: 109 literal then zeros
            want.resize(512, 0);
        }
        Bytes block = c.block;
        if (std::string(c.what) == "runs of 2^n bytes") {
            // The length stays 0 until the 109 literal bytes have been added: 16 + 109 = 125
            // bytes, less the length field itself, gives 123.
            block = {0, 0, 2, 2, 100, 1, 2, 3, 4, 0, 3, 9, 9, 9, 0, 109};
            block.insert(block.end(), 109, 0xEE);
            put16(block, 0, static_cast<std::uint32_t>(block.size() - 2));
        }
        d88::Td0Facts facts;
        // The check is taken over the expected sector, zeros included. A block that is cut short
        // or unknown therefore counts in badBlocks but not in badDataCrcs, unless the decoded
        // bytes differ.
        const Scanned s = scanTd0Bytes(
            oneSectorTd0(block, static_cast<std::uint8_t>(td0Crc(want, 0, want.size()))), facts);
        ASSERT_EQ(s.tracks[0].size(), 1u) << c.what;
        EXPECT_EQ(s.tracks[0][0].data, want) << c.what;
        EXPECT_EQ(facts.badBlocks,
                  std::string(c.what) == "runs of 2^n bytes" ? 0 : (c.wrong ? 1 : 0))
            << c.what;
        EXPECT_EQ(facts.badDataCrcs, 0) << c.what;
        // After a bad block the scan must still find the end mark, so it has to go by the block's
        // stored length.
        EXPECT_TRUE(facts.endMarkMet) << c.what;
    }
}

TEST(Td0Layout, FailingChecksAreCountedNotFatal) {
    // Built without compression, so that single bytes can be changed at known offsets.
    Bytes file = buildTd0(recordsDisk(), {false, "c", 0, 21});
    file[10] ^= 1;  // the header's CRC
    file[12] ^= 1;  // the comment's
    // Behind the 12 header bytes come 10 for the comment's own header and 2 for its text, which
    // puts track 0 at 24.
    const std::size_t track0 = 12 + 10 + 2;
    file[track0 + 3] ^= 1;      // track 0's check byte
    // Past the 4 bytes of the track header, the check is the sixth byte of the sector header:
    // offset 24 + 4 + 5 = 33.
    file[track0 + 4 + 5] ^= 1;  // its first sector's data check
    d88::Td0Facts facts;
    const Scanned s = scanTd0Bytes(file, facts);
    EXPECT_TRUE(d88::looksLikeTd0(file.data(), file.size()));
    EXPECT_TRUE(facts.headerCrcBad);
    EXPECT_TRUE(facts.commentCrcBad);
    EXPECT_EQ(facts.badTrackCrcs, 1);
    EXPECT_EQ(facts.badDataCrcs, 1);
    EXPECT_EQ(facts.refusal, nullptr);
    // Both tracks keep all their sectors, including the one whose data check fails.
    EXPECT_EQ(s.tracks[0].size(), 3u);
    EXPECT_EQ(s.tracks[1].size(), 7u);
}

TEST(Td0Layout, TheOlderCompressionIsRefusedByName) {
    // Version 15 together with compression is what must be refused; the plain file below has the
    // same version and is read.
    Bytes file = buildTd0(recordsDisk(), {true, "", 2, 15});
    d88::Td0Facts facts;
    const Scanned s = scanTd0Bytes(file, facts);
    ASSERT_NE(facts.refusal, nullptr);
    EXPECT_STREQ(facts.refusal, "compressed with the older method of Teledisk 1.x");
    EXPECT_EQ(s.tracks[1].size(), 0u);
    // Uncompressed, a 1.5 file is read.
    d88::Td0Facts plain;
    scanTd0Bytes(buildTd0(recordsDisk(), {false, "", 2, 15}), plain);
    EXPECT_EQ(plain.refusal, nullptr);
    EXPECT_EQ(plain.sectors, 10);
}

TEST(Td0Layout, ADiskLargerThanTheStoreIsRefused) {
    // 164 tracks of 26 sectors of 1,024 bytes: more than 4 MiB.
    Disk big;
    big.media = 0x20;
    // 164 * 26 * 1,024 = 4,366,336 bytes, against the 4,194,304 of 4 MiB; the limit is passed
    // within the 158th track. The sectors are uniform, so the files stay small and it is the
    // decoded size that counts.
    for (int t = 0; t < 164; ++t) {
        Track track;
        for (int r = 1; r <= 26; ++r)
            track.sectors.push_back(sector(t / 2, t % 2, r, 3, 1024, 0x44));
        big.tracks[t] = track;
    }
    d88::Td0Facts facts;
    scanTd0Bytes(buildTd0(big, {true, "", 2, 21}), facts);
    ASSERT_NE(facts.refusal, nullptr);
    EXPECT_STREQ(facts.refusal, "it decodes to more than 4 MiB");
    d88::ImdFacts imd;
    scanImdBytes(buildImd(big), imd);
    ASSERT_NE(imd.refusal, nullptr);
    EXPECT_STREQ(imd.refusal, "it decodes to more than 4 MiB");
}

// The real images: every container of a disk decodes to its raw image's
// bytes, sector by sector in the order of their numbers.
Bytes readFile(const std::string& path) {
    // A file that cannot be opened gives no bytes, which the test below takes as a missing sample.
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators pass each byte on unchanged, where formatted reading would drop
    // whitespace.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Sectors stand on a track in their physical order, so they are sorted by R before their data are
// joined. The pointers save copying the data and hold only while `s` lives. Sectors with the same
// R would come in no fixed order, as std::sort is not stable.
Bytes rawOf(const Scanned& s) {
    Bytes raw;
    for (const auto& track : s.tracks) {
        std::vector<const Decoded*> sorted;
        for (const Decoded& d : track) sorted.push_back(&d);
        std::sort(sorted.begin(), sorted.end(),
                  [](const Decoded* a, const Decoded* b) { return a->id[2] < b->id[2]; });
        for (const Decoded* d : sorted) raw.insert(raw.end(), d->data.begin(), d->data.end());
    }
    return raw;
}

struct RealSample {
    const char* file;
    const char* raw;  // the raw image it holds, or the other container of the same disk
};

class RealSamples : public testing::TestWithParam<RealSample> {};

TEST_P(RealSamples, DecodeToTheirRawImage) {
    const std::string folder = CUTTER_SAMPLES_DIR;
    const Bytes file = readFile(folder + "/" + GetParam().file);
    const Bytes raw = readFile(folder + "/" + GetParam().raw);
    // Missing samples skip the test, unless the build says they are required; then they fail it.
    if (file.empty() || raw.empty()) {
        if (CUTTER_SAMPLES_REQUIRED)
            FAIL() << GetParam().file << " is not here, yet CUTTER_SAMPLES_DIR was set";
        GTEST_SKIP() << GetParam().file << " is not here";
    }
    Bytes got;
    if (d88::looksLikeImd(file.data(), file.size())) {
        d88::ImdFacts facts;
        got = rawOf(scanImdBytes(file, facts));
        EXPECT_STREQ(facts.damage, "");
        EXPECT_STREQ(facts.version, "1.18");
    } else {
        ASSERT_TRUE(d88::looksLikeTd0(file.data(), file.size()));
        d88::Td0Facts facts;
        got = rawOf(scanTd0Bytes(file, facts));
        EXPECT_FALSE(facts.headerCrcBad);
        EXPECT_FALSE(facts.commentCrcBad);
        EXPECT_EQ(facts.badTrackCrcs + facts.badDataCrcs + facts.badBlocks, 0);
        EXPECT_TRUE(facts.endMarkMet);
    }
    // With no .img to compare with, the second file is an IMD of the same disk and is decoded too.
    // `got` is already a copy, so this scan may write over the store.
    if (std::string(GetParam().raw).find(".img") == std::string::npos) {
        d88::ImdFacts facts;
        EXPECT_EQ(got, rawOf(scanImdBytes(raw, facts)));
    } else {
        EXPECT_EQ(got, raw);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, RealSamples,
                         testing::Values(RealSample{"1.2M.td0", "1.2M.imd"},
                                         RealSample{"sector_test_360k.imd", "sector_test_360k.img"},
                                         RealSample{"sector_test_360k.td0", "sector_test_360k.img"},
                                         RealSample{"sector_test_1200k.imd",
                                                    "sector_test_1200k.img"}));

}  // namespace
