#include "container_model.h"

#include "imd_td0_model.h"

#include <algorithm>
#include <string>
#include <utility>

#include "cell_model.h"
#include "flux_model.h"

namespace readermodel {

namespace {

using Bytes = std::vector<std::uint8_t>;

// No byte at 2 GiB or more into a file is read.
constexpr std::uint64_t kReadable = std::uint64_t{1} << 31;
// A position past every file: where data lies that has no place.
constexpr std::uint64_t kNowhere = std::uint64_t{1} << 50;

// The file, read by offsets; a field that the file does not hold whole
// reads as 0.
struct File {
    const Bytes& bytes;
    std::uint64_t end;  // of what is read

    bool holds(std::uint64_t at, std::uint64_t count) const { return at + count <= bytes.size(); }
    std::uint32_t u8(std::uint64_t at) const {
        return at < bytes.size() ? bytes[static_cast<std::size_t>(at)] : 0;
    }
    std::uint32_t u16(std::uint64_t at) const {
        return holds(at, 2) ? u8(at) | u8(at + 1) << 8 : 0;
    }
    std::uint32_t u32(std::uint64_t at) const {
        return holds(at, 4) ? u16(at) | u16(at + 2) << 16 : 0;
    }
    bool says(std::uint64_t at, const char* text) const {
        for (std::size_t i = 0; text[i] != '\0'; ++i) {
            if (u8(at + i) != static_cast<unsigned char>(text[i])) return false;
        }
        return true;
    }
};

std::uint64_t sectorLength(std::uint32_t n) {
    return n <= 8 ? std::uint64_t{128} << n : kNowhere;
}

// position + length * copies, or kNowhere once that has no place.
std::uint64_t after(std::uint64_t position, std::uint64_t length, std::uint64_t copies = 1) {
    if (position >= kNowhere || length >= kNowhere) return kNowhere;
    return std::min(position + length * copies, kNowhere);
}

struct Id {
    std::uint32_t c, h, r, n;
    std::uint32_t mfm;  // 0 for single density
    std::uint32_t deleted;
    std::uint32_t status;
};

// NFD's entries: C, H, R, N, the MFM flag, the deleted-data flag, the status.
Id nfdId(const File& f, std::uint64_t at) {
    return {f.u8(at),     f.u8(at + 1), f.u8(at + 2), f.u8(at + 3),
            f.u8(at + 4), f.u8(at + 5), f.u8(at + 6)};
}

ModelSector sectorOf(const Id& id, std::uint64_t data, std::uint64_t length, int fill) {
    ModelSector s = {};
    s.c = static_cast<std::uint8_t>(id.c);
    s.h = static_cast<std::uint8_t>(id.h);
    s.r = static_cast<std::uint8_t>(id.r);
    s.n = static_cast<std::uint8_t>(id.n);
    s.density = id.mfm != 0 ? d88::kDensityDouble : d88::kDensitySingle;
    s.deleted = id.deleted != 0 ? d88::kDeletedData : 0;
    s.status = static_cast<std::uint8_t>(id.status);
    s.data = static_cast<std::size_t>(data);
    s.length = static_cast<std::size_t>(length);
    s.fill = fill;
    return s;
}

// The sector whose data starts at position, when the file holds some of it.
void store(const File& f, ModelDisk& disk, int track, const Id& id, std::uint64_t position) {
    const std::uint64_t length = sectorLength(id.n);
    if (length >= kNowhere || position >= f.end) return;
    disk.tracks[track].push_back(sectorOf(id, position, std::min(length, f.end - position), -1));
}

// ------------------------------------------------------- sectors with IDs

std::string grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

// The data from `start` that a table accounts for ends at `end`; the file
// holds f.bytes.size(). Where they disagree a wrong field can have shifted
// every sector from track `first` on (the tracks' data ends with `last`).
void noteMismatch(const File& f, ModelDisk& disk, const char* by, std::uint64_t start,
                  std::uint64_t end, int first, int last) {
    const std::uint64_t size = f.bytes.size();
    if (end == size || first < 0 || end >= kNowhere) return;
    const std::string head = std::string("the ") + by + " accounts for " + grouped(end - start) +
                             " bytes of data, the file ";
    const std::string tail = "; every sector from track " + std::to_string(first) +
                             " on can be read from the wrong place";
    if (size > end) {
        disk.mismatch = head + "holds " + grouped(size - end) + " more after track " +
                        std::to_string(last) + tail;
    } else {
        disk.mismatch = head + "ends " + grouped(end - size) + " bytes before that" + tail;
    }
}

// The first and last tracks that hold a sector, or -1.
std::pair<int, int> tracksWithSectors(const ModelDisk& disk) {
    int first = -1;
    int last = -1;
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        if (disk.tracks[t].empty()) continue;
        if (first < 0) first = t;
        last = t;
    }
    return {first, last};
}

// NFD r0: 26 slots of 16 bytes for each of 163 tracks from 0x120; the data
// of each used slot follows the last one's from the header size on. A slot
// that does not lie whole before the header size is not one.
void readNfdR0(const File& f, ModelDisk& disk) {
    const std::uint64_t headerSize = f.u32(0x110);
    std::uint64_t data = headerSize;
    for (int t = 0; t < 163; ++t) {
        for (int i = 0; i < 26; ++i) {
            const std::uint64_t at = 0x120 + 16 * (26 * static_cast<std::uint64_t>(t) + i);
            if (at + 16 > headerSize || !f.holds(at, 16) || f.u8(at) == 0xFF) continue;
            const Id id = nfdId(f, at);
            store(f, disk, t, id, data);
            data = after(data, sectorLength(id.n));
        }
    }
    const auto [first, last] = tracksWithSectors(disk);
    noteMismatch(f, disk, "table", headerSize, data, first, last);
}

// NFD r1: the positions of 164 track headers from 0x120 (0: no track). A
// track header counts its sectors and its diagnostic entries, 16 bytes
// each behind it. Each sector's data is followed by as many copies as its
// retry count (byte 10) says; then come the diagnostic entries' data, each
// of its length (bytes 10 to 13) and as many copies again as its own retry
// count (byte 9). The data of all tracks follows the header in track order.
void readNfdR1(const File& f, ModelDisk& disk) {
    std::uint64_t data = f.u32(0x110);
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        const std::uint64_t at = f.u32(0x120 + 4 * static_cast<std::uint64_t>(t));
        if (at == 0 || at >= kReadable || !f.holds(at, 16)) continue;
        const std::uint32_t sectors = f.u16(at);
        const std::uint32_t diagnostics = f.u16(at + 2);
        // More than a track of a D88 image holds: no later data has a place.
        if (sectors > 255 || diagnostics > 255) {
            data = kNowhere;
            continue;
        }
        std::uint64_t entry = at + 16;
        for (std::uint32_t i = 0; i < sectors; ++i, entry += 16) {
            if (!f.holds(entry, 16)) {
                data = kNowhere;
                break;
            }
            const Id id = nfdId(f, entry);
            store(f, disk, t, id, data);
            data = after(data, sectorLength(id.n), 1 + std::uint64_t{f.u8(entry + 10)});
        }
        for (std::uint32_t i = 0; i < diagnostics && data < kNowhere; ++i, entry += 16) {
            if (!f.holds(entry, 16)) {
                data = kNowhere;
                break;
            }
            data = after(data, f.u32(entry + 10), 1 + std::uint64_t{f.u8(entry + 9)});
        }
    }
    const auto [first, last] = tracksWithSectors(disk);
    noteMismatch(f, disk, "table", f.u32(0x110), data, first, last);
}

