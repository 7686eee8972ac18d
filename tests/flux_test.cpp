// The flux readers' parts on their own: the SCP layout, the KryoFlux
// stream's blocks, and the clock recovery from flux times to bit cells.
// Each fixture is built here, byte by byte, to show one fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "flux/clock_recovery.h"
#include "flux/flux_decode.h"
#include "flux/flux_file.h"
#include "flux/flux_track.h"
#include "flux/kryoflux_stream.h"
#include "flux/scp_file.h"
#include "flux_images.h"
#include "flux_model.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A flux file held in memory; it stands wherever the parsers take one.
class MemoryFile {
public:
    explicit MemoryFile(Bytes content)
        : bytes(std::move(content)),
          flux{readMemory, &bytes, static_cast<std::int64_t>(bytes.size())} {}
    // flux points at this object's own bytes, so a copy would read from the original and be left
    // dangling once that is gone.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    operator const d88::FluxFile&() const { return flux; }  // NOLINT(google-explicit-constructor)

private:
    // Answers a read the way a file does: at most what is left from position, so a short count
    // with error 0 means the end. The position must not be past the end, as the amount left is an
    // unsigned difference.
    static std::size_t readMemory(const void* from, std::int64_t position, unsigned char* dest,
                                  std::size_t size, int& error) {
        error = 0;
        const Bytes& held = *static_cast<const Bytes*>(from);
        const std::size_t at = static_cast<std::size_t>(position);
        const std::size_t n = std::min(size, held.size() - at);
        std::memcpy(dest, held.data() + at, n);
        return n;
    }

    // Must stay declared before flux: members are initialised in this order, and flux takes the
    // address and size of the filled vector.
    Bytes bytes;
    d88::FluxFile flux;
};

// Writes v little-endian at a byte offset, growing b with zeros if the field reaches past its end.
// 0x12345678 is stored as 78 56 34 12.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::unique_ptr<d88::FluxTrack> newTrack() {
    return std::make_unique<d88::FluxTrack>();
}

// The flux of a track, as microseconds-free tick values per revolution.
using Revolutions = std::vector<std::vector<std::uint16_t>>;

// An SCP file holding each of tracks (entry number, its revolutions).
struct ScpTrackSpec {
    int entry;
    // In ticks; a 0 stands for 65536 ticks added to the value after it.
    Revolutions revolutions;
};

// Writes the header, then each track as its TRK header, its revolution table and its flux, filling
// in offsets once the places are known and the checksum last. Each track should have as many
// revolutions as the header is told, because the format keeps their number only there.
Bytes scpFile(const std::vector<ScpTrackSpec>& tracks, int revolutions, std::uint8_t flags,
              std::uint8_t heads, std::uint8_t resolution = 0) {
    Bytes b(d88::kScpHeaderSize, 0);
    std::memcpy(b.data(), "SCP", 3);
    b[3] = 0x19;
    b[4] = 0x80;
    b[5] = static_cast<unsigned char>(revolutions);
    b[6] = 0;
    b[7] = 163;
    b[8] = flags;
    b[9] = 0;
    b[10] = heads;
    b[11] = resolution;
    for (const ScpTrackSpec& t : tracks) {
        const std::size_t at = b.size();
        put32(b, 0x10 + 4 * static_cast<std::size_t>(t.entry), static_cast<std::uint32_t>(at));
        b.push_back('T');
        b.push_back('R');
        b.push_back('K');
        b.push_back(static_cast<unsigned char>(t.entry));
        const std::size_t table = b.size();
        // 12 bytes a revolution: its time, its number of flux values and the offset of its flux,
        // counted from TRK. The room is made first, so that b.size() is the place of the flux when
        // each offset is written: with two revolutions the first flux is at 4 + 24 = 28.
        b.resize(table + 12 * t.revolutions.size());
        for (std::size_t r = 0; r < t.revolutions.size(); ++r) {
            std::uint32_t time = 0;
            // The time is in ticks with overflows counted in full: {40, 0, 0, 10} gives 40 + 65536
            // + 65536 + 10 = 131122, while the count stored beside it stays 4, zeros included.
            for (std::uint16_t v : t.revolutions[r]) time += v == 0 ? 65536 : v;
            put32(b, table + 12 * r, time);
            put32(b, table + 12 * r + 4, static_cast<std::uint32_t>(t.revolutions[r].size()));
            put32(b, table + 12 * r + 8, static_cast<std::uint32_t>(b.size() - at));
            // Flux is big-endian, unlike the tables: 200 is stored as 00 C8.
            for (std::uint16_t v : t.revolutions[r]) {
                b.push_back(static_cast<unsigned char>(v >> 8));
                b.push_back(static_cast<unsigned char>(v));
            }
        }
    }
    std::uint32_t sum = 0;
    // The sum starts behind the checksum field at 12 and covers the offset table, so it must be
    // taken after all offsets are in place, and storing it does not change it.
    for (std::size_t i = 0x10; i < b.size(); ++i) sum += b[i];
    put32(b, 12, sum);
    return b;
}

// Cuts one revolution out of the track's single flux array; start holds one more entry than there
// are revolutions, so r must be below t.revolutions.
std::vector<std::uint32_t> revolution(const d88::FluxTrack& t, int r) {
    return std::vector<std::uint32_t>(t.flux + t.start[r], t.flux + t.start[r + 1]);
}

// ------------------------------------------------------------------ SCP

