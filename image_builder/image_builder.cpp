/*
 * Lays out disk images in memory, byte by byte, from Disk values. The D88 path runs from build
 * through buildDisk to appendTrack, and lets the optional fields of Disk and Sector override what
 * would be computed. The other containers share two routes: those without sector IDs look sectors
 * up by number through appendUniformTrack, while NFD and FDD walk the sectors in list order and
 * take their data from storedData. Headers are mostly sized first and patched in place with put16
 * and put32, which is why sizes and positions are written only once the bytes they describe have
 * been placed.
 */
#include "image_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace imagebuilder {

namespace {

// 0x20 bytes of fields, then 4 bytes a track: 32 + 164 x 4 = 688, or 32 + 160 x 4 = 672 for the
// short form.
constexpr std::size_t kHeaderSize = 0x2B0;
constexpr std::size_t kShortHeaderSize = 0x2A0;
constexpr std::size_t kRecordSize = 16;

// Writes a 16-byte record and then the data for each sector. The data goes out whole even when
// dataLength says otherwise, so a false length leaves the real bytes in place. Record bytes 9 to
// 13 stay 0 from the resize.
void appendTrack(Bytes& out, const Track& track) {
    for (const Sector& s : track.sectors) {
        const std::size_t at = out.size();
        out.resize(at + kRecordSize);
        out[at] = s.c;
        out[at + 1] = s.h;
        out[at + 2] = s.r;
        out[at + 3] = s.n;
        // The track's sector count is repeated in each record, so one sector can disagree with its
        // neighbours.
        put16(out, at + 4, s.count.value_or(static_cast<std::uint16_t>(track.sectors.size())));
        out[at + 6] = s.density;
        out[at + 7] = s.deleted;
        out[at + 8] = s.status;
        put16(out, at + 14, s.dataLength.value_or(static_cast<std::uint16_t>(s.data.size())));
        out.insert(out.end(), s.data.begin(), s.data.end());
    }
}

void putTrackOffset(Bytes& out, const Disk& disk, int index, std::uint32_t offset) {
    const std::size_t at = 0x20 + 4 * static_cast<std::size_t>(index);
    // The limit follows the header in use: track 160 ends at 676, which fits in 688 bytes but not
    // in 672. A negative index needs its own test, as -1 would wrap round to 0x1C, the size field.
    if (index < 0 || at + 4 > disk.headerSize) {
        throw std::invalid_argument("track " + std::to_string(index) + " has no table entry");
    }
    put32(out, at, offset);
}

Bytes buildDisk(const Disk& disk) {
    if (disk.headerSize != kHeaderSize && disk.headerSize != kShortHeaderSize) {
        throw std::invalid_argument("a header is 0x2B0 or 0x2A0 bytes");
    }
    Bytes out(disk.headerSize, 0);
    for (std::size_t i = 0; i < disk.name.size() && i < 17; ++i) {
        out[i] = static_cast<std::uint8_t>(disk.name[i]);
    }
    out[0x1A] = disk.writeProtect;
    out[0x1B] = disk.media;
    for (const auto& [index, track] : disk.tracks) {
        // Taken before the track is appended, so it is the track's start. out holds this disk
        // alone, which makes offsets relative to the disk even when build joins several.
        putTrackOffset(out, disk, index, static_cast<std::uint32_t>(out.size()));
        appendTrack(out, track);
    }
    // Comes after the real offsets so that the given ones win; they may also name tracks the disk
    // doesn't hold.
    for (const auto& [index, offset] : disk.trackOffsets) putTrackOffset(out, disk, index, offset);
    // Last, because the default is the finished length.
    put32(out, 0x1C, disk.size.value_or(static_cast<std::uint32_t>(out.size())));
    return out;
}

}  // namespace

// Overwrites bytes that must already exist; it never grows out. Higher bits of v are dropped,
// which put32 relies on when it passes its whole value for the low half.
void put16(Bytes& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes& out, std::size_t at, std::uint32_t v) {
    put16(out, at, v);
    put16(out, at + 2, v >> 16);
}

