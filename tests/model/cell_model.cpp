/*
 * Finds the sectors in HFE and HxC MFM images by turning each track side into a vector of single
 * cells and searching it for IBM address marks. The format readers work out where a side's bytes
 * lie and unpack them, and readIbmTrack tries the encodings through readCells. A Reading's data
 * offsets count from its own bytes until keep() moves them behind what the disk has already
 * decoded. Cells are read in one pass without wrapping round, so a sector that crosses the end of
 * the vector is cut or not found.
 */
#include "cell_model.h"

#include <algorithm>
#include <cstring>

namespace readermodel {

namespace {

using Bytes = std::vector<std::uint8_t>;
using CellVector = std::vector<std::uint8_t>;  // one 0 or 1 a cell

// Past the end a byte reads as 0, so le16 and le32 may reach beyond a short file without reading
// out of range.
std::uint32_t byteAt(const Bytes& f, std::uint64_t at) {
    return at < f.size() ? f[static_cast<std::size_t>(at)] : 0;
}
std::uint32_t le16(const Bytes& f, std::uint64_t at) {
    return byteAt(f, at) | byteAt(f, at + 1) << 8;
}
std::uint32_t le32(const Bytes& f, std::uint64_t at) {
    return le16(f, at) | le16(f, at + 2) << 16;
}

// One byte of the CRC with polynomial 0x1021, high bit first. The caller supplies the start value,
// 0xFFFF for a mark.
std::uint16_t crcOf(std::uint16_t crc, std::uint8_t byte) {
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int i = 0; i < 8; ++i) {
        crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : (crc << 1));
    }
    return crc;
}

// ------------------------------------------------------------ a reading

struct Reading {
    std::vector<ModelSector> sectors;  // each `data` an offset into bytes
    Bytes bytes;                       // the sectors' data, one after another
    int count() const { return static_cast<int>(sectors.size()); }
};

// The first cell becomes the highest bit. The caller must make sure that 16 cells are there.
std::uint32_t wordAt(const CellVector& cells, std::size_t at) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 16; ++i) w = (w << 1) | cells[at + i];
    return w;
}

// Cells come in pairs of clock and data, and only the second of each is taken. The 16 cells of
// 0x4489 thus give 0xA1.
std::uint8_t dataByteAt(const CellVector& cells, std::size_t at) {
    std::uint32_t b = 0;
    for (std::size_t i = 0; i < 8; ++i) b = (b << 1) | cells[at + 2 * i + 1];
    return static_cast<std::uint8_t>(b);
}

struct Found {
    char kind;          // 'i' ID, 'd' data, 'x' deleted data, 'n' index
    std::size_t field;  // where the bytes behind it start
    std::uint16_t crc;  // of the mark
};

// Whether the cells from p on, whose first 16 are w, are a mark.
bool mfmMark(const CellVector& cells, std::size_t p, std::uint32_t w, Found& found) {
    // A mark is 64 cells: three equal sync words and the byte that tells its kind.
    if (p + 64 > cells.size()) return false;
    const std::uint32_t sync = w;
    if (sync != 0x4489 && sync != 0x5224) return false;
    if (wordAt(cells, p + 16) != sync || wordAt(cells, p + 32) != sync) return false;
    const std::uint8_t kind = dataByteAt(cells, p + 48);
    // Sync 0x5224 goes with the index mark alone. No CRC follows one, so none is started.
    if (sync == 0x5224) {
        if (kind != 0xFC) return false;
        found = {'n', p + 64, 0};
        return true;
    }
    if (kind != 0xFE && kind != 0xFB && kind != 0xF8) return false;
    std::uint16_t crc = 0xFFFF;
    // The CRC of an MFM field starts with the three sync bytes and the kind, before the field's
    // own bytes.
    for (int i = 0; i < 3; ++i) crc = crcOf(crc, 0xA1);
    found = {kind == 0xFE ? 'i' : kind == 0xFB ? 'd' : 'x', p + 64, crcOf(crc, kind)};
    return true;
}