TEST(ScpFile, HeaderFieldsAndChecksumAreReadByTheirOffsets) {
    const Bytes b = scpFile({{0, {{100, 200}}}}, 1, d88::kScpFlagIndex | d88::kScpFlag360Rpm, 0, 1);
    const d88::ScpHeader h = d88::decodeScpHeader(b.data(), b.size());
    EXPECT_TRUE(d88::isScpSignature(b.data(), b.size()));
    EXPECT_EQ(h.version, 0x19);
    EXPECT_EQ(h.diskType, 0x80);
    EXPECT_EQ(h.revolutions, 1);
    EXPECT_EQ(h.lastTrack, 163);
    EXPECT_EQ(h.flags, d88::kScpFlagIndex | d88::kScpFlag360Rpm);
    EXPECT_EQ(h.resolution, 1);
    EXPECT_EQ(h.offsets[0], d88::kScpHeaderSize);
    MemoryFile file(b);
    unsigned char room[7];  // a room smaller than the file: the sum runs over reads
    int error = 0;
    EXPECT_EQ(d88::scpChecksum(file, room, sizeof room, error), h.checksum);
    // 50 ns ticks: 100 ticks are 5 us, 80,000 units.
    auto t = newTrack();
    ASSERT_EQ(d88::readScpTrack(h, file, 0, *t, error), d88::ScpTrack::read);
    EXPECT_EQ(revolution(*t, 0), (std::vector<std::uint32_t>{80000, 160000}));
}

TEST(ScpFile, OverflowTimesAddToTheNextAndRevolutionsSplitAtTheIndex) {
    const Bytes b = scpFile({{3, {{40, 0, 0, 10}, {80, 120}}}}, 2, d88::kScpFlagIndex, 0);
    MemoryFile file(b);
    const d88::ScpHeader h = d88::decodeScpHeader(b.data(), b.size());
    auto t = newTrack();
    int error = 0;
    ASSERT_EQ(d88::readScpTrack(h, file, 3, *t, error), d88::ScpTrack::read);
    EXPECT_TRUE(t->indexed);
    ASSERT_EQ(t->revolutions, 2);
    // At resolution 0 a tick is 25 ns, or 400 units of 1/16 ns. The two zeros add 2 x 65536 =
    // 131072 ticks to the 10 after them, so four stored values come out as two times.
    EXPECT_EQ(revolution(*t, 0), (std::vector<std::uint32_t>{40 * 400, (131072 + 10) * 400}));
    EXPECT_EQ(revolution(*t, 1), (std::vector<std::uint32_t>{80 * 400, 120 * 400}));
}

TEST(ScpFile, WithoutTheIndexFlagEveryRevolutionIsOneLongOne) {
    const Bytes b = scpFile({{0, {{40}, {50}}}}, 2, 0, 0);
    MemoryFile file(b);
    const d88::ScpHeader h = d88::decodeScpHeader(b.data(), b.size());
    auto t = newTrack();
    int error = 0;
    ASSERT_EQ(d88::readScpTrack(h, file, 0, *t, error), d88::ScpTrack::read);
    EXPECT_FALSE(t->indexed);
    // Without the flag the cuts between revolutions are not taken as index positions, so the flux
    // on both sides is joined: 40 and 50 end up in one revolution.
    ASSERT_EQ(t->revolutions, 1);
    EXPECT_EQ(revolution(*t, 0), (std::vector<std::uint32_t>{40 * 400, 50 * 400}));
}

TEST(ScpFile, TrackNumbersFollowTheHeadsField) {
    struct Case {
        std::uint8_t heads;
        std::vector<int> entries;  // in use
        int cylinder, head, expected;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3}, 1, 1, 3},  // both heads: 2 x C + H
        {1, {0, 2, 4}, 2, 0, 4},     // side 0 only, the numbering of both
        {1, {0, 1, 2}, 2, 0, 2},     // side 0 only, cylinders in a row
        {1, {0, 2, 4}, 2, 1, -1},    // the other side is not there
        {2, {1, 3, 5}, 1, 1, 3},     // side 1 only
        {0, {0, 1}, 5, 0, -1},       // beyond the table's tracks in use
    };
    // Each case makes one-flux tracks just to mark table entries as used. The two with heads 1
    // that ask for C 2 H 0 differ in nothing but those entries, so that is what decides between 2
    // x C = 4 and C = 2.
    for (const Case& c : cases) {
        std::vector<ScpTrackSpec> tracks;
        for (int e : c.entries) tracks.push_back({e, {{40}}});
        const Bytes b = scpFile(tracks, 1, d88::kScpFlagIndex, c.heads);
        const d88::ScpHeader h = d88::decodeScpHeader(b.data(), b.size());
        EXPECT_EQ(d88::scpEntry(h, c.cylinder, c.head), c.expected)
            << "heads " << int{c.heads} << " C " << c.cylinder << " H " << c.head;
    }
}