// FDD: 26 entries of 12 bytes for each of 160 tracks from 0xDC, each with
// the absolute position of its data (bytes 8 to 11); 0xFFFFFFFF, or 0,
// which is inside the header, for a sector of 128 << N copies of its fill
// byte (byte 4).
void readFdd(const File& f, ModelDisk& disk) {
    for (int t = 0; t < 160; ++t) {
        for (int i = 0; i < 26; ++i) {
            const std::uint64_t at = 0xDC + 12 * (26 * static_cast<std::uint64_t>(t) + i);
            if (!f.holds(at, 12) || f.u8(at) == 0xFF) continue;
            // C, H, R, N, the fill byte, the deleted-data flag, the MFM flag; no status.
            const Id id = {
                f.u8(at), f.u8(at + 1), f.u8(at + 2), f.u8(at + 3), f.u8(at + 6), f.u8(at + 5), 0};
            const std::uint32_t position = f.u32(at + 8);
            if (position != 0xFFFFFFFF && position != 0) {
                store(f, disk, t, id, position);
            } else if (id.n <= 8) {
                disk.tracks[t].push_back(
                    sectorOf(id, 0, sectorLength(id.n), static_cast<int>(f.u8(at + 4))));
            }
        }
    }
}

// ---------------------------------------------------- sectors without IDs

