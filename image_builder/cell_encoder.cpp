#include "cell_encoder.h"

namespace imagebuilder {
namespace {

constexpr std::uint16_t kMfmSyncA1 = 0x4489;
constexpr std::uint16_t kMfmSyncC2 = 0x5224;

std::uint16_t crcStep(std::uint16_t crc, std::uint8_t byte) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

class CellWriter {
public:
    explicit CellWriter(d88::CellEncoding encoding) : encoding_(encoding) {}

    void cell(unsigned bit) {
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
                word(sync);
                crc_ = crcStep(crc_, syncByte);
            }
            previous_ = syncByte & 1;
            byte(kind);
            return;
        }
        const std::uint8_t clock = kind == 0xFC ? 0xD7 : 0xC7;
        for (int i = 7; i >= 0; --i) {
            cell((clock >> i) & 1);
            cell((kind >> i) & 1);
        }
        previous_ = kind & 1;
        crc_ = crcStep(crc_, kind);
    }
    void crc(bool bad) {
        const std::uint16_t value = bad ? static_cast<std::uint16_t>(crc_ ^ 0x5A5A) : crc_;
        byte(static_cast<std::uint8_t>(value >> 8));
        byte(static_cast<std::uint8_t>(value & 0xFF));
    }

    std::int64_t count() const { return count_; }
    // The cells written, padded with gap bytes or cut to length.
    Cells take(std::int64_t length, std::uint8_t gap) {
        while (count_ < length) {
            byte(gap);
        }
        bits_.resize(static_cast<std::size_t>((length + 7) / 8));
        if ((length & 7) != 0) {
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
    for (int gap3 = g.gap3; gap3 > kSmallestGap3; --gap3) {
        CellWriter w = writeTrack(sectors, encoding, gap3);
        if (w.count() <= cellsPerRevolution) {
            return w.take(cellsPerRevolution, g.fill);
        }
    }
    return writeTrack(sectors, encoding, kSmallestGap3).take(cellsPerRevolution, g.fill);
}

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
        cell.data.resize(std::size_t{128} << (s.n & 7), 0xE5);
        cell.deleted = s.deleted != 0;
        cell.badDataCrc = s.status == d88::kStatusDataCrcError;
        out.push_back(cell);
    }
    return out;
}

}  // namespace imagebuilder