TEST(ScpFile, DamagedTracksAreToldNotRead) {
    Bytes b = scpFile({{0, {{40, 50}}}, {1, {{40}}}}, 1, d88::kScpFlagIndex, 0);
    const d88::ScpHeader h = d88::decodeScpHeader(b.data(), b.size());
    int error = 0;
    auto t = newTrack();
    {
        Bytes wrongNumber = b;
        // The byte behind TRK is the track's own number; when it differs from the table entry, the
        // track is refused.
        wrongNumber[h.offsets[1] + 3] = 7;
        MemoryFile file(wrongNumber);
        EXPECT_EQ(d88::readScpTrack(h, file, 1, *t, error), d88::ScpTrack::notTrack);
        EXPECT_EQ(d88::readScpTrack(h, file, 2, *t, error), d88::ScpTrack::absent);
    }
    {
        // A revolution that counts more flux than a track holds: refused
        // before anything is read, however few bytes the file has.
        Bytes huge = b;
        put32(huge, h.offsets[0] + 8, 1000000000);
        MemoryFile file(huge);
        EXPECT_EQ(d88::readScpTrack(h, file, 0, *t, error), d88::ScpTrack::tooLong);
        EXPECT_TRUE(t->tooLong);
        EXPECT_EQ(t->count, 0);
    }
    {
        // Cut short within the flux: what is there is read.
        Bytes shortFile(b.begin(), b.begin() + h.offsets[0] + 4 + 12 + 3);
        // Behind the TRK header and one table entry, 3 bytes of flux are left: the value 40 and
        // half of 50, which is dropped.
        MemoryFile file(shortFile);
        ASSERT_EQ(d88::readScpTrack(h, file, 0, *t, error), d88::ScpTrack::read);
        EXPECT_EQ(revolution(*t, 0), (std::vector<std::uint32_t>{40 * 400}));
    }
    {
        Bytes wide = b;
        wide[9] = 8;
        const d88::ScpHeader w = d88::decodeScpHeader(wide.data(), wide.size());
        MemoryFile file(wide);
        EXPECT_EQ(d88::readScpTrack(w, file, 0, *t, error), d88::ScpTrack::cellWidth);
    }
}

// ------------------------------------------------------------- KryoFlux

void outOfBand(Bytes& s, unsigned char type, const Bytes& payload) {
    // 0x0D, the type, the payload's size in two bytes, low one first, then the payload. An index
    // block of 12 bytes starts with 0D 02 0C 00.
    s.push_back(0x0D);
    s.push_back(type);
    s.push_back(static_cast<unsigned char>(payload.size()));
    s.push_back(static_cast<unsigned char>(payload.size() >> 8));
    s.insert(s.end(), payload.begin(), payload.end());
}

Bytes indexBlock(std::uint32_t position) {
    Bytes p(12, 0);
    put32(p, 0, position);
    return p;
}

Bytes text(const std::string& t) {
    Bytes p(t.begin(), t.end());
    p.push_back(0);
    return p;
}

// A stream of flux values (in ticks) with an index before each of the
// flux numbered in indexBefore; returns the stream and fills positions.
Bytes stream(const std::vector<std::uint32_t>& flux, const std::vector<std::size_t>& indexBefore,
             const std::string& info = "") {
    Bytes s;
    if (!info.empty()) outOfBand(s, 4, text(info));
    // Flux bytes are gathered apart because stream positions count these alone; out-of-band
    // blocks, such as the text before them, are left out of the count.
    Bytes isb;
    std::vector<std::uint32_t> positions;
    for (std::size_t i = 0; i <= flux.size(); ++i) {
        for (std::size_t k : indexBefore) {
            if (k == i) positions.push_back(static_cast<std::uint32_t>(isb.size()));
        }
        if (i == flux.size()) break;
        std::uint32_t v = flux[i];
        // Each 0x0B adds 0x10000 ticks to the next value: 0x10040 becomes 0B 40. What is left may
        // be 0 and still needs a block of its own.
        while (v >= 0x10000) {
            isb.push_back(0x0B);
            v -= 0x10000;
        }
        // One byte will do from 0x0E to 0xFF, since the values below that are block codes.
        // Otherwise, up to 0x7FF, the two-byte form is used, its first byte 00 to 07: 0x0D becomes
        // 00 0D and 0x130 becomes 01 30.
        if (v >= 0x0E && v <= 0xFF) {
            isb.push_back(static_cast<unsigned char>(v));
        } else if (v < 0x800) {
            isb.push_back(static_cast<unsigned char>(v >> 8));
            isb.push_back(static_cast<unsigned char>(v));
        } else {
            // A value of 0x800 or more needs 0x0C and two bytes, high one first: 0x900 becomes 0C
            // 09 00.
            isb.push_back(0x0C);
            isb.push_back(static_cast<unsigned char>(v >> 8));
            isb.push_back(static_cast<unsigned char>(v));
        }
    }
    s.insert(s.end(), isb.begin(), isb.end());
    // The index blocks may all come after the flux, as the position in each says where it belongs,
    // not its place in the file.
    for (std::uint32_t p : positions) outOfBand(s, 2, indexBlock(p));
    Bytes end(8, 0);
    put32(end, 0, static_cast<std::uint32_t>(isb.size()));
    outOfBand(s, 3, end);
    s.insert(s.end(), {0x0D, 0x0D, 0x0D, 0x0D});
    return s;
}

// Uses the reader's own conversion, so expected values round as the reader's do and the tests
// below check the blocks, not the arithmetic. At the default clock of about 24.03 MHz a tick is
// about 666 units.
std::uint32_t ticksToUnits(std::uint64_t ticks, std::int64_t milliHz) {
    return d88::fluxUnits(ticks, d88::kryoFluxUnitsPerTickQ16(milliHz));
}