// Every track of `cylinders` on two sides holds sectors 1 to `sectors` of
// 128 << n bytes; with fmTrack0, track 0 holds 26 single-density sectors of
// 128 bytes.
struct Shape {
    int cylinders;
    int sectors;
    int n;
    bool fmTrack0;
};

std::uint64_t trackLength(const Shape& s, int track) {
    if (s.fmTrack0 && track == 0) return std::uint64_t{26} * 128;
    return static_cast<std::uint64_t>(s.sectors) << (7 + s.n);
}

// Sector R of track t is C t / 2, H t mod 2, R, and N, its data in R order
// from position on.
void storeTrack(const File& f, ModelDisk& disk, const Shape& s, int track, std::uint64_t position) {
    if (track >= d88::kMaxTracks) return;
    const bool fm = s.fmTrack0 && track == 0;
    const int sectors = fm ? 26 : s.sectors;
    const std::uint32_t n = fm ? 0 : static_cast<std::uint32_t>(s.n);
    for (int r = 1; r <= sectors; ++r) {
        const Id id = {static_cast<std::uint32_t>(track / 2),
                       static_cast<std::uint32_t>(track % 2),
                       static_cast<std::uint32_t>(r),
                       n,
                       fm ? 0u : 1u,
                       0,
                       0};
        store(f, disk, track, id, position + (static_cast<std::uint64_t>(r) - 1) * (128u << n));
    }
}

void storeEveryTrack(const File& f, ModelDisk& disk, const Shape& s, std::uint64_t position) {
    for (int t = 0; t < 2 * s.cylinders; ++t) {
        storeTrack(f, disk, s, t, position);
        position += trackLength(s, t);
    }
}

bool marked(const File& f, int track) {
    return f.u8(1 + static_cast<std::uint64_t>(track)) == 1;
}

// The tracks a DCP/DCU or DIM map marks (bytes 1 to 160), one after another.
void storeMarkedTracks(const File& f, ModelDisk& disk, const Shape& s, std::uint64_t position) {
    for (int t = 0; t < 160; ++t) {
        if (!marked(f, t)) continue;
        storeTrack(f, disk, s, t, position);
        position += trackLength(s, t);
    }
}

struct Type {
    std::uint32_t code;
    Shape shape;
    int otherCylinders;  // the other form some readers give it, or 0
};

const Type kDcpTypes[] = {
    {0x01, {77, 8, 3, false}, 0}, {0x02, {80, 15, 2, false}, 0}, {0x03, {80, 18, 2, false}, 0},
    {0x04, {80, 8, 2, false}, 0}, {0x05, {80, 9, 2, false}, 0},  {0x08, {77, 9, 3, false}, 80},
    {0x11, {77, 26, 1, true}, 0}, {0x19, {80, 16, 1, false}, 0}, {0x21, {77, 26, 1, false}, 80},
};

const Type kDimTypes[] = {
    {0, {77, 8, 3, false}, 0}, {1, {80, 9, 3, false}, 0},  {2, {80, 15, 2, false}, 0},
    {3, {80, 9, 3, false}, 0}, {9, {80, 18, 2, false}, 0}, {17, {77, 26, 1, false}, 0},
};

template <std::size_t count>
const Type* typeOf(const Type (&types)[count], std::uint32_t code) {
    for (const Type& t : types) {
        if (t.code == code) return &t;
    }
    return nullptr;
}

bool readDim(const File& f, ModelDisk& disk) {
    const Type* type = typeOf(kDimTypes, f.u8(0));
    if (!f.says(0xAB, "DIFC HEADER") || type == nullptr) return false;
    storeMarkedTracks(f, disk, type->shape, 0x100);
    // Only a file longer than its map accounts for is told: a shorter one
    // is read as far as it goes.
    std::uint64_t end = 0x100;
    int first = -1;
    int last = -1;
    for (int t = 0; t < 160; ++t) {
        if (!marked(f, t)) continue;
        end += trackLength(type->shape, t);
        if (first < 0) first = t;
        last = t;
    }
    if (f.bytes.size() > end) noteMismatch(f, disk, "map", 0x100, end, first < 0 ? 0 : first, last);
    return true;
}