// An FM mark has no sync words in front: its own 16 cells, with clocks left out, tell it from
// data. 0xF57E holds the data byte 0xFE, whose value starts the CRC.
bool fmMark(const CellVector& cells, std::size_t p, std::uint32_t w, Found& found) {
    if (p + 16 > cells.size()) return false;
    char kind = 0;
    if (w == 0xF57E) kind = 'i';
    if (w == 0xF56F || w == 0xF56E) kind = 'd';
    if (w == 0xF56A || w == 0xF56B) kind = 'x';
    if (w == 0xF77A) kind = 'n';
    if (kind == 0) return false;
    found = {kind, p + 16, crcOf(0xFFFF, dataByteAt(cells, p))};
    return true;
}

// Looks for a mark at each cell. A good ID is held as `waiting` until a data mark takes it,
// another mark replaces it, or the distance grows too large; a data mark with no ID waiting gives
// no sector.
Reading readCells(const CellVector& cells, bool fm) {
    Reading out;
    std::size_t dataUsed = 0;
    bool waiting = false;
    std::uint8_t id[4] = {};
    std::size_t latestStart = 0;  // of the data mark the waiting ID takes
    std::size_t p = 0;
    std::uint32_t w = 0;       // the 16 cells from p on
    std::size_t windowAt = 0;  // the p they were taken at
    bool windowHeld = false;   // whether w holds any cells yet
    while (p + 16 <= cells.size()) {
        // After a step of one cell the window only shifts in the new last cell; after a jump it is
        // read afresh.
        w = windowHeld && windowAt + 1 == p ? ((w << 1) | cells[p + 15]) & 0xFFFF
                                            : wordAt(cells, p);
        windowAt = p;
        windowHeld = true;
        Found m = {};
        if (!(fm ? fmMark(cells, p, w, m) : mfmMark(cells, p, w, m))) {
            ++p;
            continue;
        }
        // The data mark must start within 1,024 cells, or 64 bytes, of the end of the ID's CRC.
        // Otherwise the ID is dropped and the mark belongs to no sector.
        if (waiting && p > latestStart) waiting = false;
        std::size_t next = m.field;
        if (m.kind == 'i') {
            waiting = false;
            // Six bytes of 16 cells: C, H, R, N and the two of the CRC.
            if (m.field + 96 > cells.size()) break;
            std::uint8_t f[6];
            for (std::size_t i = 0; i < 6; ++i) f[i] = dataByteAt(cells, m.field + 16 * i);
            std::uint16_t crc = m.crc;
            for (int i = 0; i < 4; ++i) crc = crcOf(crc, f[i]);
            next = m.field + 96;
            // An ID whose CRC fails is passed over, and the data behind it then yield no sector.
            if (crc == (f[4] << 8 | f[5])) {
                waiting = true;
                std::memcpy(id, f, 4);
                latestStart = next + 1024;
            }
        } else if ((m.kind == 'd' || m.kind == 'x') && waiting) {
            waiting = false;
            if (out.count() < 255) {
                // N = 2 gives 512 bytes. From 7 on the size stays at 16,384, while s.n keeps the
                // value read.
                const std::size_t size = std::size_t{128} << std::min<int>(id[3], 7);
                const std::size_t inCells = (cells.size() - m.field) / 16;
                // The data end at the sector's size, at the last whole byte in the cells, or when
                // the track has used 65,536 bytes, whichever comes first.
                const std::size_t held = std::min({size, inCells, 65536 - dataUsed});
                ModelSector s = {};
                s.c = id[0];
                s.h = id[1];
                s.r = id[2];
                s.n = id[3];
                s.density = fm ? d88::kDensitySingle : d88::kDensityDouble;
                s.deleted = m.kind == 'x' ? d88::kDeletedData : 0;
                s.length = held;
                s.fill = -1;
                s.decoded = true;
                s.data = out.bytes.size();
                std::uint16_t crc = m.crc;
                for (std::size_t i = 0; i < held; ++i) {
                    out.bytes.push_back(dataByteAt(cells, m.field + 16 * i));
                    crc = crcOf(crc, out.bytes.back());
                }
                const std::size_t crcAt = m.field + 16 * size;
                // A sector cut short counts as a CRC error whatever its bytes are. The bounds are
                // tested before the two CRC bytes are read.
                bool good = held == size && crcAt + 32 <= cells.size() &&
                            crc == (dataByteAt(cells, crcAt) << 8 | dataByteAt(cells, crcAt + 16));
                s.status = good ? d88::kStatusNormal : d88::kStatusDataCrcError;
                dataUsed += held;
                out.sectors.push_back(s);
                // Going on behind the CRC keeps the sector's own data from being searched for
                // marks.
                next = std::min(crcAt + 32, cells.size());
            }
        }
        // An FM mark of no field read leaves the looking going on at the
        // next cell; everything else, after what was read.
        p = next > p + 16 ? next : p + 1;
    }
    return out;
}