TEST(KryoFluxStream, EveryBlockKindGivesItsValue) {
    // Flux1, Flux2, Flux3, an overflow before a Flux1, and Nops between.
    Bytes s;
    outOfBand(s, 1, Bytes(8, 0));
    // In order: 20 is a Flux1, 01 30 a Flux2, 08 a Nop, 0C 12 34 a Flux3, 09 a Nop with one byte
    // to skip (FF), 0B 40 an overflow with its Flux1, 0A a Nop with two bytes to skip, and 0E the
    // smallest Flux1. Five values come out; skipping too little after a Nop would give extra ones.
    const Bytes isb = {0x20, 0x01, 0x30, 0x08, 0x0C, 0x12, 0x34, 0x09,
                       0xFF, 0x0B, 0x40, 0x0A, 0x01, 0x02, 0x0E};
    s.insert(s.end(), isb.begin(), isb.end());
    s.insert(s.end(), {0x0D, 0x0D, 0x0D, 0x0D});
    s.push_back(0x55);  // nothing after the end of the file is read
    MemoryFile file(s);
    auto t = newTrack();
    d88::KryoFluxStream info;
    int error = 0;
    ASSERT_EQ(d88::readKryoFluxStream(file, *t, info, error), d88::StreamRead::read);
    EXPECT_TRUE(info.endOfFile);
    EXPECT_FALSE(t->indexed);
    const std::int64_t clock = d88::kDefaultSampleClockMilliHz;
    EXPECT_EQ(revolution(*t, 0),
              (std::vector<std::uint32_t>{ticksToUnits(0x20, clock), ticksToUnits(0x130, clock),
                                          ticksToUnits(0x1234, clock), ticksToUnits(0x10040, clock),
                                          ticksToUnits(0x0E, clock)}));
    EXPECT_EQ(d88::kDefaultSampleClockMilliHz, 24027428571);
}

TEST(KryoFluxStream, IndexesSplitRevolutionsAndTheTextGivesTheClock) {
    std::vector<std::uint32_t> flux;
    for (int i = 0; i < 40; ++i) flux.push_back(static_cast<std::uint32_t>(50 + i));
    flux[25] = 0x900;  // a Flux3 inside a revolution moves the positions after it
    // Three indexes bound two revolutions. The first 25 values take a byte each and number 25
    // takes three, so the index before value 30 is at position 32.
    const Bytes s = stream(flux, {5, 15, 30}, "name=KryoFlux, sck=24000000.5, ick=3000000.0625");
    MemoryFile file(s);
    auto t = newTrack();
    d88::KryoFluxStream info;
    int error = 0;
    ASSERT_EQ(d88::readKryoFluxStream(file, *t, info, error), d88::StreamRead::read);
    EXPECT_EQ(info.sampleClockMilliHz, 24000000500);
    // The clocks are kept in thousandths of a hertz and digits beyond that are dropped:
    // 3000000.0625 Hz becomes 3000000062.
    EXPECT_EQ(info.indexClockMilliHz, 3000000062);
    EXPECT_EQ(info.indexes, 3);
    EXPECT_TRUE(info.streamEnd);
    ASSERT_TRUE(t->indexed);
    ASSERT_EQ(t->revolutions, 2);
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    // Flux before the first index (0 to 4) and from the last one on (30 to 39) belongs to no whole
    // revolution and is left out.
    for (int i = 5; i < 15; ++i) first.push_back(ticksToUnits(flux[i], 24000000500));
    for (int i = 15; i < 30; ++i) second.push_back(ticksToUnits(flux[i], 24000000500));
    EXPECT_EQ(revolution(*t, 0), first);
    EXPECT_EQ(revolution(*t, 1), second);
}

TEST(KryoFluxStream, OneIndexOrNoneReadsEverythingAsOneRevolution) {
    for (const std::vector<std::size_t>& indexes :
         {std::vector<std::size_t>{}, std::vector<std::size_t>{3}}) {
        const Bytes s = stream({40, 41, 42, 43, 44, 45}, indexes);
        MemoryFile file(s);
        auto t = newTrack();
        d88::KryoFluxStream info;
        int error = 0;
        ASSERT_EQ(d88::readKryoFluxStream(file, *t, info, error), d88::StreamRead::read);
        EXPECT_FALSE(t->indexed);
        ASSERT_EQ(t->revolutions, 1);
        // All 6 values count, also the three before the lone index, since one index cannot bound a
        // revolution.
        EXPECT_EQ(t->start[1] - t->start[0], 6);
    }
}

TEST(KryoFluxStream, OversizedAndCutShortStreams) {
    {
        // A billion overflows would be a gigabyte: any file past the bound
        // is refused before a byte is read.
        MemoryFile file(Bytes(static_cast<std::size_t>(d88::kMaxStreamBytes) + 1, 0x0B));
        auto t = newTrack();
        d88::KryoFluxStream info;
        int error = 0;
        EXPECT_EQ(d88::readKryoFluxStream(file, *t, info, error), d88::StreamRead::tooLong);
    }
    {
        // Cut within a Flux3 and within an out-of-band header.
        for (const Bytes& s : {Bytes{0x20, 0x0C, 0x12}, Bytes{0x20, 0x21, 0x0D, 0x02}}) {
            MemoryFile file(s);
            auto t = newTrack();
            d88::KryoFluxStream info;
            int error = 0;
            ASSERT_EQ(d88::readKryoFluxStream(file, *t, info, error), d88::StreamRead::read);
            // An incomplete block at the end gives no value: the first stream keeps only 0x20, the
            // second 0x20 and 0x21. The second byte tells which of the two is being read.
            EXPECT_EQ(t->count, s[1] == 0x21 ? 2 : 1);
        }
    }
}

