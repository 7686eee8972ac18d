/*
 * Turns sectors into the clock and data cells of one FM or MFM revolution, and packs such
 * revolutions into HFE and HxC MFM images. A disk's track passes through cellSectorsOf, then
 * encodeTrackCells, which lays out its fields with a CellWriter and shortens gap 3 until they fit;
 * FM cells are then doubled to fill an MFM-sized track. Both builders take their tracks from
 * trackCellsOf. Cells run from the most significant bit of each byte until buildHfe reverses them.
 */
#include "cell_encoder.h"

#include <algorithm>

namespace imagebuilder {
namespace {

// Each pattern lacks one clock that byte() would write: after a 0 bit, A1 would come out as 0x44A9
// and C2 as 0x52A4. The missing clock tells a sync from the same byte as data.
constexpr std::uint16_t kMfmSyncA1 = 0x4489;
constexpr std::uint16_t kMfmSyncC2 = 0x5224;

// Polynomial 0x1021, most significant bit first: starting from 0xFFFF, the bytes A1 A1 A1 FE give
// 0xB230.
std::uint16_t crcStep(std::uint16_t crc, std::uint8_t byte) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Appends cells in track order, keeping the last data bit for the next MFM clock and the CRC since
// the last mark. A field's CRC comes out right only if mark(), its bytes and crc() follow one
// another with nothing between.
class CellWriter {
public:
    explicit CellWriter(d88::CellEncoding encoding) : encoding_(encoding) {}

    void cell(unsigned bit) {
        // Every eighth cell opens a zeroed byte, so bits_ holds count_ / 8 bytes, rounded up, and
        // a 0 cell needs no write.
        if ((count_ & 7) == 0) {
            bits_.push_back(0);
        }
        if (bit != 0) {
            bits_.back() = static_cast<std::uint8_t>(bits_.back() | (0x80 >> (count_ & 7)));
        }
        ++count_;
    }
    void word(std::uint16_t cells) {
        for (int i = 15; i >= 0; --i) {
            cell((cells >> i) & 1);
        }
    }

    // A byte of data with its clocks, counted into the running CRC.
    void byte(std::uint8_t value) {
        for (int i = 7; i >= 0; --i) {
            const unsigned data = (value >> i) & 1;
            // FM clocks every bit; MFM sets a clock only between two 0 bits. After a 0 bit, 0x4E
            // becomes the MFM cells 0x9254.
            const unsigned clock = encoding_ == d88::CellEncoding::fm ? 1 : (previous_ | data) ^ 1;
            cell(clock);
            cell(data);
            previous_ = data;
        }
        crc_ = crcStep(crc_, value);
    }
    void bytes(std::uint8_t value, int times) {
        for (int i = 0; i < times; ++i) {
            byte(value);
        }
    }

    // An address mark, the CRC starting over at its first sync byte.
    void mark(std::uint8_t kind) {
        crc_ = 0xFFFF;
        if (encoding_ == d88::CellEncoding::mfm) {
            const std::uint16_t sync = kind == 0xFC ? kMfmSyncC2 : kMfmSyncA1;
            const std::uint8_t syncByte = kind == 0xFC ? 0xC2 : 0xA1;
            for (int i = 0; i < 3; ++i) {
                // word() writes raw cells and leaves the CRC and previous_ alone, so both are
                // brought up to date by hand here.
                word(sync);
                crc_ = crcStep(crc_, syncByte);
            }
            previous_ = syncByte & 1;
            byte(kind);
            return;
        }
        // In FM the mark itself lacks clocks, with no sync bytes before it in the CRC. FE with
        // clock C7 gives the cells 0xF57E.
        const std::uint8_t clock = kind == 0xFC ? 0xD7 : 0xC7;
        for (int i = 7; i >= 0; --i) {
            cell((clock >> i) & 1);
            cell((kind >> i) & 1);
        }
        previous_ = kind & 1;
        crc_ = crcStep(crc_, kind);
    }
    void crc(bool bad) {
        // Copied before writing, as byte() changes crc_ between the two halves. The XOR alters
        // both bytes, so a bad CRC is wrong whatever the data.
        const std::uint16_t value = bad ? static_cast<std::uint16_t>(crc_ ^ 0x5A5A) : crc_;
        byte(static_cast<std::uint8_t>(value >> 8));
        byte(static_cast<std::uint8_t>(value & 0xFF));
    }

