#include "image_builder.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace imagebuilder {

namespace {

constexpr std::size_t kHeaderSize = 0x2B0;
constexpr std::size_t kShortHeaderSize = 0x2A0;
constexpr std::size_t kRecordSize = 16;

void put16(Bytes& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes& out, std::size_t at, std::uint32_t v) {
    put16(out, at, v);
    put16(out, at + 2, v >> 16);
}

void appendTrack(Bytes& out, const Track& track) {
    for (const Sector& s : track.sectors) {
        const std::size_t at = out.size();
        out.resize(at + kRecordSize);
        out[at] = s.c;
        out[at + 1] = s.h;
        out[at + 2] = s.r;
        out[at + 3] = s.n;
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
        putTrackOffset(out, disk, index, static_cast<std::uint32_t>(out.size()));
        appendTrack(out, track);
    }
    for (const auto& [index, offset] : disk.trackOffsets) putTrackOffset(out, disk, index, offset);
    put32(out, 0x1C, disk.size.value_or(static_cast<std::uint32_t>(out.size())));
    return out;
}

}  // namespace

Bytes build(const std::vector<Disk>& disks) {
    Bytes out;
    for (const Disk& disk : disks) {
        const Bytes one = buildDisk(disk);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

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

Sector sector(int c, int h, int r, int n, std::size_t length, std::uint8_t fill) {
    Sector s;
    s.c = static_cast<std::uint8_t>(c);
    s.h = static_cast<std::uint8_t>(h);
    s.r = static_cast<std::uint8_t>(r);
    s.n = static_cast<std::uint8_t>(n);
    s.data.assign(length, fill);
    return s;
}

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
    disk.tracks[1].sectors[0] = idSector(static_cast<std::uint8_t>(letter));
    return disk;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace imagebuilder