TEST(KryoFluxStream, NamesGiveCylinderAndHead) {
    struct Case {
        const char* name;
        // at is where the two cylinder digits start, or -1 for a name that does not fit: the
        // cylinder needs two digits, the head is 0 or 1, and .raw in either case must end the
        // name. The text before the digits may differ or be left out.
        int at, cylinder, head;
    };
    const Case cases[] = {{"track00.0.raw", 5, 0, 0},    {"track79.1.RAW", 5, 79, 1},
                          {"disk12.1.raw", 4, 12, 1},    {"05.0.raw", 0, 5, 0},
                          {"track00.2.raw", -1, 0, 0},   {"track0.0.raw", -1, 0, 0},
                          {"track00.0.raw.gz", -1, 0, 0}};
    for (const Case& c : cases) {
        int cylinder = -1;
        int head = -1;
        const int at = d88::kryoFluxNameDigits(c.name, std::strlen(c.name), cylinder, head);
        EXPECT_EQ(at, c.at) << c.name;
        if (c.at >= 0) {
            EXPECT_EQ(cylinder, c.cylinder) << c.name;
            EXPECT_EQ(head, c.head) << c.name;
        }
    }
}

// ------------------------------------------------------- clock recovery

// Cells of count bytes in MFM (mfm) or FM, packed one cell a bit.
std::vector<int> encodeCells(const Bytes& data, bool mfm) {
    std::vector<int> cells;
    int previous = 0;
    for (unsigned char byte : data) {
        for (int i = 7; i >= 0; --i) {
            const int bit = (byte >> i) & 1;
            // MFM writes a clock only between two 0 bits, FM before each bit. With a 0 before it,
            // 0x4E (01001110) in MFM becomes the pairs 10 01 00 10 01 01 01 00.
            cells.push_back(mfm ? (previous == 0 && bit == 0 ? 1 : 0) : 1);
            cells.push_back(bit);
            previous = bit;
        }
    }
    return cells;
}

// The flux times of cells of cellNs each, in units, each transition moved
// by up to jitter of a cell at random and the speed drifting by drift.
std::vector<std::uint32_t> fluxOf(const std::vector<int>& cells, double cellNs, double jitter,
                                  double drift, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-jitter, jitter);
    std::vector<std::uint32_t> flux;
    double last = 0;
    double now = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const double speed =
            1.0 + drift * static_cast<double>(i) / static_cast<double>(cells.size());
        // Cells grow steadily longer, from cellNs to nearly cellNs x (1 + drift), so a positive
        // drift is a drive slowing down.
        now += cellNs * speed;
        if (cells[i] == 0) continue;
        // The shift is applied to at and not to now, so shifts do not pile up: with jitter 0.15
        // two neighbouring transitions are at most 0.3 of a cell off from each other, under the
        // half cell at which a count turns over.
        const double at = now + offset(random) * cellNs;
        flux.push_back(static_cast<std::uint32_t>((at - last) * 16));
        last = at;
    }
    return flux;
}

// Cells are packed with the first in the top bit: cell 10 is bit 5 of byte 1.
std::vector<int> unpack(const d88::CellBuffer& b) {
    std::vector<int> cells;
    for (std::int64_t i = 0; i < b.count; ++i)
        cells.push_back((b.bits[i >> 3] >> (7 - (i & 7))) & 1);
    return cells;
}

TEST(ClockRecovery, FindsTheRateAndEveryCellAtEachRateAndSpeed) {
    struct Case {
        const char* what;
        bool mfm;
        double kbps;   // data bits a second
        double speed;  // the drive against its nominal speed
        double jitter;
    };
    const Case cases[] = {
        {"2HD MFM 500 kbps", true, 500, 1.0, 0.15},
        {"2HD read at 300 rpm", true, 500 * 300.0 / 360, 1.0, 0.15},
        {"2DD MFM 250 kbps", true, 250, 1.01, 0.15},
        {"2D in a 360 rpm drive, 300 kbps", true, 300, 0.99, 0.15},
        {"2HD track 0, FM 250 kbps", false, 250, 1.0, 0.15},
        {"FM 125 kbps", false, 125, 1.02, 0.15},
        {"FM 150 kbps", false, 150, 1.0, 0.15},
    };
    std::mt19937 random(7);
    Bytes data(6000);
    for (unsigned char& b : data) b = static_cast<unsigned char>(random());
    // A gap and a sync as a track has them, then data.
    Bytes track(80, 0x4E);
    track.insert(track.end(), 12, 0x00);
    track.insert(track.end(), data.begin(), data.end());
    auto cells = std::make_unique<d88::CellBuffer>();
    for (const Case& c : cases) {
        const std::vector<int> expected = encodeCells(track, c.mfm);
        // A data bit is two cells, so 500 kbps is 2000 ns a bit and 1000 ns a cell; a faster drive
        // shortens it. FM and MFM at 250 kbps both have cells of about 2000 ns, so the cell length
        // alone cannot tell them apart.
        const double cellNs = 1e9 / (c.kbps * 1000) / 2 / c.speed;
        const std::vector<std::uint32_t> flux = fluxOf(expected, cellNs, c.jitter, 0.0, 1);
        const d88::CellRate rate =
            d88::findCellRate(flux.data(), static_cast<std::int32_t>(flux.size()));
        ASSERT_TRUE(rate.found) << c.what;
        EXPECT_EQ(rate.mfm, c.mfm) << c.what;
        EXPECT_NEAR(static_cast<double>(rate.cell) / 16, cellNs, cellNs * 0.02) << c.what;
        // Uses the rate just found, which may be off by up to 2%, so the loop has to settle on the
        // true one.
        d88::recoverCells(flux.data(), static_cast<std::int32_t>(flux.size()), rate.cell, *cells);
        std::vector<int> got = unpack(*cells);
        // The cells end at the last transition.
        std::vector<int> want = expected;
        while (!want.empty() && want.back() == 0) want.pop_back();
        EXPECT_EQ(got.size(), want.size()) << c.what;
        EXPECT_TRUE(got == want) << c.what;
    }
}

