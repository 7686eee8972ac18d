// Writes the benchmark's images into a folder and prints, for each, the
// least the cutter must read of it: the headers of its disks and every
// distinct track that one of its lookups touches; of another container,
// its header with the sector tables and the data of those tracks. With
// --crafted SIZE it writes instead the crafted layouts that make lookups
// walk far, each about SIZE bytes long, and prints their names.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cell_encoder.h"
#include "disk_geometry.h"
#include "disk_layout.h"
#include "flux_images.h"
#include "image_builder.h"
#include "td_compress.h"

using namespace imagebuilder;

namespace {

// The tracks a disk A's cuts run over, found by walking the cut table.
std::set<int> tracksCutFromDiskA() {
    std::set<int> tracks;
    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        d88::SectorAddress at = cut.start;
        for (int sectors = (cut.length + 255) / 256; sectors > 0; --sectors) {
            tracks.insert(at.track);
            at = d88::nextSector(at, cutter::kFirstSector, cutter::kLastSector);
        }
    }
    return tracks;
}

std::size_t trackBytes(const Disk& disk, int index) {
    std::size_t bytes = 0;
    for (const Sector& s : disk.tracks.at(index).sectors) bytes += 16 + s.data.size();
    return bytes;
}

std::size_t floorBytes(const std::vector<Disk>& disks, const std::vector<char>& letters) {
    std::size_t bytes = 0;
    for (std::size_t d = 0; d < disks.size(); ++d) {
        std::set<int> touched = {cutter::kIdTrack};
        if (letters[d] == 'A') {
            const std::set<int> cut = tracksCutFromDiskA();
            touched.insert(cut.begin(), cut.end());
        }
        bytes += 0x2B0;
        for (int t : touched) bytes += trackBytes(disks[d], t);
    }
    return bytes;
}

void writeImage(const std::string& dir, const char* name, const std::vector<char>& letters) {
    std::vector<Disk> disks;
    for (char letter : letters) disks.push_back(softwareDisk(letter));
    writeFile(dir + "/" + name, build(disks));
    std::printf("%s %zu\n", name, floorBytes(disks, letters));
}

// ------------------------------------------------- disk A in each container

// The sector data of the tracks disk A's lookups touch.
std::size_t touchedData(const Disk& disk) {
    std::set<int> touched = tracksCutFromDiskA();
    touched.insert(cutter::kIdTrack);
    std::size_t bytes = 0;
    for (const int t : touched) {
        for (const Sector& s : disk.tracks.at(t).sectors) bytes += s.data.size();
    }
    return bytes;
}

void writeContainer(const std::string& dir, const char* name, const Bytes& bytes,
                    std::size_t header, const Disk& disk) {
    writeFile(dir + "/" + name, bytes);
    std::printf("%s %zu\n", name, header + touchedData(disk));
}

// Disk A in each container, with the header each must read: the fields, and
// the sector tables of NFD and FDD.
void writeContainers(const std::string& dir) {
    Disk a = softwareDisk('A');
    for (Sector& s : a.tracks[0].sectors)
        s.density = 0x40;  // as a raw image of 1,021,696 bytes says
    const Disk uniform = uniformSoftwareDisk('A');
    const Geometry hdb = {77, 26, 1, true};
    const Geometry h01 = {77, 26, 1, false};
    const Bytes r1 = buildNfdR1(a);
    writeContainer(dir, "one-a-r0.nfd", buildNfdR0(a), 0x120 + 163 * 26 * 16, a);
    writeContainer(dir, "one-a-r1.nfd", r1, r1[0x110] | r1[0x111] << 8 | r1[0x112] << 16, a);
    writeContainer(dir, "one-a.fdd", buildFdd(a), 0xDC + 160 * 26 * 12, a);
    writeContainer(dir, "one-a-reversed.fdd", buildFdd(a, {true}), 0xDC + 160 * 26 * 12, a);
    writeContainer(dir, "one-a.fdi", buildFdi(uniform, h01), 32, uniform);
    writeContainer(dir, "one-a.hdb", buildRaw(a, hdb), 0, a);
    writeContainer(dir, "one-a.dcp", buildDcp(a, 0x11, hdb), 0xA2, a);
    writeContainer(dir, "one-a.dim", buildDim(uniform, 17, h01), 0x100, uniform);
    // IMD and TD0 are read whole when they are recognised: their floor is
    // the file.
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, Bytes>>{
             {"one-a.imd", buildImd(a)},
             {"one-a.td0", buildTd0(a, {false, "", 2, 21})},
             {"one-a-compressed.td0", buildTd0(a, {true, "", 2, 21})}}) {
        writeFile(dir + "/" + name, bytes);
        std::printf("%s %zu\n", name, bytes.size());
    }
    // A map that lies: it marks 77 cylinders, the file holds 80.
    std::set<int> marked;
    for (int t = 0; t < 154; ++t) marked.insert(t);
    const Disk of80 = uniformSoftwareDisk('A', 80);
    writeContainer(dir, "one-a-lying-map.dcp",
                   buildDcp(of80, 0x21, {80, 26, 1, false}, {std::nullopt, marked}), 0xA2, of80);
    // The bit-cell images: every track is decoded to lay the presented
    // image out, so the whole file is the floor.
    const auto whole = [&](const char* name, const Bytes& bytes) {
        writeContainer(dir, name, bytes, bytes.size() - touchedData(a), a);
    };
    whole("one-a.hfe", buildHfe(a));
    whole("one-a-v3.hfe", buildHfe(a, {3, true}));
    whole("one-a.mfm", buildHxcMfm(a));
}