// FDI: 32-bit fields at 8 (header size), 12 (body size), 16 (sector
// size), 20 (sectors a track), 24 (heads), 28 (cylinders), which must
// agree: a body of the geometry's size, a sector size that is a power of
// two from 128 to 16,384, 1 to 255 sectors and cylinders, one or two heads,
// a header of at least the fields. A longer file than header and body is
// read by them, and told.
bool readFdi(const File& f, ModelDisk& disk) {
    if (!f.holds(0, 32)) return false;
    const std::uint64_t headerSize = f.u32(8);
    const std::uint64_t body = f.u32(12);
    const std::uint64_t sectorSize = f.u32(16);
    const std::uint64_t sectors = f.u32(20);
    const std::uint64_t heads = f.u32(24);
    const std::uint64_t cylinders = f.u32(28);
    int n = 0;
    while (n < 7 && (std::uint64_t{128} << n) < sectorSize) ++n;
    if ((std::uint64_t{128} << n) != sectorSize) return false;
    if (sectors < 1 || sectors > 255 || cylinders < 1 || cylinders > 255 || heads < 1 ||
        heads > 2) {
        return false;
    }
    if (body != sectorSize * sectors * heads * cylinders || headerSize < 32) return false;
    if (f.bytes.size() > headerSize + body) {
        noteMismatch(f, disk, "header", headerSize, headerSize + body, 0,
                     static_cast<int>(2 * (cylinders - 1) + heads - 1));
    }
    const Shape shape = {static_cast<int>(cylinders), static_cast<int>(sectors), n, false};
    for (std::uint64_t c = 0; c < cylinders; ++c) {
        for (std::uint64_t h = 0; h < heads; ++h) {
            storeTrack(f, disk, shape, static_cast<int>(2 * c + h),
                       headerSize + (c * heads + h) * sectors * sectorSize);
        }
    }
    return true;
}

// A D88 file's first header as it could be: a size from one 672-byte
// header to the file's length, and the first 160 track offsets each 0 or
// within it.
bool couldBeD88(const File& f) {
    if (!f.holds(0, d88::kHeaderSize)) return false;
    const std::uint64_t size = f.u32(0x1C);
    if (size < 0x2A0 || size > f.bytes.size()) return false;
    for (int t = 0; t < 160; ++t) {
        const std::uint64_t offset = f.u32(0x20 + 4 * static_cast<std::uint64_t>(t));
        if (offset != 0 && (offset < 0x2A0 || offset > size)) return false;
    }
    return true;
}

bool readRaw(const File& f, ModelDisk& disk) {
    struct Raw {
        std::uint64_t size;
        std::uint64_t header;
        Shape shape;
    };
    const Raw kRaws[] = {
        {1025024, 0, {77, 26, 1, false}}, {1021696, 0, {77, 26, 1, true}},
        {1261568, 0, {77, 8, 3, false}},  {1228800, 0, {80, 15, 2, false}},
        {1474560, 0, {80, 18, 2, false}}, {655360, 0, {80, 8, 2, false}},
        {737280, 0, {80, 9, 2, false}},   {1261824, 256, {77, 8, 3, false}},  // DIP
    };
    for (const Raw& raw : kRaws) {
        if (raw.size != f.bytes.size()) continue;
        storeEveryTrack(f, disk, raw.shape, raw.header);
        return true;
    }
    return false;
}

// DCP/DCU: a media type at 0, the map, and the tracks from 0xA2 on: those
// the map marks when the file's size agrees with it, else every track of
// the geometry when the size agrees with that.
bool readDcp(const File& f, ModelDisk& disk) {
    const Type* type = typeOf(kDcpTypes, f.u8(0));
    if (!f.holds(0, 0xA2) || type == nullptr) return false;
    const std::uint64_t body = f.bytes.size() - 0xA2;
    std::uint64_t markedLength = 0;
    for (int t = 0; t < 160; ++t) markedLength += marked(f, t) ? trackLength(type->shape, t) : 0;
    if (body == markedLength) {
        storeMarkedTracks(f, disk, type->shape, 0xA2);
        return true;
    }
    for (const int cylinders : {type->shape.cylinders, type->otherCylinders}) {
        Shape s = type->shape;
        s.cylinders = cylinders;
        std::uint64_t length = 0;
        for (int t = 0; t < 2 * cylinders; ++t) length += trackLength(s, t);
        if (cylinders == 0 || body != length) continue;
        storeEveryTrack(f, disk, s, 0xA2);
        return true;
    }
    return false;
}

// ------------------------------------------------------------- the header