    std::int64_t count() const { return count_; }
    // The cells written, padded with gap bytes or cut to length.
    Cells take(std::int64_t length, std::uint8_t gap) {
        // A gap byte is 16 cells and can overshoot length; the resize drops the excess, as it does
        // fields that run past the end.
        while (count_ < length) {
            byte(gap);
        }
        bits_.resize(static_cast<std::size_t>((length + 7) / 8));
        if ((length & 7) != 0) {
            // With 166,666 cells the last byte holds 2: 0xFF00 >> 2 is 0x3FC0, whose low byte C0
            // keeps those two and clears the rest.
            bits_.back() = static_cast<std::uint8_t>(bits_.back() & (0xFF00 >> (length & 7)));
        }
        return {bits_, length};
    }

private:
    d88::CellEncoding encoding_;
    Bytes bits_;
    std::int64_t count_ = 0;
    unsigned previous_ = 0;
    std::uint16_t crc_ = 0xFFFF;
};

// Lengths are in bytes, not cells; sync counts the 00 bytes before each mark.
struct Gaps {
    std::uint8_t fill;
    int gap4a, sync, gap1, gap2, gap3;
};
constexpr Gaps kMfmGaps{0x4E, 80, 12, 50, 22, 54};
constexpr Gaps kFmGaps{0xFF, 40, 6, 26, 11, 27};

// The fields of a track, as long as they take.
CellWriter writeTrack(const std::vector<CellSector>& sectors, d88::CellEncoding encoding,
                      int gap3) {
    const Gaps& g = encoding == d88::CellEncoding::mfm ? kMfmGaps : kFmGaps;
    CellWriter w(encoding);
    w.bytes(g.fill, g.gap4a);
    w.bytes(0x00, g.sync);
    w.mark(0xFC);
    w.bytes(g.fill, g.gap1);
    // An MFM sector takes 62 bytes besides its data and gap 3. With 146 bytes ahead of them, 26
    // sectors of 256 at gap 3 of 54 make 9,818 bytes, or 157,088 cells. Data is written at the
    // length given, whatever n says.
    for (const CellSector& s : sectors) {
        w.bytes(0x00, g.sync);
        w.mark(0xFE);
        w.byte(s.c);
        w.byte(s.h);
        w.byte(s.r);
        w.byte(s.n);
        w.crc(s.badIdCrc);
        w.bytes(g.fill, g.gap2);
        w.bytes(0x00, g.sync);
        w.mark(s.deleted ? 0xF8 : 0xFB);
        for (std::uint8_t b : s.data) {
            w.byte(b);
        }
        w.crc(s.badDataCrc);
        w.bytes(g.fill, gap3);
    }
    return w;
}

}  // namespace

Cells encodeTrackCells(const std::vector<CellSector>& sectors, d88::CellEncoding encoding,
                       std::int64_t cellsPerRevolution) {
    const Gaps& g = encoding == d88::CellEncoding::mfm ? kMfmGaps : kFmGaps;
    constexpr int kSmallestGap3 = 8;
    // Each try encodes the whole track again. In 166,672 cells (10,417 bytes), 28 MFM sectors of
    // 256 need 10,422 bytes at gap 3 of 49 and 10,394 at 48, so 48 is taken.
    for (int gap3 = g.gap3; gap3 > kSmallestGap3; --gap3) {
        CellWriter w = writeTrack(sectors, encoding, gap3);
        if (w.count() <= cellsPerRevolution) {
            return w.take(cellsPerRevolution, g.fill);
        }
    }
    // The smallest gap is not tested for fit: take() cuts whatever runs over, losing the end of
    // the track.
    return writeTrack(sectors, encoding, kSmallestGap3).take(cellsPerRevolution, g.fill);
}

// Cell i moves to 2i and the cell after it stays 0, so 1011 becomes 10001010.
Cells doubledCells(const Cells& cells) {
    Cells out{Bytes(static_cast<std::size_t>((cells.count * 2 + 7) / 8), 0), cells.count * 2};
    for (std::int64_t i = 0; i < cells.count; ++i) {
        if (((cells.bits[static_cast<std::size_t>(i >> 3)] >> (7 - (i & 7))) & 1) != 0) {
            const std::int64_t at = 2 * i;
            out.bits[static_cast<std::size_t>(at >> 3)] |=
                static_cast<std::uint8_t>(0x80 >> (at & 7));
        }
    }
    return out;
}

std::vector<CellSector> cellSectorsOf(const Track& track) {
    std::vector<CellSector> out;
    for (const Sector& s : track.sectors) {
        CellSector cell{s.c, s.h, s.r, s.n, s.data};
        // Short data is padded with E5 and long data cut to the size n gives. The mask limits the
        // size to 16,384 bytes, while the ID field still carries n unmasked.
        cell.data.resize(std::size_t{128} << (s.n & 7), 0xE5);
        cell.deleted = s.deleted != 0;
        cell.badDataCrc = s.status == d88::kStatusDataCrcError;
        cell.badIdCrc = s.status == d88::kStatusIdCrcError;
        out.push_back(cell);
    }
    return out;
}

namespace {

// A forced track 0 is FM even if the disk lacks it. Otherwise one sector of another density, or no
// sectors, makes the track MFM.
bool isFmTrack(const Disk& disk, int track, bool fmTrack0) {
    if (fmTrack0 && track == 0) {
        return true;
    }
    const auto t = disk.tracks.find(track);
    if (t == disk.tracks.end() || t->second.sectors.empty()) {
        return false;
    }
    for (const Sector& s : t->second.sectors) {
        if (s.density != 0x40) {
            return false;
        }
    }
    return true;
}

// Two tracks to a cylinder, counted from the highest track number, so gaps in the numbering count
// too: track 153 gives 77. An empty disk still gets one cylinder.
int cylindersOf(const Disk& disk) {
    return disk.tracks.empty() ? 1 : disk.tracks.rbegin()->first / 2 + 1;
}

std::uint8_t reversedByte(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    }
    return r;
}

// HFE version 3's opcodes, as read from bit 0 up.
constexpr std::uint8_t kNop = 0xF0;
constexpr std::uint8_t kSetIndex = 0xF1;
constexpr std::uint8_t kSetBitRate = 0xF2;
constexpr std::uint8_t kSkipBits = 0xF3;
constexpr std::uint8_t kRand = 0xF4;

// A side's bytes as version 3 writes them: the index and the bit rate
// first, a NOP every 1,000 bytes, and the track's end spelt with RAND
// standing for a gap byte and SKIPBITS for the last half byte: the cells
// stay those of version 1 but for that gap byte and 4 cells.
Bytes withOpcodes(const Bytes& cells) {
    Bytes out = {kSetIndex, kSetBitRate, 36};  // 36 MHz / (2 x 500 kbps)
    const std::size_t tail = 2;
    // Cell bytes can't be taken for opcodes: neither MFM nor doubled FM has two 1 cells in a row,
    // so no byte starts with F. Undoubled FM would break this.
    for (std::size_t i = 0; i + tail < cells.size(); ++i) {
        if (i > 0 && i % 1000 == 0) {
            out.push_back(kNop);
        }
        out.push_back(cells[i]);
    }
    out.push_back(kRand);
    out.push_back(kSkipBits);
    out.push_back(4);
    out.push_back(cells.back());
    return out;
}

}  // namespace