Bytes build(const std::vector<Disk>& disks) {
    Bytes out;
    for (const Disk& disk : disks) {
        const Bytes one = buildDisk(disk);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// The tag is repeated without regard to the sector's end: with the 18 characters of "A t150 c75 h0
// r1 |", 256 bytes hold 14 whole tags and the first 4 characters of another.
Bytes sectorBytes(char letter, int track, int r, int size) {
    char tag[40];
    const int length = std::snprintf(tag, sizeof tag, "%c t%d c%d h%d r%d |", letter, track,
                                     track / 2, track % 2, r);
    Bytes out(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(tag[i % static_cast<std::size_t>(length)]);
    }
    return out;
}

// Takes 256 bytes for each sector, so it matches tracks made with n 1 only. A span whose last is
// below its first adds nothing.
Bytes spanBytes(char letter, const std::vector<Span>& spans) {
    Bytes out;
    for (const Span& s : spans) {
        for (int r = s.first; r <= s.last; ++r) {
            const Bytes one = sectorBytes(letter, s.track, r, 256);
            out.insert(out.end(), one.begin(), one.end());
        }
    }
    return out;
}

Track sequentialTrack(char letter, int track, int first, int last, int n) {
    Track t;
    for (int r = first; r <= last; ++r) {
        Sector s;
        s.c = static_cast<std::uint8_t>(track / 2);
        s.h = static_cast<std::uint8_t>(track % 2);
        s.r = static_cast<std::uint8_t>(r);
        s.n = static_cast<std::uint8_t>(n);
        s.data = sectorBytes(letter, track, r, 128 << n);
        t.sectors.push_back(s);
    }
    return t;
}

// The length is independent of n, so the data may be shorter or longer than the 128 << n bytes the
// ID promises.
Sector sector(int c, int h, int r, int n, std::size_t length, std::uint8_t fill) {
    Sector s;
    s.c = static_cast<std::uint8_t>(c);
    s.h = static_cast<std::uint8_t>(h);
    s.r = static_cast<std::uint8_t>(r);
    s.n = static_cast<std::uint8_t>(n);
    s.data.assign(length, fill);
    return s;
}

// Works on its own copy, so the sector passed in keeps its real count; withDataLength does the
// same.
Sector withCount(Sector s, std::uint16_t count) {
    s.count = count;
    return s;
}

Sector withDataLength(Sector s, std::uint16_t length) {
    s.dataLength = length;
    return s;
}

Sector idSector(std::uint8_t letter, const std::string& signature) {
    Sector s;
    s.c = 0;
    s.h = 1;
    s.r = 1;
    s.n = 1;
    s.data = sectorBytes(static_cast<char>(letter), 1, 1, 256);
    s.data[0] = letter;
    // Overwrites the sector text from byte 1 on and stops at the sector's end, so at most 255
    // characters of signature are kept.
    for (std::size_t i = 0; i < signature.size() && i + 1 < s.data.size(); ++i) {
        s.data[i + 1] = static_cast<std::uint8_t>(signature[i]);
    }
    return s;
}

Disk softwareDisk(char letter, char tag) {
    if (tag == 0) tag = letter;
    Disk disk;
    disk.name = std::string("DISK ") + letter;
    disk.media = 0x20;
    disk.track(0, sequentialTrack(tag, 0, 1, 26, 0));
    for (int t = 1; t < 154; ++t) disk.track(t, sequentialTrack(tag, t));
    // Must follow the loop, which would otherwise replace track 1 and its identification sector.
    // That sector carries letter even where the rest carries tag.
    disk.tracks[1].sectors[0] = idSector(static_cast<std::uint8_t>(letter));
    return disk;
}

Bytes withTail(Bytes bytes, std::size_t extra, std::uint8_t fill) {
    bytes.resize(bytes.size() + extra, fill);
    return bytes;
}

// A size beyond the present length pads with zeros instead of cutting.
Bytes cutTo(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Disk diskWithTrack(int index, Track t) {
    Disk d;
    d.track(index, std::move(t));
    return d;
}

// Only the size field changes; the bytes keep their real length of 688 + 2 x 272 = 1,232 whatever
// it says.
Disk smallDisk(std::uint32_t sizeField) {
    Disk d = diskWithTrack(0, sequentialTrack('A', 0, 1, 2));
    d.size = sizeField;
    return d;
}

Disk twoTrackDisk() {
    Disk d;
    d.track(0, sequentialTrack('A', 0));
    d.track(1, sequentialTrack('A', 1));
    return d;
}

Bytes trackOffsetBackIntoTheDiskBefore() {
    Bytes bytes = build({diskWithTrack(0, Track{{sector(0, 0, 1, 3, 1024)}})});
    // The first disk is 688 + 16 + 1,024 = 1,728 bytes, so the record goes to 1,040, inside the
    // sector's data. The second disk starts at 1,728, and 688 back from there is 1,040 again. A
    // change to either header's size would break the match.
    const std::size_t fake = bytes.size() - 688;
    // Count 1 at byte 4 and data length 4 at byte 14: just the four letters that follow, although
    // N 1 stands for 256 bytes.
    const std::uint8_t record[16] = {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0};
    std::memcpy(bytes.data() + fake, record, sizeof record);
    std::memcpy(bytes.data() + fake + sizeof record, "EVIL", 4);
    Disk second;
    second.size = 0xFFFFFFFFu;
    second.trackOffsets[0] = 0xFFFFFD50u;
    const Bytes tail = build({second});
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// ------------------------------------------------------- the other containers

namespace {

constexpr std::uint8_t kFiller = 0xE5;
constexpr int kFmSectors = 26;
constexpr int kMapTracks = 160;
constexpr int kMaxSizeCode = 8;

// A container's copy of the sector's data: 128 << N bytes.
Bytes storedData(const Sector& s) {
    // Checked before the shift, which a byte-sized N could take past the width of the type. N 8 is
    // 32,768 bytes.
    if (s.n > kMaxSizeCode) throw std::invalid_argument("no container stores N above 8");
    Bytes data = s.data;
    data.resize(std::size_t{128} << s.n, kFiller);
    return data;
}

// Compares R alone and ignores C, H and N; where a track holds an R twice, the first one wins. The
// pointer leads into the disk and lasts only as long as its sector list is left unchanged.
const Sector* findSector(const Disk& disk, int track, int r) {
    const auto t = disk.tracks.find(track);
    if (t == disk.tracks.end()) return nullptr;
    for (const Sector& s : t->second.sectors) {
        if (s.r == r) return &s;
    }
    return nullptr;
}

void appendBytes(Bytes& out, const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Cuts the text to room and adds no terminator; bytes after a shorter text keep what out held,
// zeros in a new header.
void putText(Bytes& out, std::size_t at, const std::string& text, std::size_t room) {
    std::memcpy(out.data() + at, text.data(), std::min(text.size(), room));
}

// Writes sectors in R order whatever their order on the disk, since such a container finds a
// sector by its position alone. A missing one is all filler, which keeps later sectors in place.
// With FM on track 0 that track takes 26 x 128 = 3,328 bytes.
void appendUniformTrack(Bytes& out, const Disk& disk, const Geometry& g, int track) {
    const bool fm = g.fmTrack0 && track == 0;
    const int sectors = fm ? kFmSectors : g.sectors;
    const std::size_t size = std::size_t{128} << (fm ? 0 : g.n);
    for (int r = 1; r <= sectors; ++r) {
        const Sector* s = findSector(disk, track, r);
        Bytes data = s != nullptr ? s->data : Bytes();
        data.resize(size, kFiller);
        appendBytes(out, data);
    }
}

Bytes buildMapped(const Disk& disk, std::uint8_t mediaType, const Geometry& g, const TrackMap& map,
                  std::size_t headerSize) {
    std::set<int> stored;
    for (const auto& entry : disk.tracks) {
        if (entry.first < kMapTracks) stored.insert(entry.first);
    }
    // A given set replaces the disk's own tracks altogether, and a track in it that the disk lacks
    // is written as filler. Tracks go out in ascending order, as the set keeps them.
    if (map.stored) stored = *map.stored;
    // The map follows the stored tracks unless told otherwise, so a test can mark a track without
    // storing it, or the reverse.
    const std::set<int> marked = map.marked ? *map.marked : stored;
    Bytes out(headerSize, 0);
    out[0] = mediaType;
    // Map byte 1 + t belongs to track t; at() throws where a given track lies beyond the header.
    for (const int t : marked) out.at(1 + static_cast<std::size_t>(t)) = 1;
    for (const int t : stored) appendUniformTrack(out, disk, g, t);
    return out;
}

// The NFD type of the first sector (PDA): 0x10 for a 2DD disk, else 0x90.
std::uint8_t nfdDiskType(const Disk& disk) {
    return disk.media == 0x10 ? 0x10 : 0x90;
}

std::uint8_t mfmFlag(const Sector& s) {
    return s.density == 0x40 ? 0 : 1;
}

// Fills what both NFD revisions share. The header size at 0x110 is left for the caller, as r1
// knows it only at the end. The comment is cut to 255 bytes so that a zero still follows it.
Bytes nfdHeaderStart(const Disk& disk, const char* signature, std::size_t size) {
    Bytes out(size, 0);
    putText(out, 0, signature, 14);
    putText(out, 0x10, disk.name, 0xFF);
    out[0x114] = disk.writeProtect != 0 ? 1 : 0;
    out[0x115] = 2;
    return out;
}

// Byte 10 holds the disk type in r0; r1 passes 0 here and then puts its retry count there and the
// type in byte 11.
void putNfdEntry(Bytes& out, std::size_t at, const Sector& s, std::uint8_t type) {
    out[at] = s.c;
    out[at + 1] = s.h;
    out[at + 2] = s.r;
    out[at + 3] = s.n;
    out[at + 4] = mfmFlag(s);
    out[at + 5] = s.deleted != 0 ? 1 : 0;
    out[at + 6] = s.status;
    out[at + 10] = type;
}

}  // namespace

Disk uniformSoftwareDisk(char letter, int cylinders) {
    Disk d = softwareDisk(letter);
    // Replaces track 0 and adds what lies past track 153; the tracks between, with the
    // identification sector, stay as softwareDisk made them. For 77 cylinders only track 0
    // changes.
    for (int t = 0; t < 2 * cylinders; ++t) {
        if (t == 0 || t >= 154) d.track(t, sequentialTrack(letter, t));
    }
    return d;
}

Disk geometryDisk(const Geometry& geometry, std::uint8_t media, char tag) {
    Disk d;
    d.media = media;
    for (int t = 0; t < 2 * geometry.cylinders; ++t) {
        if (geometry.fmTrack0 && t == 0) {
            d.track(t, sequentialTrack(tag, t, 1, kFmSectors, 0));
            // sequentialTrack leaves density at 0, so the FM mark is added once the track is on
            // the disk.
            for (Sector& s : d.tracks[0].sectors) s.density = 0x40;
        } else {
            d.track(t, sequentialTrack(tag, t, 1, geometry.sectors, geometry.n));
        }
    }
    return d;
}

// The length depends on the geometry alone: 77 cylinders of 26 sectors with n 1 give 154 x 26 x
// 256 = 1,025,024 bytes, however little the disk holds.
Bytes buildRaw(const Disk& disk, const Geometry& geometry) {
    Bytes out;
    for (int t = 0; t < 2 * geometry.cylinders; ++t) appendUniformTrack(out, disk, geometry, t);
    return out;
}

// The 256 header bytes are all 0, and the whole image is 256 + 154 x 8,192 = 1,261,824 bytes.
Bytes buildDip(const Disk& disk) {
    Bytes out = buildRaw(disk, {77, 8, 3, false});
    out.insert(out.begin(), 0x100, 0);
    return out;
}

Bytes buildFdi(const Disk& disk, const Geometry& geometry, std::uint32_t driveType) {
    // The header has one sector size and one sector count for the whole disk, so a track 0 of
    // another shape couldn't be described.
    if (geometry.fmTrack0) throw std::invalid_argument("FDI holds one geometry on every track");
    const std::size_t headerSize = 4096;
    const Bytes body = buildRaw(disk, geometry);
    Bytes out(headerSize + body.size(), 0);
    std::copy(body.begin(), body.end(), out.begin() + headerSize);
    put32(out, 0x04, driveType);
    put32(out, 0x08, static_cast<std::uint32_t>(headerSize));
    put32(out, 0x0C, static_cast<std::uint32_t>(body.size()));
    put32(out, 0x10, 128u << geometry.n);
    put32(out, 0x14, static_cast<std::uint32_t>(geometry.sectors));
    put32(out, 0x18, 2);
    put32(out, 0x1C, static_cast<std::uint32_t>(geometry.cylinders));
    return out;
}

Bytes buildDcp(const Disk& disk, std::uint8_t mediaType, const Geometry& geometry,
               const TrackMap& map) {
    Bytes out = buildMapped(disk, mediaType, geometry, map, 0xA2);
    bool all = true;
    // Reads the finished map, so the flag at 0xA1 follows the tracks marked, not those stored. It
    // is 1 only when all tracks of the geometry are marked: bytes 1 to 154 for 77 cylinders.
    for (int t = 0; t < 2 * geometry.cylinders; ++t) all = all && out[1 + t] == 1;
    out[0xA1] = all ? 1 : 0;
    return out;
}

Bytes buildDim(const Disk& disk, std::uint8_t mediaType, const Geometry& geometry,
               const TrackMap& map) {
    Bytes out = buildMapped(disk, mediaType, geometry, map, 0x100);
    // The map's 160 entries end at 0xA0, so this text lies clear of them.
    putText(out, 0xAB, "DIFC HEADER  ", 13);
    return out;
}

Bytes buildNfdR0(const Disk& disk) {
    constexpr int kTracks = 163;
    constexpr int kSlots = 26;
    constexpr std::size_t kTable = 0x120;
    const std::size_t headerSize = kTable + kTracks * kSlots * 16 + 16;
    Bytes out = nfdHeaderStart(disk, "T98FDDIMAGE.R0", headerSize);
    put32(out, 0x110, static_cast<std::uint32_t>(headerSize));
    // Every slot starts with C, H, R and N at 0xFF, which marks it empty; the sectors then
    // overwrite those they use.
    for (std::size_t at = kTable; at < headerSize - 16; at += 16) {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(at),
                  out.begin() + static_cast<std::ptrdiff_t>(at + 4), 0xFF);
    }
    for (const auto& [t, track] : disk.tracks) {
        if (t >= kTracks || track.sectors.size() > kSlots) {
            throw std::invalid_argument("NFD r0 holds 26 sectors on each of 163 tracks");
        }
        for (std::size_t i = 0; i < track.sectors.size(); ++i) {
            const Sector& s = track.sectors[i];
            if (s.c == 0xFF) continue;  // an empty slot
            // Track 1's first slot is at 0x120 + 26 x 16 = 0x2C0. A skipped sector still uses up
            // its slot.
            putNfdEntry(out, kTable + (static_cast<std::size_t>(t) * kSlots + i) * 16, s,
                        nfdDiskType(disk));
            // The entries hold no data position, so the data must follow in the order of the
            // filled slots.
            appendBytes(out, storedData(s));
        }
    }
    return out;
}

Bytes buildNfdR1(const Disk& disk, const std::map<int, NfdR1Track>& extras) {
    // 0x120 bytes, 164 track offsets of 4 bytes and 16 more: 288 + 656 + 16 = 960. The track
    // tables are added behind it as the tracks come.
    constexpr std::size_t kFixedHeader = 0x3C0;
    Bytes out = nfdHeaderStart(disk, "T98FDDIMAGE.R1", kFixedHeader);
    // Kept apart until the end, because the tables of all tracks must come before the first data
    // byte.
    Bytes data;
    for (const auto& [t, track] : disk.tracks) {
        if (t >= 164) throw std::invalid_argument("NFD r1 holds 164 tracks");
        const auto extra = extras.find(t);
        const NfdR1Track none;
        const NfdR1Track& more = extra != extras.end() ? extra->second : none;
        const std::size_t at = out.size();
        put32(out, 0x120 + 4 * static_cast<std::size_t>(t), static_cast<std::uint32_t>(at));
        out.resize(at + 16 + 16 * (track.sectors.size() + more.diagnostics.size()), 0);
        put16(out, at, static_cast<std::uint32_t>(track.sectors.size()));
        put16(out, at + 2, static_cast<std::uint32_t>(more.diagnostics.size()));
        std::size_t entry = at + 16;
        for (std::size_t i = 0; i < track.sectors.size(); ++i, entry += 16) {
            const Sector& s = track.sectors[i];
            putNfdEntry(out, entry, s, 0);
            // Looked up by the sector's place, counted from 0, not by its R.
            const auto retries = more.retries.find(static_cast<int>(i));
            const std::uint8_t copies = retries != more.retries.end() ? retries->second : 0;
            out[entry + 10] = copies;
            out[entry + 11] = nfdDiskType(disk);
            Bytes bytes = storedData(s);
            appendBytes(data, bytes);
            // Each retry copy differs from the sector's data.
            for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(~b);
            // The copies are the sector's inverse and all alike: 0x41 becomes 0xBE in each. Two
            // copies of a 256-byte sector make 768 bytes in all.
            for (int k = 0; k < copies; ++k) appendBytes(data, bytes);
        }
        // entry carries on from the last sector, so the diagnostic entries come straight after the
        // sectors' own.
        for (const NfdDiagnostic& d : more.diagnostics) {
            out[entry] = 0x06;  // the command: READ DATA
            out[entry + 9] = d.retries;
            put32(out, entry + 10, d.length);
            entry += 16;
            // retries counts the copies beyond the first: length 100 with 2 retries adds 300
            // bytes.
            data.resize(data.size() + d.length * (1u + d.retries), 0xD1);
        }
    }
    // Before the data is appended, out is exactly the header, so its length is the header size.
    put32(out, 0x110, static_cast<std::uint32_t>(out.size()));
    appendBytes(out, data);
    return out;
}

Bytes buildFdd(const Disk& disk, const FddOptions& options) {
    constexpr int kTracks = 160;
    constexpr int kSlots = 26;
    constexpr std::size_t kTable = 0xDC;
    constexpr std::size_t kHeaderSize = 0xC3FC;
    Bytes out(kHeaderSize, 0);
    // The length of 8 takes in the literal's terminating zero.
    putText(out, 0, std::string("VFD1.00", 8), 8);
    putText(out, 0x08, disk.name, 127);
    put16(out, 0x88, disk.writeProtect != 0 ? 1 : 0);
    // Marks all entries unused first: the ID and fill byte at 0xFF, and no data position. The
    // table ends at 0xDC + 160 x 26 x 12 = 0xC3DC, 32 bytes short of the header's end.
    for (std::size_t at = kTable; at < kTable + kTracks * kSlots * 12; at += 12) {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(at),
                  out.begin() + static_cast<std::ptrdiff_t>(at + 5), 0xFF);
        put32(out, at + 8, 0xFFFFFFFF);
    }
    std::vector<std::pair<std::size_t, Bytes>> stored;  // entry, data
    for (const auto& [t, track] : disk.tracks) {
        if (t >= kTracks || track.sectors.size() > kSlots) {
            throw std::invalid_argument("FDD holds 26 sectors on each of 160 tracks");
        }
        for (std::size_t i = 0; i < track.sectors.size(); ++i) {
            const Sector& s = track.sectors[i];
            if (s.c == 0xFF) continue;  // an unused entry
            const std::size_t at = kTable + (static_cast<std::size_t>(t) * kSlots + i) * 12;
            out[at] = s.c;
            out[at + 1] = s.h;
            out[at + 2] = s.r;
            out[at + 3] = s.n;
            out[at + 5] = s.deleted != 0 ? 1 : 0;
            out[at + 6] = mfmFlag(s);
            out[at + 7] = disk.media == 0x20 ? 1 : 0;
            Bytes data = storedData(s);
            // Tested after padding, so a sector without data counts as uniform 0xE5. storedData
            // gives at least 128 bytes, so data[0] exists.
            const bool uniform =
                std::all_of(data.begin(), data.end(), [&](std::uint8_t b) { return b == data[0]; });
            if (options.fillSectors && uniform) {
                out[at + 4] = data[0];
                put32(out, at + 8, options.fillPosition);
            } else {
                stored.emplace_back(at, std::move(data));
            }
        }
    }
    // Only the order of the data turns round; each entry's offset travels with its data, so the
    // position written below stays right.
    if (options.reverseData) std::reverse(stored.begin(), stored.end());
    for (const auto& [at, data] : stored) {
        put32(out, at + 8, static_cast<std::uint32_t>(out.size()));
        appendBytes(out, data);
    }
    return out;
}

// Replaces an existing file but creates no folder. A failed open leaves the stream in error and
// the write does nothing, so the one test after it catches both.
void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace imagebuilder