TEST(ClockRecovery, FollowsASpeedThatDriftsAndCountsLongGaps) {
    std::mt19937 random(3);
    Bytes data(20000);
    for (unsigned char& b : data) b = static_cast<unsigned char>(random());
    const std::vector<int> expected = encodeCells(data, true);
    // The drive slows by 4% over the track, beyond what a fixed clock holds.
    const std::vector<std::uint32_t> flux = fluxOf(expected, 1000, 0.1, 0.04, 2);
    auto cells = std::make_unique<d88::CellBuffer>();
    // The rate given fits the first cells of 1000 ns; the last are about 1040 ns, so the loop must
    // follow the change over 320,000 cells.
    d88::recoverCells(flux.data(), static_cast<std::int32_t>(flux.size()), 1000 * 16, *cells);
    std::vector<int> want = expected;
    while (!want.empty() && want.back() == 0) want.pop_back();
    EXPECT_TRUE(unpack(*cells) == want);

    // A stretch without flux: its cells are counted, and the loop is as
    // locked after it as before.
    std::vector<std::uint32_t> gap = {2000 * 16, 2000 * 16, 100000 * 16, 2000 * 16, 3000 * 16};
    d88::recoverCells(gap.data(), 5, 1000 * 16, *cells);
    EXPECT_EQ(cells->count, 2 + 2 + 100 + 2 + 3);
    // Transitions fall on cells 1, 3, 103, 105 and 108. Cell 105 is the first one after the gap
    // has ended at 103, and is right only if the 100 cells were counted exactly.
    EXPECT_EQ(unpack(*cells)[105], 1);
}

TEST(ClockRecovery, NoiseAndEndlessFluxStayBounded) {
    // All zero times (the flux of nothing), too few to tell a rate.
    std::vector<std::uint32_t> zeros(1000, 0);
    EXPECT_FALSE(d88::findCellRate(zeros.data(), 1000).found);
    // The longest times there are, more cells than the buffer holds.
    std::vector<std::uint32_t> longest(100, 0xFFFFFFFFu);
    auto cells = std::make_unique<d88::CellBuffer>();
    // Each time is about 2^32 / 16 ns, some 0.27 s or 268,435 cells, so a hundred ask for about
    // 26.8 million; writing must stop at the buffer's end and set full.
    d88::recoverCells(longest.data(), 100, 1000 * 16, *cells);
    EXPECT_TRUE(cells->full);
    EXPECT_LE(cells->count, d88::kMaxTrackCells);
    // Every time below the shortest the loop takes: one cell each.
    d88::recoverCells(zeros.data(), 1000, 1000 * 16, *cells);
    // Even a time of 0 gives one cell, and the buffer left full by the call before is started
    // afresh.
    EXPECT_EQ(cells->count, 1000);
}

}  // namespace

// ------------------------------------------- flux of the builder's disks