Cells trackCellsOf(const Disk& disk, int track, bool fmTrack0) {
    const auto t = disk.tracks.find(track);
    const std::vector<CellSector> sectors =
        t == disk.tracks.end() ? std::vector<CellSector>{} : cellSectorsOf(t->second);
    if (isFmTrack(disk, track, fmTrack0)) {
        // Half the cells are encoded and then doubled, so an FM track is as long as an MFM one.
        return doubledCells(encodeTrackCells(sectors, d88::CellEncoding::fm, kTrackCells / 2));
    }
    return encodeTrackCells(sectors, d88::CellEncoding::mfm, kTrackCells);
}

Bytes buildHfe(const Disk& disk, const HfeOptions& options) {
    const int cylinders = cylindersOf(disk);
    Bytes out(1024, 0xFF);
    std::copy_n(options.version == 3 ? "HXCHFEV3" : "HXCPICFE", 8, out.begin());
    out[8] = 0;  // revision
    out[9] = static_cast<std::uint8_t>(cylinders);
    out[10] = 2;  // sides
    out[11] = 0;  // IBM MFM
    put16(out, 12, 500);
    put16(out, 14, 360);
    out[16] = 7;  // a Shugart interface
    out[17] = 0;
    put16(out, 18, 1);  // the track list's block
    out[20] = 0xFF;     // writes allowed
    out[21] = 0xFF;
    if (options.fmTrack0 && options.alternateEncoding) {
        out[22] = 0x00;  // track 0 (side 0) has an encoding of its own:
        out[23] = 2;     // IBM FM; side 1 has none
    }
    std::fill(out.begin() + 512, out.end(), 0);
    // Blocks are 512 bytes; the header and the track list take the first two.
    std::size_t block = 2;
    for (int c = 0; c < cylinders; ++c) {
        Bytes sides[2];
        for (int h = 0; h < 2; ++h) {
            const Cells cells = trackCellsOf(disk, 2 * c + h, options.fmTrack0);
            sides[h] = options.version == 3 ? withOpcodes(cells.bits) : cells.bits;
            // Reversal comes after withOpcodes so that the opcodes are turned round as well; the
            // padding below must therefore be a reversed NOP.
            for (std::uint8_t& b : sides[h]) {
                b = reversedByte(b);
            }
        }
        const std::size_t side = std::max(sides[0].size(), sides[1].size());
        for (Bytes& s : sides) {
            s.resize(side, reversedByte(kNop));  // version 1's sides are of one length
        }
        // Each block holds 256 bytes of side 0, then 256 of side 1. A version 1 side of 20,834
        // bytes takes 82 blocks, the last with 98 bytes of each side and zeros after them, so
        // cylinder 1 starts at block 84.
        const std::size_t blocks = (side + 255) / 256;
        put16(out, 512 + 4 * static_cast<std::size_t>(c), static_cast<std::uint32_t>(block));
        put16(out, 512 + 4 * static_cast<std::size_t>(c) + 2, static_cast<std::uint32_t>(2 * side));
        out.resize((block + blocks) * 512, 0);
        for (std::size_t k = 0; k < blocks; ++k) {
            for (int h = 0; h < 2; ++h) {
                const std::size_t from = k * 256;
                const std::size_t to = std::min(side, from + 256);
                std::copy(sides[h].begin() + static_cast<std::ptrdiff_t>(from),
                          sides[h].begin() + static_cast<std::ptrdiff_t>(to),
                          out.begin() + static_cast<std::ptrdiff_t>(
                                            (block + k) * 512 + static_cast<std::size_t>(h) * 256));
            }
        }
        block += blocks;
    }
    return out;
}