// The comment or memo of size bytes at `at`, when a NUL ends it within the
// 17 bytes of a D88 name.
std::string nameFrom(const File& f, std::uint64_t at, std::uint64_t size) {
    std::string name;
    for (std::uint64_t i = 0; i < size && i < 17; ++i) {
        if (f.u8(at + i) == 0) return name;
        name += static_cast<char>(f.u8(at + i));
    }
    return "";
}

// 2HD when the track size most tracks have (the first of those that tie)
// is more than 6,144 bytes; else 2DD when a track from index 84 on (beyond
// cylinder 41) holds any sector; else 2D.
std::uint8_t mediaOf(const ModelDisk& disk) {
    std::vector<std::pair<std::uint64_t, int>> sizes;  // bytes, tracks
    int highest = -1;
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        if (disk.tracks[t].empty()) continue;
        std::uint64_t bytes = 0;
        for (const ModelSector& s : disk.tracks[t])
            bytes += s.n <= 8 ? std::uint64_t{128} << s.n : 0;
        auto at = std::find_if(sizes.begin(), sizes.end(),
                               [bytes](const auto& size) { return size.first == bytes; });
        if (at == sizes.end()) at = sizes.insert(sizes.end(), {bytes, 0});
        ++at->second;
        highest = t;
    }
    std::uint64_t common = 0;
    int most = 0;
    for (const auto& size : sizes) {
        if (size.second > most) {
            common = size.first;
            most = size.second;
        }
    }
    if (common > 6144) return d88::kMedia2HD;
    return highest >= 84 ? d88::kMedia2DD : d88::kMedia2D;
}

// A D88 file by the evidence of its first header: a size past the header,
// and a table whose nonzero entries start right after the header (688
// bytes, or 672 for a table of 160 entries) and go on, none going back,
// each short of the disk's size.
bool agreesAsD88(const File& f) {
    if (!f.holds(0, 0x2B0)) return false;
    std::uint32_t table[164];
    for (int t = 0; t < 164; ++t) table[t] = f.u32(0x20 + 4 * static_cast<std::uint64_t>(t));
    // A 672-byte header: its smallest nonzero entry of the first 160 is
    // 0x2A0, and nothing points into the 16 bytes from there.
    std::uint32_t smallest = 0;
    for (int t = 0; t < 160; ++t) {
        if (table[t] != 0 && (smallest == 0 || table[t] < smallest)) smallest = table[t];
    }
    bool shortHeader = smallest == 0x2A0;
    for (int t = 0; t < 164 && shortHeader; ++t) {
        const bool inside = table[t] > 0x2A0 && table[t] < 0x2B0;
        if (inside || (t >= 160 && table[t] == 0x2A0)) shortHeader = false;
    }
    const int entries = shortHeader ? 160 : 164;
    const std::uint32_t header = shortHeader ? 0x2A0 : 0x2B0;
    const std::uint32_t size = f.u32(0x1C);
    if (size <= header || f.bytes.size() <= header) return false;
    std::uint32_t last = 0;
    for (int t = 0; t < entries; ++t) {
        if (table[t] == 0) continue;
        if (last == 0 && table[t] != header) return false;
        if (table[t] < last || table[t] >= size) return false;
        last = table[t];
    }
    return last != 0;
}

// The formats the reader names and does not read, by their signatures.
bool namedNotRead(const File& f) {
    static const std::pair<std::uint64_t, std::string> kSignatures[] = {
        {0, "SCP"},
        {0, "MAMEFLOPPYIMAGE"},
        {0, "MESSFLOPPYIMAGE"},
        {0, "86BF"},
        {0, "PSI "},
        {0, "PRI "},
        {0, "\x5A\xA5"},
        {0, "MV - CPC"},
        {0, "EXTENDED CPC DSK File"},
        {0, "PK\x03\x04"},
        {0, "PK\x05\x06"},
        {0, "PK\x07\x08"},
        {0, "\x1F\x8B\x08"},
        {0, "7z\xBC\xAF\x27\x1C"},
        {0, "Rar!\x1A\x07"},
    };
    for (const auto& signature : kSignatures) {
        bool same = f.holds(signature.first, signature.second.size());
        for (std::size_t i = 0; same && i < signature.second.size(); ++i) {
            same = f.u8(signature.first + i) == static_cast<unsigned char>(signature.second[i]);
        }
        if (same) return true;
    }
    // LZH: "-lh" or "-lz", a letter and "-" at 2.
    return (f.says(2, "-lh") || f.says(2, "-lz")) && f.u8(6) == '-';
}