// The first encoding that yields a sector wins, even if that sector's data CRC is wrong.
Reading readIbmTrack(const CellVector& cells, bool fmFirst) {
    for (const bool fm : {fmFirst, !fmFirst}) {
        Reading r = readCells(cells, fm);
        if (r.count() > 0) return r;
    }
    // The last try takes the cells as FM stored at twice the rate: each pair becomes one cell, 1
    // if either was 1. An odd cell at the end is dropped.
    CellVector half(cells.size() / 2);
    for (std::size_t i = 0; i < half.size(); ++i) half[i] = cells[2 * i] | cells[2 * i + 1];
    return readCells(half, true);
}

// The track's sectors, their data added to the disk's decoded bytes.
void keep(ModelDisk& disk, int track, Reading r) {
    if (track < 0 || track >= d88::kMaxTracks) return;
    // The offsets must move before the bytes are added, while size() is still the old end. With
    // 1,000 bytes decoded, offset 512 becomes 1,512.
    for (ModelSector& s : r.sectors) s.data += disk.decoded.size();
    disk.decoded.insert(disk.decoded.end(), r.bytes.begin(), r.bytes.end());
    disk.tracks[track] = std::move(r.sectors);
}

// ------------------------------------------------------------------ HFE

std::uint8_t reversed(std::uint8_t b) {
    std::uint8_t r = 0;
    // Bit 0 goes to bit 7 and so on, so 0x01 becomes 0x80.
    for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

CellVector hfeSide(const Bytes& f, int version, std::uint64_t start, std::uint64_t length,
                   int side) {
    // The side's bytes, their bits reversed: of each block, the half from
    // 256 x side, as far as the side's bytes go.
    Bytes bytes;
    // The length counts both sides, whose halves of 256 bytes alternate in blocks of 512. A length
    // of 1,000 leaves 500 for a side: 256 from the first block and 244 from the second.
    const std::uint64_t sideBytes = length / 2;
    for (std::uint64_t k = 0; k * 256 < sideBytes; ++k) {
        const std::uint64_t take = std::min<std::uint64_t>(256, sideBytes - k * 256);
        for (std::uint64_t i = 0; i < take; ++i) {
            const std::uint64_t at = start + k * 512 + 256 * static_cast<std::uint64_t>(side) + i;
            if (at < f.size()) bytes.push_back(reversed(f[static_cast<std::size_t>(at)]));
        }
    }
    CellVector cells;
    int skip = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        int emit = -1;  // the data byte's cells to add, none when -1
        std::uint8_t value = b;
        // In version 3 a byte from 0xF0 up is a command. 0xF2 and 0xF3 also take the byte behind
        // them, 0xF3 using its low three bits as a count of cells to skip; 0xF4 adds zero cells;
        // the others add nothing.
        if (version == 3 && (b & 0xF0) == 0xF0) {
            if (b == 0xF2 || b == 0xF3) {
                if (b == 0xF3 && i + 1 < bytes.size()) skip = bytes[i + 1] & 7;
                ++i;
            } else if (b == 0xF4) {
                value = 0;
                emit = 8 - skip;
            }
        } else {
            emit = version == 3 ? 8 - skip : 8;
        }
        if (emit < 0) continue;
        // A skip drops the first cells of the next byte that gives any: after a skip of 3, bits 4
        // to 0 are added. It holds for that one byte.
        for (int bit = emit - 1; bit >= 0; --bit) cells.push_back((value >> bit) & 1);
        skip = 0;
    }
    if (cells.size() > 262144) cells.resize(262144);
    return cells;
}