// ------------------------------------------------------ crafted layouts
//
// Every lookup walks a track from its first record; these layouts make each
// walk as long as a disk allows. All 164 track table entries point to one
// place: the identification sector, then junk records whose counts never
// end a walk (the count is 1 on every record after the first) and whose
// address the cutter never asks for, then the sectors of every track the
// cuts read. So each of a disk A's 202 lookups walks over all the junk
// before it finds its sector.

struct CraftedDisk {
    std::uint64_t junk;        // junk records
    std::uint16_t junkLength;  // the data length each claims; its data is a hole
    bool cutSectors;           // whether the cuts' sectors follow the junk
    bool jumpsOverNextHeader;  // a last record whose length spans the next header
};

constexpr std::uint64_t kHeader = 0x2B0;
constexpr std::uint64_t kRecord = 16;

std::uint64_t cutSectorBytes() {
    return tracksCutFromDiskA().size() * 26 * (kRecord + 256);
}

std::uint64_t craftedLength(const CraftedDisk& d) {
    return kHeader + kRecord + 256 + d.junk * (kRecord + d.junkLength) +
           (d.cutSectors ? cutSectorBytes() : 0) + (d.jumpsOverNextHeader ? kRecord : 0);
}

// Writes at increasing offsets; what is skipped stays a hole of the file.
class SparseWriter {
public:
    explicit SparseWriter(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {
        if (file == nullptr) throw std::runtime_error("cannot create " + path);
    }
    ~SparseWriter() {
        if (file != nullptr) std::fclose(file);
    }
    SparseWriter(const SparseWriter&) = delete;
    SparseWriter& operator=(const SparseWriter&) = delete;

    void put(const Bytes& bytes) {
        if (written != at && std::fseek(file, static_cast<long>(at), SEEK_SET) != 0)
            throw std::runtime_error("seek failed");
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            throw std::runtime_error("write failed");
        at += bytes.size();
        written = at;
    }
    void hole(std::uint64_t length) { at += length; }
    void holeTo(std::uint64_t position) {
        if (position < at) throw std::runtime_error("the writer goes forward only");
        at = position;
    }
    void close() {
        // The file ends with the last byte written; a trailing hole is kept
        // by writing its last byte.
        if (written != at) {
            at -= 1;
            put(Bytes(1, 0));
        }
        if (std::fclose(file) != 0) throw std::runtime_error("write failed");
        file = nullptr;
    }

private:
    std::FILE* file;
    std::uint64_t at = 0;
    std::uint64_t written = 0;
};

Bytes record(int c, int h, int r, int n, std::uint16_t count, std::uint16_t length) {
    Bytes out(kRecord, 0);
    out[0] = static_cast<std::uint8_t>(c);
    out[1] = static_cast<std::uint8_t>(h);
    out[2] = static_cast<std::uint8_t>(r);
    out[3] = static_cast<std::uint8_t>(n);
    out[4] = static_cast<std::uint8_t>(count);
    out[5] = static_cast<std::uint8_t>(count >> 8);
    out[14] = static_cast<std::uint8_t>(length);
    out[15] = static_cast<std::uint8_t>(length >> 8);
    return out;
}

void put32(Bytes& out, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void writeCraftedDisk(SparseWriter& out, const CraftedDisk& d) {
    Bytes header(kHeader, 0);
    const std::string name = "CRAFTED";
    for (std::size_t i = 0; i < name.size(); ++i) header[i] = static_cast<std::uint8_t>(name[i]);
    header[0x1B] = 0x20;
    put32(header, 0x1C, craftedLength(d));
    for (std::size_t t = 0; t < 164; ++t) put32(header, 0x20 + 4 * t, kHeader);
    out.put(header);

    const Sector id = idSector('A');
    out.put(record(id.c, id.h, id.r, id.n, 2, 256));
    out.put(id.data);
    // The junk, in blocks so that a dense disk is not written 16 bytes at a time.
    const Bytes junk = record(0xFF, 0xFF, 0xFF, 0xFF, 1, d.junkLength);
    Bytes block;
    for (std::uint64_t i = 0; i < d.junk; ++i) {
        if (d.junkLength != 0) {
            out.put(junk);
            out.hole(d.junkLength);
            continue;
        }
        block.insert(block.end(), junk.begin(), junk.end());
        if (block.size() >= 1 << 20 || i + 1 == d.junk) {
            out.put(block);
            block.clear();
        }
    }
    if (d.cutSectors) {
        for (int t : tracksCutFromDiskA()) {
            for (int r = 1; r <= 26; ++r) {
                out.put(record(t / 2, t % 2, r, 1, 1, 256));
                out.put(sectorBytes('A', t, r, 256));
            }
        }
    }
    if (d.jumpsOverNextHeader) out.put(record(0xFF, 0xFF, 0xFF, 0xFF, 1, kHeader));
}

// The junk records that bring a disk to about size bytes.
std::uint64_t junkFor(std::uint64_t size, std::uint16_t junkLength, bool cutSectors) {
    const std::uint64_t fixed = craftedLength({0, junkLength, cutSectors, true});
    return size > fixed ? (size - fixed) / (kRecord + junkLength) : 0;
}

void writeCrafted(const std::string& path, const std::vector<CraftedDisk>& disks) {
    SparseWriter out(path);
    for (const CraftedDisk& d : disks) writeCraftedDisk(out, d);
    out.close();
}

// ------------------------------------------------------ crafted containers
//
// No lookup in a container walks more than a track's sectors: 255 in NFD
// r1, 26 in NFD r0 and FDD. What a container can make dear is each refill
// of the reader's window, whose bytes it puts together from its own: data
// that lies apart in the file is read piece by piece.

Bytes textBytes(const std::string& text, std::size_t size) {
    Bytes out(size, 0);
    std::copy(text.begin(), text.end(), out.begin());
    return out;
}

void put16(Bytes& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// NFD r1 with sectors that no lookup asks for before the sectors of each
// track the cuts read, so that every lookup walks past them: 229 of 256
// bytes, each followed by retry copies that keep their data apart (and a
// track's 69 KB don't fit one window); or sectors of 32 KB, as many as the
// size allows, so that each of them is a refill of the window.
void writeNfdR1Crafted(const std::string& path, std::uint64_t size, bool longSectors) {
    constexpr std::size_t kTrackHeader = 16 + 255 * 16;
    std::set<int> cut = tracksCutFromDiskA();
    cut.insert(cutter::kIdTrack);
    std::map<int, std::uint64_t> junk;  // by track
    for (const int t : cut) {
        junk[t] = longSectors ? std::min<std::uint64_t>(229, size / cut.size() / 32768) : 229;
    }
    const std::uint32_t n = longSectors ? 8 : 1;
    std::uint64_t junkSectors = 0;
    for (const auto& entry : junk) junkSectors += entry.second;
    const std::uint64_t perJunk = size / (junkSectors << (7 + n));
    const std::uint64_t copies =
        longSectors ? 0 : std::min<std::uint64_t>(255, perJunk > 1 ? perJunk - 1 : 0);
    Bytes header = textBytes("T98FDDIMAGE.R1", 0x3C0);
    std::copy_n("CRAFTED", 7, header.begin() + 0x10);
    header.resize(0x3C0 + junk.size() * kTrackHeader, 0);
    put32(header, 0x110, header.size());
    std::size_t at = 0x3C0;
    const Disk a = softwareDisk('A');
    for (const auto& [t, count] : junk) {
        const std::vector<Sector>& real = a.tracks.at(t).sectors;
        put32(header, 0x120 + 4 * static_cast<std::size_t>(t), at);
        put16(header, at, static_cast<std::uint32_t>(count + real.size()));
        std::size_t entry = at + 16;
        for (std::uint64_t i = 0; i < count; ++i, entry += 16) {
            header[entry] = 0xEE;
            header[entry + 2] = static_cast<std::uint8_t>(i);
            header[entry + 3] = static_cast<std::uint8_t>(n);
            header[entry + 4] = 1;  // MFM
            header[entry + 10] = static_cast<std::uint8_t>(copies);
        }
        for (const Sector& s : real) {
            header[entry] = s.c;
            header[entry + 1] = s.h;
            header[entry + 2] = s.r;
            header[entry + 3] = s.n;
            header[entry + 4] = 1;
            entry += 16;
        }
        at += kTrackHeader;
    }
    SparseWriter out(path);
    out.put(header);
    for (const auto& [t, count] : junk) {
        out.hole((count << (7 + n)) * (1 + copies));
        for (const Sector& s : a.tracks.at(t).sectors) out.put(s.data);
    }
    out.close();
}

// FDD: every sector of disk A, its data spread over the file in an order
// that has nothing to do with the tracks': each is read alone.
void writeFddScattered(const std::string& path, std::uint64_t size) {
    constexpr std::uint64_t kHeader = 0xC3FC;
    const Disk a = softwareDisk('A');
    std::vector<std::pair<std::size_t, const Sector*>> sectors;  // entry, sector
    Bytes header = textBytes("VFD1.00", kHeader);
    std::copy_n("CRAFTED", 7, header.begin() + 0x08);
    for (std::size_t at = 0xDC; at < 0xDC + 160 * 26 * 12; at += 12) header[at] = 0xFF;
    for (const auto& [t, track] : a.tracks) {
        for (std::size_t i = 0; i < track.sectors.size(); ++i) {
            const Sector& s = track.sectors[i];
            const std::size_t at = 0xDC + (static_cast<std::size_t>(t) * 26 + i) * 12;
            header[at] = s.c;
            header[at + 1] = s.h;
            header[at + 2] = s.r;
            header[at + 3] = s.n;
            header[at + 6] = t == 0 ? 0 : 1;  // MFM
            sectors.emplace_back(at, &s);
        }
    }
    const std::uint64_t count = sectors.size();
    const std::uint64_t stride = std::max<std::uint64_t>(256, (size - kHeader) / count);
    // Sector e goes to place e x 1009 mod count, which visits every place
    // once as 1009 is prime to count.
    std::vector<std::pair<std::uint64_t, const Sector*>> placed;
    for (std::uint64_t e = 0; e < count; ++e) {
        const std::uint64_t position = kHeader + (e * 1009 % count) * stride;
        put32(header, sectors[e].first + 8, position);
        placed.emplace_back(position, sectors[e].second);
    }
    std::sort(placed.begin(), placed.end());
    SparseWriter out(path);
    out.put(header);
    for (const auto& [position, s] : placed) {
        out.holeTo(position);
        out.put(s->data);
    }
    out.close();
}

// IMD: 100 tracks of 255 sectors of 128 bytes (the disk the store holds),
// then tracks of cylinders past 81, each of 255 compressed records of
// 8 KiB, which are read past, to size bytes.
void writeImd255(const std::string& path, std::uint64_t size) {
    const std::string text = "IMD 1.18: 25/12/2026 12:00:00\r\n\x1A";
    Bytes out(text.begin(), text.end());
    for (int t = 0; t < 100; ++t) {
        out.insert(out.end(),
                   {3, static_cast<std::uint8_t>(t / 2), static_cast<std::uint8_t>(t % 2), 255, 0});
        for (int r = 0; r < 255; ++r) out.push_back(static_cast<std::uint8_t>(r + 1));
        for (int r = 0; r < 255; ++r) {
            out.push_back(1);
            out.insert(out.end(), 128, static_cast<std::uint8_t>(r));
        }
    }
    for (int t = 0; out.size() < size; ++t) {
        out.insert(out.end(), {3, static_cast<std::uint8_t>(82 + t % 170), 0, 255, 6});
        for (int r = 0; r < 255; ++r) out.push_back(static_cast<std::uint8_t>(r + 1));
        for (int r = 0; r < 255; ++r) out.insert(out.end(), {2, 0xE5});
    }
    writeFile(path, out);
}

// TD0 "td" whose stream expands as far as the reader reads one: tracks of
// cylinder 200, which are read past, of 254 raw sectors of 16 KiB of
// zeros, coded as copies of 60 bytes; the file is then padded to size.
void writeTd0Expanding(const std::string& path, std::uint64_t size) {
    Bytes stream;
    while (stream.size() < (std::size_t{9} << 20)) {
        stream.insert(stream.end(), {254, 200, 0, 0});
        for (int r = 0; r < 254; ++r) {
            stream.insert(stream.end(), {200, 0, static_cast<std::uint8_t>(r + 1), 7, 0, 0});
            stream.insert(stream.end(), {0x01, 0x40, 0});  // 16,385 bytes: raw
            stream.insert(stream.end(), 16384, 0);
        }
    }
    Bytes out = {'t', 'd', 0, 0, 21, 0, 1, 0, 0, 2, 0, 0};
    put16(out, 10, td0Crc(out, 0, 10));
    const Bytes coded = lzhufCompress(stream);
    out.insert(out.end(), coded.begin(), coded.end());
    if (out.size() < size) out.resize(size, 0);
    writeFile(path, out);
}

// HFE and HxC MFM whose tracks hold no sync anywhere: cells of 0xAA (in
// MFM, 0 bits with no clock; in FM, 1 bits with no clock: no mark either
// way), each track as long as its format lets it be, so that every one is
// decoded three times (MFM, FM, FM at half the cells) to find nothing. HFE
// says 255 cylinders of 65,535 bytes; HxC MFM 65,535 cylinders of two
// sides, of 65,536 bytes each, all but the first 164 descriptors repeating
// them. The rest of the file is a hole.
void writeHfeWithoutSync(const std::string& path, std::uint64_t size) {
    Bytes header(1536, 0xFF);  // the header's block, and two of track list
    std::copy_n("HXCPICFE", 8, header.begin());
    header[8] = 0;
    header[9] = 255;
    header[10] = 2;
    header[11] = 0;
    put16(header, 12, 500);
    put16(header, 14, 360);
    put16(header, 18, 1);
    const std::uint32_t blocks = 128;  // 65,535 bytes of track
    for (std::size_t c = 0; c < 255; ++c) {
        put16(header, 512 + 4 * c, 3 + static_cast<std::uint32_t>(c) * blocks);
        put16(header, 512 + 4 * c + 2, 65535);
    }
    SparseWriter out(path);
    out.put(header);
    const Bytes track(blocks * 512, 0xAA);
    for (int c = 0; c < 255; ++c) out.put(track);
    out.holeTo(std::max<std::uint64_t>(size, header.size() + 255 * track.size()));
    out.close();
}

void writeHxcMfmWithoutSync(const std::string& path, std::uint64_t size) {
    constexpr std::uint64_t kEntries = 65535 * 2;
    constexpr std::uint32_t kTrack = 65536;
    Bytes header(19 + 11 * kEntries, 0);
    std::copy_n("HXCMFM", 7, header.begin());
    put16(header, 7, 65535);
    header[9] = 2;
    put16(header, 10, 360);
    put16(header, 12, 500);
    put32(header, 15, 19);
    for (std::uint64_t i = 0; i < kEntries; ++i) {
        const std::size_t at = 19 + 11 * static_cast<std::size_t>(i);
        const std::uint64_t t = i % 164;
        put16(header, at, static_cast<std::uint32_t>(t / 2));
        header[at + 2] = static_cast<std::uint8_t>(t % 2);
        put32(header, at + 3, kTrack);
        put32(header, at + 7, header.size() + t * kTrack);
    }
    SparseWriter out(path);
    out.put(header);
    const Bytes track(kTrack, 0xAA);
    for (int t = 0; t < 164; ++t) out.put(track);
    out.holeTo(std::max<std::uint64_t>(size, header.size() + 164 * std::uint64_t{kTrack}));
    out.close();
}

void writeCraftedImages(const std::string& dir, std::uint64_t size) {
    const std::string suffix = "-" + std::to_string(size / 1000000) + "MB.d88";
    const auto write = [&](const std::string& name, const std::vector<CraftedDisk>& disks) {
        writeCrafted(dir + "/" + name + suffix, disks);
        std::printf("%s%s\n", name.c_str(), suffix.c_str());
    };
    // One disk of 16-byte records: every lookup walks the whole file.
    write("tiny-records", {{junkFor(size, 0, true), 0, true, false}});
    // 64 such disks: every lookup walks its own disk.
    write("tiny-records-64",
          std::vector<CraftedDisk>(64, {junkFor(size / 64, 0, true), 0, true, false}));
    // Records that claim 65,535 bytes each over a sparse file: a walk is
    // mostly skips.
    write("sparse-long", {{junkFor(size, 65535, true), 65535, true, false}});
    write("sparse-long-64",
          std::vector<CraftedDisk>(64, {junkFor(size / 64, 65535, true), 65535, true, false}));
    // 64 disks whose last record spans the next disk's header, and only the
    // last of which holds the cuts' sectors: a walk that went on past its
    // disk's end would run over every later disk to the end of the file.
    std::vector<CraftedDisk> shared(63, {junkFor(size / 64, 0, false), 0, false, true});
    shared.push_back({junkFor(size / 64, 0, true), 0, true, false});
    write("shared-walk", shared);

    const std::string megabytes = "-" + std::to_string(size / 1000000) + "MB";
    writeNfdR1Crafted(dir + "/retries" + megabytes + ".nfd", size, false);
    std::printf("retries%s.nfd\n", megabytes.c_str());
    writeNfdR1Crafted(dir + "/long-sectors" + megabytes + ".nfd", size, true);
    std::printf("long-sectors%s.nfd\n", megabytes.c_str());
    writeFddScattered(dir + "/scattered" + megabytes + ".fdd", size);
    std::printf("scattered%s.fdd\n", megabytes.c_str());
    writeImd255(dir + "/255-sectors" + megabytes + ".imd", size);
    std::printf("255-sectors%s.imd\n", megabytes.c_str());
    writeTd0Expanding(dir + "/expanding" + megabytes + ".td0", size);
    std::printf("expanding%s.td0\n", megabytes.c_str());
    writeHfeWithoutSync(dir + "/no-sync" + megabytes + ".hfe", size);
    std::printf("no-sync%s.hfe\n", megabytes.c_str());
    writeHxcMfmWithoutSync(dir + "/no-sync" + megabytes + ".mfm", size);
    std::printf("no-sync%s.mfm\n", megabytes.c_str());
}

// Flux dumps of disk A (PC-98 2HD, FM track 0), five revolutions a track,
// as SCP files and KryoFlux stream sets, and crafted ones of about the
// same size: the times of the real dump as they are, and ones that make
// every revolution be decoded, hold no index, or no flux at all.
Disk fluxDiskA() {
    Disk a = softwareDisk('A');
    for (Sector& s : a.tracks[0].sectors) s.density = 0x40;
    return a;
}

void writeKryoFluxSet(const std::string& dir, const std::map<std::string, Bytes>& files) {
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : files) writeFile(dir + "/" + name, bytes);
}

// Every revolution of every track of an SCP file made all overflow times
// (0), each revolution counting count of them.
Bytes zeroFluxScp(const Bytes& scp, std::uint32_t count) {
    Bytes out(scp.begin(), scp.begin() + 0x2B0);
    const int revolutions = scp[5];
    for (int e = 0; e < 168; ++e) {
        if (out[0x10 + 4 * e] == 0 && out[0x11 + 4 * e] == 0 && out[0x12 + 4 * e] == 0 &&
            out[0x13 + 4 * e] == 0) {
            continue;
        }
        const std::size_t at = out.size();
        put32(out, 0x10 + 4 * static_cast<std::size_t>(e), static_cast<std::uint32_t>(at));
        out.insert(out.end(), {'T', 'R', 'K', static_cast<std::uint8_t>(e)});
        const std::size_t table = out.size();
        out.resize(table + 12 * static_cast<std::size_t>(revolutions));
        for (int r = 0; r < revolutions; ++r) {
            const std::size_t entry = table + 12 * static_cast<std::size_t>(r);
            put32(out, entry, 8000000);
            put32(out, entry + 4, count);
            put32(out, entry + 8, static_cast<std::uint32_t>(out.size() - at));
            out.resize(out.size() + 2 * std::size_t{count}, 0);
        }
    }
    return out;
}

void writeFluxImages(const std::string& dir) {
    const Disk a = fluxDiskA();
    FluxOptions o;
    o.weak = {{1, 1}, {150, 3}};
    const Bytes scp = buildScp(a, o);
    writeFile(dir + "/a.scp", scp);
    writeKryoFluxSet(dir + "/a-kf", buildKryoFlux(a, o));
    // No index on any track: each read as one long revolution.
    Bytes noIndex = scp;
    noIndex[8] = static_cast<std::uint8_t>(noIndex[8] & ~1);
    writeFile(dir + "/no-index.scp", noIndex);
    FluxOptions streamsWithoutIndex = o;
    std::map<std::string, Bytes> streams;
    for (int t = 0; t < 154; ++t) {
        streamsWithoutIndex.trackWithoutIndex = t;
        Disk one;
        one.track(t, a.tracks.at(t));
        for (auto& [name, bytes] : buildKryoFlux(one, streamsWithoutIndex)) streams[name] = bytes;
    }
    writeKryoFluxSet(dir + "/no-index-kf", streams);
    // Flux of all zeros: each time an overflow, 80,000 of them a
    // revolution, about the flux a revolution holds.
    writeFile(dir + "/zero-flux.scp", zeroFluxScp(scp, 80000));
    // A billion overflow times a revolution, as counted: refused unread.
    {
        Bytes billion = zeroFluxScp(scp, 0);
        for (int e = 0; e < 168; ++e) {
            const std::size_t at = billion[0x10 + 4 * e] | billion[0x11 + 4 * e] << 8 |
                                   billion[0x12 + 4 * e] << 16 |
                                   static_cast<std::size_t>(billion[0x13 + 4 * e]) << 24;
            if (at == 0) continue;
            for (int r = 0; r < billion[5]; ++r) put32(billion, at + 4 + 12 * r + 4, 1000000000);
        }
        billion.resize(scp.size(), 0);  // as large as the real dump, all zeros
        writeFile(dir + "/billion-overflows.scp", billion);
    }
    // KryoFlux streams of overflows alone (Ovl16), each file as long as a
    // real track's stream.
    std::map<std::string, Bytes> overflows;
    for (const auto& [name, bytes] : buildKryoFlux(a, o)) {
        Bytes stream(bytes.begin(), bytes.begin() + 4 + (bytes[2] | bytes[3] << 8));
        stream.resize(bytes.size(), 0x0B);
        overflows[name] = stream;
    }
    writeKryoFluxSet(dir + "/overflows-kf", overflows);
    // Every sector's data CRC bad on every revolution, and every ID's:
    // every revolution is decoded.
    Disk bad = a;
    for (auto& [t, track] : bad.tracks) {
        for (Sector& s : track.sectors) s.status = 0xB0;
    }
    writeFile(dir + "/bad-data.scp", buildScp(bad, o));
    FluxOptions badIds = o;
    badIds.everyIdBad = true;
    writeFile(dir + "/bad-ids.scp", buildScp(a, badIds));
    for (const char* name : {"a.scp", "a-kf/track00.0.raw", "no-index.scp",
                             "no-index-kf/track00.0.raw", "zero-flux.scp", "billion-overflows.scp",
                             "overflows-kf/track00.0.raw", "bad-data.scp", "bad-ids.scp"}) {
        std::printf("%s\n", name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--flux") {
        writeFluxImages(argv[2]);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--crafted") {
        try {
            writeCraftedImages(argv[2], std::strtoull(argv[3], nullptr, 10));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "make_bench_images: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: make_bench_images FOLDER | --crafted FOLDER SIZE | --flux FOLDER\n");
        return 2;
    }
    try {
        writeImage(argv[1], "typical.d88", {'A', 'B'});
        writeImage(argv[1], "one-a.d88", {'A'});
        writeImage(argv[1], "worst.d88", std::vector<char>(64, 'A'));
        writeContainers(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_bench_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