namespace flux_disks {

using imagebuilder::Disk;
using imagebuilder::FluxOptions;

// Disk A as PC-98 2HD disks are: track 0 in FM.
Disk diskA() {
    Disk d = imagebuilder::softwareDisk('A');
    for (auto& s : d.tracks[0].sectors) s.density = d88::kDensitySingle;
    return d;
}

struct Decoded {
    std::vector<std::vector<unsigned char>> ids;  // C H R N density deleted status
    std::vector<Bytes> data;
    std::vector<int> revolution;
    d88::FluxQuality quality;
};

Decoded decode(const d88::FluxTrack& flux) {
    // Static, so each call works in the same buffers and overwrites them; that is why the sectors
    // are copied into d before returning.
    static auto scratch = std::make_unique<d88::FluxScratch>();
    static auto sectors = std::make_unique<d88::FluxSectors>();
    d88::decodeFluxTrack(flux, *scratch, *sectors);
    Decoded d;
    const d88::DecodedTrack& t = sectors->track;
    for (int i = 0; i < t.count; ++i) {
        const d88::DecodedSector& s = t.sectors[i];
        d.ids.push_back({s.id[0], s.id[1], s.id[2], s.id[3], s.density, s.deleted, s.status});
        d.data.emplace_back(t.data + s.dataAt, t.data + s.dataAt + s.length);
        d.revolution.push_back(sectors->revolution[i]);
    }
    d.quality = sectors->quality;
    return d;
}

void expectTrack(const Decoded& d, const imagebuilder::Track& track, const std::string& what) {
    // A wrong count ends this helper, not the calling test; without it the loop could index past
    // the track's sectors.
    ASSERT_EQ(d.ids.size(), track.sectors.size()) << what;
    for (std::size_t i = 0; i < d.ids.size(); ++i) {
        const imagebuilder::Sector& s = track.sectors[i];
        EXPECT_EQ(d.ids[i],
                  (std::vector<unsigned char>{s.c, s.h, s.r, s.n, s.density, s.deleted, s.status}))
            << what << " sector " << i;
        EXPECT_TRUE(d.data[i] == Bytes(s.data.begin(), s.data.end())) << what << " sector " << i;
    }
}

TEST(FluxDecode, ScpOfDiskAGivesEveryTracksSectorsWithAWeakSectorFromTheSecondRevolution) {
    const Disk disk = diskA();
    FluxOptions o;
    // Track 1's third sector is bad on the first revolution, so its data has to come from the
    // second.
    o.weak = {{1, 3}};
    o.trackWithoutIndex = 5;
    o.rpm = 358;  // a drive a little slow
    const Bytes scp = imagebuilder::buildScp(disk, o);
    MemoryFile file(scp);
    const d88::ScpHeader h = d88::decodeScpHeader(scp.data(), scp.size());
    auto track = newTrack();
    // One track for each situation: 0 in FM, 1 with the weak sector, 2 plain, 5 without an index
    // and 153 the last of 77 x 2.
    for (const int t : {0, 1, 2, 5, 153}) {
        int error = 0;
        ASSERT_EQ(d88::readScpTrack(h, file, d88::scpEntry(h, t / 2, t % 2), *track, error),
                  d88::ScpTrack::read);
        const Decoded d = decode(*track);
        expectTrack(d, disk.tracks.at(t), "track " + std::to_string(t));
        EXPECT_EQ(d.quality.rate.mfm, t != 0);
        EXPECT_EQ(d.quality.indexed, t != 5);
        const int sectors = static_cast<int>(disk.tracks.at(t).sectors.size());
        if (t == 1) {
            EXPECT_EQ(d.revolution[2], 1);
            EXPECT_EQ(d.quality.goodFirst, sectors - 1);
            EXPECT_EQ(d.quality.goodLater, 1);
        } else {
            EXPECT_EQ(d.quality.goodFirst, sectors) << t;
            // Once all sectors are good the later revolutions are not decoded.
            EXPECT_EQ(d.quality.decoded, 1) << t;
        }
        // Dividing units by 16e9 gives seconds: 0.16760 here against 0.16667 at 360 rpm, a
        // difference far above the tolerance of 1e-6.
        if (t == 2) {
            // 358 rpm: a revolution of 60 / 358 s.
            EXPECT_NEAR(static_cast<double>(d.quality.revolutionUnits) / 16e9, 60.0 / 358, 1e-6);
        }
    }
}

TEST(FluxDecode, KryoFluxStreamsOfDiskBWithJitterAndNoIndexOnOneTrack) {
    const Disk disk = imagebuilder::softwareDisk('B');
    FluxOptions o;
    o.jitter = 0.2;
    o.weak = {{8, 1}};
    o.trackWithoutIndex = 9;
    const std::map<std::string, Bytes> files = imagebuilder::buildKryoFlux(disk, o);
    ASSERT_EQ(files.size(), 154u);
    auto track = newTrack();
    for (const int t : {0, 8, 9, 77}) {
        char name[32];
        std::snprintf(name, sizeof name, "track%02d.%d.raw", t / 2, t % 2);
        MemoryFile file(files.at(name));
        d88::KryoFluxStream info;
        int error = 0;
        ASSERT_EQ(d88::readKryoFluxStream(file, *track, info, error), d88::StreamRead::read);
        // Without an index, what would be five revolutions is read as one.
        EXPECT_EQ(track->revolutions, t == 9 ? 1 : 5);
        const Decoded d = decode(*track);
        expectTrack(d, disk.tracks.at(t), name);
        if (t == 8) {
            EXPECT_EQ(d.revolution[0], 1);
        }
    }
}

TEST(FluxDecode, ASectorBadOnEveryRevolutionKeepsItsCrcError) {
    Disk disk = diskA();
    disk.tracks[4].sectors[6].status = d88::kStatusDataCrcError;
    const Bytes scp = imagebuilder::buildScp(disk);
    MemoryFile file(scp);
    const d88::ScpHeader h = d88::decodeScpHeader(scp.data(), scp.size());
    auto track = newTrack();
    int error = 0;
    ASSERT_EQ(d88::readScpTrack(h, file, 4, *track, error), d88::ScpTrack::read);
    const Decoded d = decode(*track);
    expectTrack(d, disk.tracks.at(4), "track 4");
    EXPECT_EQ(d.quality.neverGood, 1);
    // One sector stays bad, so the decoder goes on through five revolutions where a good track is
    // done after one.
    EXPECT_EQ(d.quality.decoded, 5);
}

}  // namespace flux_disks

// ------------------------------------------- the model against the reader