// DMK: a 16-byte header that agrees with the file's size.
bool isDmk(const File& f) {
    if (!f.holds(0, 16) || (f.u8(0) != 0 && f.u8(0) != 0xFF) || f.u32(12) != 0) return false;
    const std::uint64_t length = f.u16(2);
    const std::uint64_t sides = (f.u8(4) & 0x10) != 0 ? 1 : 2;
    return length >= 0x80 && length <= 0x3FFF && f.bytes.size() == 16 + sides * f.u8(1) * length;
}

// KryoFlux: an out-of-band KFInfo block whose text starts "name=".
bool isKryoFlux(const File& f) {
    if (f.u8(0) != 0x0D || f.u8(1) != 0x04 || !f.holds(0, 8)) return false;
    const std::uint64_t end = 4 + std::min<std::uint64_t>(f.u16(2), 64);
    for (std::uint64_t at = 4; at < end && at < f.bytes.size(); ++at) {
        const std::uint32_t c = f.u8(at);
        if (c == '=') return at > 4;
        if (!((c >= 'a' && c <= 'z') || c == '_')) break;
    }
    return false;
}

// The sectors of a flux track, their data added to the disk's decoded
// bytes.
std::vector<ModelSector> fluxSectors(const FluxModelTrack& track, ModelDisk& disk) {
    std::vector<ModelSector> sectors;
    for (const FluxModelSector& f : track.sectors) {
        if (sectors.size() == 255) break;
        ModelSector s = {};
        s.c = f.c;
        s.h = f.h;
        s.r = f.r;
        s.n = f.n;
        s.density = f.density;
        s.deleted = f.deleted;
        s.status = f.status;
        s.data = disk.decoded.size();
        s.length = f.data.size();
        s.fill = -1;
        s.decoded = true;
        disk.decoded.insert(disk.decoded.end(), f.data.begin(), f.data.end());
        sectors.push_back(s);
    }
    return sectors;
}

ModelDisk notRead() {
    ModelDisk disk;
    disk.notRead = true;
    return disk;
}

}  // namespace

std::optional<ModelDisk> readOtherContainer(
    const std::vector<std::uint8_t>& file,
    const std::map<int, std::vector<std::uint8_t>>& members) {
    const File f = {file, std::min<std::uint64_t>(file.size(), kReadable)};
    ModelDisk disk;
    if (agreesAsD88(f)) return std::nullopt;
    if (f.says(0, "T98FDDIMAGE.R0") || f.says(0, "T98FDDIMAGE.R1")) {
        disk.name = nameFrom(f, 0x10, 256);
        disk.writeProtect = f.u8(0x114) != 0 ? d88::kWriteProtected : 0;
        if (f.u8(13) == '0') {
            readNfdR0(f, disk);
        } else {
            readNfdR1(f, disk);
        }
    } else if (f.says(0, "VFD1.0")) {
        disk.name = nameFrom(f, 0x08, 128);
        disk.writeProtect = f.u16(0x88) != 0 ? d88::kWriteProtected : 0;
        readFdd(f, disk);
    } else if (f.says(0, "SCP")) {
        const auto tracks = readScpModel(file);
        for (const auto& [track, sectors] : *tracks)
            disk.tracks[track] = fluxSectors(sectors, disk);
    } else if (isKryoFlux(f)) {
        for (const auto& [track, stream] : members) {
            if (track >= 0 && track < d88::kMaxTracks) {
                disk.tracks[track] = fluxSectors(readKryoFluxModel(stream), disk);
            }
        }
    } else if (readDim(f, disk)) {
        // DIM
    } else if (readCellImage(file, disk)) {
        // HFE or HxC MFM, by their signatures: the disk has no name.
    } else {
        if (std::optional<ModelDisk> decoded = readImdOrTd0(file)) {
            if (decoded->notRead) return notRead();
            decoded->media = mediaOf(*decoded);
            return decoded;
        }
        if (namedNotRead(f)) return notRead();
        if (!readFdi(f, disk)) {
            if (couldBeD88(f)) return std::nullopt;
            if (!readRaw(f, disk) && !readDcp(f, disk)) {
                if (isDmk(f)) return notRead();
                return std::nullopt;
            }
        }
    }
    disk.media = mediaOf(disk);
    return disk;
}

}  // namespace readermodel