// Returns true once the signature matches, even if no track can be read, so that the file is not
// tried as another format.
bool readHfe(const Bytes& f, ModelDisk& disk) {
    int version = 0;
    if (f.size() >= 8 && std::memcmp(f.data(), "HXCPICFE", 8) == 0) version = 1;
    if (f.size() >= 8 && std::memcmp(f.data(), "HXCHFEV3", 8) == 0) version = 3;
    if (version == 0) return false;
    // The last header byte used below is 25, the encoding of side 1 on the first cylinder.
    if (f.size() < 26) return true;  // an HFE file with no tracks
    const int tracks = f[9];
    const int sides = f[10];
    const std::uint64_t list = std::uint64_t{le16(f, 18)} * 512;
    if (tracks < 1 || (sides != 1 && sides != 2) || list == 0 ||
        list + 4 * static_cast<std::uint64_t>(tracks) > f.size()) {
        return true;
    }
    for (int c = 0; c < tracks && c < d88::kMaxTracks / 2; ++c) {
        const std::uint64_t start = std::uint64_t{le16(f, list + 4 * c)} * 512;
        const std::uint64_t length = le16(f, list + 4 * c + 2);
        for (int s = 0; s < sides; ++s) {
            std::uint32_t encoding = f[11];
            // On cylinder 0, a zero in a side's flag replaces the general encoding with that
            // side's own.
            if (c == 0 && f[22 + 2 * s] == 0) encoding = f[23 + 2 * s];
            if (encoding != 0 && encoding != 2 && encoding != 0xFF) continue;
            keep(disk, 2 * c + s,
                 readIbmTrack(hfeSide(f, version, start, length, s), encoding == 2));
        }
    }
    return true;
}

// -------------------------------------------------------------- HxC MFM

bool readHxcMfm(const Bytes& f, ModelDisk& disk) {
    if (f.size() < 7 || std::memcmp(f.data(), "HXCMFM", 7) != 0) return false;
    // The list's offset takes bytes 15 to 18, so a shorter file cannot say where its tracks are.
    if (f.size() < 19) return true;  // an HxC MFM file with no tracks
    const std::uint32_t tracks = le16(f, 7);
    const std::uint32_t sides = f[9];
    const std::uint64_t list = le32(f, 15);
    if (tracks < 1 || (sides != 1 && sides != 2) || list < 19) return true;
    bool seen[d88::kMaxTracks] = {};
    for (std::uint64_t i = 0; i < std::uint64_t{tracks} * sides; ++i) {
        // An entry has 11 bytes: cylinder in two, side in one, then length and position in four
        // each.
        const std::uint64_t at = list + 11 * i;
        if (at + 11 > f.size()) break;
        const std::uint32_t cylinder = le16(f, at);
        const std::uint32_t side = f[static_cast<std::size_t>(at + 2)];
        const std::uint64_t length = std::min<std::uint64_t>(le32(f, at + 3), 65536);
        const std::uint64_t position = le32(f, at + 7);
        if (cylinder >= d88::kMaxTracks / 2 || side > 1) continue;
        const int track = static_cast<int>(2 * cylinder + side);
        // The first entry for a track counts, and later ones for the same track are passed over.
        if (seen[track]) continue;
        seen[track] = true;
        CellVector cells;
        for (std::uint64_t k = 0; k < length && position + k < f.size(); ++k) {
            const std::uint8_t b = f[static_cast<std::size_t>(position + k)];
            // These bytes hold their first cell in the high bit and need no reversing, unlike
            // those of HFE.
            for (int bit = 7; bit >= 0; --bit) cells.push_back((b >> bit) & 1);
        }
        keep(disk, track, readIbmTrack(cells, false));
    }
    return true;
}

}  // namespace

// Tells whether the format was known, not whether sectors were found. The second reader runs only
// if the first does not know the signature.
bool readCellImage(const std::vector<std::uint8_t>& file, ModelDisk& disk) {
    return readHfe(file, disk) || readHxcMfm(file, disk);
}

}  // namespace readermodel