namespace flux_model {

using imagebuilder::FluxOptions;

// Flattens each sector into one row, seven bytes of ID and state and then the data, so that rows
// can be compared with those of modelSectors. The two must keep the same layout. The revolution
// each sector came from goes into a list of its own, index for index.
std::vector<std::vector<unsigned char>> readerSectors(const d88::FluxTrack& flux,
                                                      std::vector<int>& revolutions) {
    static auto scratch = std::make_unique<d88::FluxScratch>();
    static auto sectors = std::make_unique<d88::FluxSectors>();
    d88::decodeFluxTrack(flux, *scratch, *sectors);
    std::vector<std::vector<unsigned char>> out;
    revolutions.clear();
    const d88::DecodedTrack& t = sectors->track;
    for (int i = 0; i < t.count; ++i) {
        const d88::DecodedSector& s = t.sectors[i];
        std::vector<unsigned char> v = {s.id[0],   s.id[1],   s.id[2], s.id[3],
                                        s.density, s.deleted, s.status};
        v.insert(v.end(), t.data + s.dataAt, t.data + s.dataAt + s.length);
        out.push_back(v);
        revolutions.push_back(sectors->revolution[i]);
    }
    return out;
}

std::vector<std::vector<unsigned char>> modelSectors(const readermodel::FluxModelTrack& t,
                                                     std::vector<int>& revolutions) {
    std::vector<std::vector<unsigned char>> out;
    revolutions.clear();
    for (const auto& s : t.sectors) {
        std::vector<unsigned char> v = {s.c, s.h, s.r, s.n, s.density, s.deleted, s.status};
        v.insert(v.end(), s.data.begin(), s.data.end());
        out.push_back(v);
        revolutions.push_back(s.revolution);
    }
    return out;
}

TEST(FluxModel, ReadsTheBuildersScpAndStreamsAsTheReaderDoes) {
    imagebuilder::Disk disk = flux_disks::diskA();
    disk.tracks[6].sectors[2].status = d88::kStatusDataCrcError;
    FluxOptions o;
    o.weak = {{1, 3}, {3, 1}};
    o.trackWithoutIndex = 2;
    o.jitter = 0.15;
    const Bytes scp = imagebuilder::buildScp(disk, o);
    const auto model = readermodel::readScpModel(scp);
    ASSERT_TRUE(model.has_value());
    MemoryFile file(scp);
    const d88::ScpHeader h = d88::decodeScpHeader(scp.data(), scp.size());
    auto track = newTrack();
    const std::map<std::string, Bytes> streams = imagebuilder::buildKryoFlux(disk, o);
    // 0 is FM, 1 and 3 have weak sectors, 2 has no index, 6 has a lasting CRC error and 100 is
    // plain.
    for (const int t : {0, 1, 2, 3, 6, 100}) {
        int error = 0;
        // With both heads in the file the entry number is the track number, so t goes in directly.
        ASSERT_EQ(d88::readScpTrack(h, file, t, *track, error), d88::ScpTrack::read);
        std::vector<int> rr;
        std::vector<int> mr;
        const auto reader = readerSectors(*track, rr);
        EXPECT_EQ(reader.size(), disk.tracks.at(t).sectors.size()) << t;
        EXPECT_TRUE(reader == modelSectors(model->at(t), mr)) << "SCP track " << t;
        EXPECT_EQ(rr, mr) << t;

        const std::string cylinder = std::to_string(t / 2);
        const Bytes& stream = streams.at("track" + std::string(cylinder.size() < 2 ? "0" : "") +
                                         cylinder + "." + std::to_string(t % 2) + ".raw");
        MemoryFile streamFile(stream);
        d88::KryoFluxStream info;
        ASSERT_EQ(d88::readKryoFluxStream(streamFile, *track, info, error), d88::StreamRead::read);
        const auto fromStream = readerSectors(*track, rr);
        // The same disk must give the same sectors by both kinds of file, and in both the model
        // must agree with the reader, down to the revolution each sector came from.
        EXPECT_TRUE(fromStream == reader) << "stream track " << t;
        EXPECT_TRUE(fromStream == modelSectors(readermodel::readKryoFluxModel(stream), mr))
            << "stream track " << t;
        EXPECT_EQ(rr, mr) << t;
    }
}

// Damaged flux: bytes of the stream and of the SCP flux changed at random
// still read alike in both.
TEST(FluxModel, DamagedFluxReadsAlike) {
    imagebuilder::Disk disk;
    disk.track(0, imagebuilder::softwareDisk('A').tracks[3]);
    disk.track(1, imagebuilder::softwareDisk('A').tracks[0]);
    FluxOptions o;
    o.revolutions = 3;
    const Bytes scp = imagebuilder::buildScp(disk, o);
    // The map is ordered by name, so its first file is the stream of track 0.
    const Bytes stream = imagebuilder::buildKryoFlux(disk, o).begin()->second;
    std::mt19937 random(11);
    auto track = newTrack();
    for (int round = 0; round < 24; ++round) {
        Bytes s = stream;
        Bytes c = scp;
        for (int k = 0; k < 40 * (round % 4 + 1); ++k) {
            s[random() % s.size()] = static_cast<unsigned char>(random());
            // Changes stay behind the header, so both tracks are still looked up through an intact
            // offset table.
            c[d88::kScpHeaderSize + random() % (c.size() - d88::kScpHeaderSize)] =
                static_cast<unsigned char>(random());
        }
        if (round % 5 == 4) s.resize(random() % s.size());
        std::vector<int> rr;
        std::vector<int> mr;
        MemoryFile streamFile(s);
        d88::KryoFluxStream info;
        int error = 0;
        (void)d88::readKryoFluxStream(streamFile, *track, info, error);
        // The result of the read is not looked at: whatever it leaves in the track must decode as
        // the model reads the same bytes.
        EXPECT_TRUE(readerSectors(*track, rr) ==
                    modelSectors(readermodel::readKryoFluxModel(s), mr))
            << "stream round " << round;
        EXPECT_EQ(rr, mr);
        const auto model = readermodel::readScpModel(c);
        MemoryFile scpFile(c);
        const d88::ScpHeader h = d88::decodeScpHeader(c.data(), c.size());
        for (int t = 0; t < 2; ++t) {
            const d88::ScpTrack result = d88::readScpTrack(h, scpFile, t, *track, error);
            // A track the reader refuses counts as one without sectors, and so does one that the
            // model leaves out, so the two agree when neither finds anything.
            const auto reader = result == d88::ScpTrack::read
                                    ? readerSectors(*track, rr)
                                    : std::vector<std::vector<unsigned char>>{};
            const auto found = model->find(t);
            const auto expected = found == model->end() ? std::vector<std::vector<unsigned char>>{}
                                                        : modelSectors(found->second, mr);
            EXPECT_TRUE(reader == expected) << "SCP round " << round << " track " << t;
        }
    }
}

}  // namespace flux_model