Bytes buildHxcMfm(const Disk& disk, bool fmTrack0) {
    const int cylinders = cylindersOf(disk);
    constexpr std::size_t kHeader = 19;
    constexpr std::size_t kEntry = 11;
    Bytes out(kHeader + kEntry * 2 * static_cast<std::size_t>(cylinders), 0);
    // Seven bytes, so the string's closing zero is copied too.
    std::copy_n("HXCMFM", 7, out.begin());
    put16(out, 7, static_cast<std::uint32_t>(cylinders));
    out[9] = 2;
    put16(out, 10, 360);
    put16(out, 12, 500);
    out[14] = 7;
    put32(out, 15, kHeader);
    for (int t = 0; t < 2 * cylinders; ++t) {
        const Cells cells = trackCellsOf(disk, t, fmTrack0);
        const std::size_t entry = kHeader + kEntry * static_cast<std::size_t>(t);
        put16(out, entry, static_cast<std::uint32_t>(t / 2));
        out[entry + 2] = static_cast<std::uint8_t>(t % 2);
        put32(out, entry + 3, static_cast<std::uint32_t>(cells.bits.size()));
        // Must be stored before the insert, while out.size() is still where this track's cells
        // will start: 1,713 for the first of 77 cylinders.
        put32(out, entry + 7, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), cells.bits.begin(), cells.bits.end());
    }
    return out;
}

}  // namespace imagebuilder
