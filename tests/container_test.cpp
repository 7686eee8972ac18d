// The other containers that PC-98 images come in, each read as the D88
// image that holds the same sectors: a disk written in any of them must
// present exactly the bytes of the D88 image of that disk, and a container
// cut short or damaged presents what is left of it by the rules of a D88
// image. Every D88 file is its own image, as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cell_encoder.h"
#include "container.h"
#include "d88_image.h"
#include "formats/format_support.h"
#include "image_builder.h"
#include "named_images.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::ScratchDir;

namespace {

using testsupport::operator<<;

struct Presented {
    std::string kind = "D88";  // the format's key
    int error = 0;
    Bytes image;
};

// What the file at path presents, read chunk bytes at a time, up to limit.
Presented present(const std::string& path, std::size_t chunk = 65536,
                  std::size_t limit = SIZE_MAX) {
    Presented p;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        p.error = errno;
        return p;
    }
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    d88::ImageFile image(file);
    static d88::TrackCache cache;  // it holds a track's decoded data
    const d88::Layout c = d88::recognizeContainer(image, size, cache, p.error);
    if (c.info.format != nullptr) p.kind = c.info.format->key;
    std::vector<unsigned char> buffer(chunk);
    while (p.error == 0 && p.image.size() < limit) {
        const std::size_t got =
            d88::readPresented(c, image, static_cast<std::int64_t>(p.image.size()), buffer.data(),
                               chunk, cache, p.error);
        p.image.insert(p.image.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        if (got < chunk) break;
    }
    if (p.image.size() > limit) p.image.resize(limit);
    std::fclose(file);
    return p;
}

Presented present(const Bytes& container, std::size_t chunk = 65536) {
    ScratchDir dir;
    writeFile(dir / "image", container);
    return present(dir / "image", chunk);
}

// Where two images part, or "" when they are the same.
std::string difference(const Bytes& got, const Bytes& expected) {
    const auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    if (at.first == got.end() && at.second == expected.end()) return "";
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(at.first - got.begin());
}

// ------------------------------------------------------------------ disks

// Disk A of the software, its first track in single density as the raw
// image of 1,021,696 bytes says it is.
Disk diskA() {
    Disk d = softwareDisk('A');
    for (Sector& s : d.tracks[0].sectors) s.density = 0x40;
    return d;
}

Disk diskB() {
    Disk d = softwareDisk('B');
    for (Sector& s : d.tracks[0].sectors) s.density = 0x40;
    return d;
}

// Disk A whose last track ends in a sector of an ID without data.
Disk diskAEndingWithoutData() {
    Disk d = diskA();
    Sector none = sector(76, 1, 27, 1, 0);
    none.status = 0xF0;
    d.tracks[153].sectors.push_back(none);
    return d;
}

Disk uniformDiskA(int cylinders = 77) {
    return uniformSoftwareDisk('A', cylinders);
}

Disk unnamed(Disk d) {
    d.name.clear();
    return d;
}

const Geometry kHdb = {77, 26, 1, true};
const Geometry k26x256 = {77, 26, 1, false};
const Geometry k26x256Of80 = {80, 26, 1, false};

// The container cut keep bytes into the data of track t's sector R r.
Bytes cutInside(Bytes container, int t, int r, std::size_t keep) {
    const Bytes data = sectorBytes('A', t, r, 256);
    const auto at = std::search(container.begin(), container.end(), data.begin(), data.end());
    if (at == container.end()) throw std::runtime_error("no such sector in the container");
    container.resize(static_cast<std::size_t>(at - container.begin()) + keep);
    return container;
}

// The disk as far as a container whose data lies in track order holds it
// when cut there: the sectors before, that sector's first keep bytes.
Disk keptUpTo(Disk d, int t, int r, std::size_t keep) {
    d.tracks.erase(d.tracks.upper_bound(t), d.tracks.end());
    std::vector<Sector>& sectors = d.tracks[t].sectors;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        if (sectors[i].r != r) continue;
        sectors[i].data.resize(keep);
        sectors.resize(i + 1);
    }
    return d;
}

// The same for data in the reverse order: that sector's first keep bytes
// and the sectors after it.
Disk keptFrom(Disk d, int t, int r, std::size_t keep) {
    d.tracks.erase(d.tracks.begin(), d.tracks.find(t));
    std::vector<Sector>& sectors = d.tracks[t].sectors;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        if (sectors[i].r != r) continue;
        sectors[i].data.resize(keep);
        sectors.erase(sectors.begin(), sectors.begin() + static_cast<long>(i));
        break;
    }
    return d;
}

Disk withoutTracks(Disk d, int first, int last) {
    for (int t = first; t <= last; ++t) d.tracks.erase(t);
    return d;
}

Disk withoutSector(Disk d, int t, std::size_t index) {
    d.tracks[t].sectors.erase(d.tracks[t].sectors.begin() + static_cast<long>(index));
    return d;
}

Disk withSectorC(Disk d, int t, std::size_t index, std::uint8_t c) {
    d.tracks[t].sectors[index].c = c;
    return d;
}

Disk withSectorR(Disk d, int t, std::size_t index, std::uint8_t r) {
    d.tracks[t].sectors[index].r = r;
    return d;
}

Disk named(Disk d, const std::string& name, std::uint8_t writeProtect = 0) {
    d.name = name;
    d.writeProtect = writeProtect;
    return d;
}

// Disk A with sectors whose bytes are all one value: what FDD stores as a
// fill byte alone.
Disk withFillSectors() {
    Disk d = diskA();
    d.tracks[91].sectors[4].data.assign(256, 0x00);
    d.tracks[92].sectors[0].data.assign(256, 0x4E);
    d.tracks[150].sectors[25].data.assign(256, 0xE5);
    return d;
}

// An NFD r1 disk whose track counts 256 sectors: its data and every later
// track's can't be placed.
Disk withTrackOf256Sectors() {
    Disk d = diskA();
    Track big;
    for (int r = 0; r < 256; ++r) big.sectors.push_back(sector(50, 0, r, 0, 128));
    d.track(100, big);
    return d;
}

Bytes withSizeCode(Bytes nfd, int t, int slot, std::uint8_t n) {
    nfd.at(0x120 + (static_cast<std::size_t>(t) * 26 + static_cast<std::size_t>(slot)) * 16 + 3) =
        n;
    return nfd;
}

// An emulator empties a slot by its C alone: the slot's other bytes stay.
Bytes withSlotR(Bytes nfd, int t, int slot, std::uint8_t r) {
    nfd.at(0x120 + (static_cast<std::size_t>(t) * 26 + static_cast<std::size_t>(slot)) * 16 + 2) =
        r;
    return nfd;
}

const std::map<int, NfdR1Track> kRetries = {
    {150, {{{1, 2}, {5, 1}}, {{300, 1}, {20, 0}}}},
    {151, {{}, {{1000, 0}}}},
    {153, {{{25, 3}}, {}}},
};

// --------------------------------------------------------- the cases

struct ContainerCase {
    std::string what;
    std::string kind;
    std::function<Bytes()> container;
    std::function<Disk()> presents;  // the disk whose D88 image the container presents
};

// The same disk in every container.
std::vector<ContainerCase> sameDisk() {
    return {
        {"raw of 1,021,696 bytes", "raw", [] { return buildRaw(diskA(), kHdb); },
         [] { return unnamed(diskA()); }},
        {"raw of 1,025,024 bytes", "raw", [] { return buildRaw(uniformDiskA(), k26x256); },
         [] { return unnamed(uniformDiskA()); }},
        {"FDI", "FDI", [] { return buildFdi(uniformDiskA(), k26x256); },
         [] { return unnamed(uniformDiskA()); }},
        {"NFD r0", "NFD r0", [] { return buildNfdR0(diskA()); }, diskA},
        {"NFD r1", "NFD r1", [] { return buildNfdR1(diskA()); }, diskA},
        {"FDD", "FDD", [] { return buildFdd(diskA()); }, diskA},
        {"DCP 0x11", "DCP", [] { return buildDcp(diskA(), 0x11, kHdb); },
         [] { return unnamed(diskA()); }},
        {"DCP 0x21 of 77 cylinders", "DCP", [] { return buildDcp(uniformDiskA(), 0x21, k26x256); },
         [] { return unnamed(uniformDiskA()); }},
        {"DCP 0x21 of 80 cylinders", "DCP",
         [] { return buildDcp(uniformDiskA(80), 0x21, k26x256Of80); },
         [] { return unnamed(uniformDiskA(80)); }},
        {"DIM 17", "DIM", [] { return buildDim(uniformDiskA(), 17, k26x256); },
         [] { return unnamed(uniformDiskA()); }},
        // Bit cells, track 0 in FM.
        {"HFE", "HFE", [] { return buildHfe(diskA()); }, [] { return unnamed(diskA()); }},
        {"HFE version 3", "HFE",
         [] {
             return buildHfe(diskA(), {3, true});
         },
         [] { return unnamed(diskA()); }},
        {"HFE of disk B", "HFE", [] { return buildHfe(diskB()); }, [] { return unnamed(diskB()); }},
        {"HFE version 3 of disk B", "HFE",
         [] {
             return buildHfe(diskB(), {3, true});
         },
         [] { return unnamed(diskB()); }},
        {"HxC MFM", "HxC MFM", [] { return buildHxcMfm(diskA()); },
         [] { return unnamed(diskA()); }},
        {"HxC MFM of disk B", "HxC MFM", [] { return buildHxcMfm(diskB()); },
         [] { return unnamed(diskB()); }},
        {"IMD", "IMD", [] { return buildImd(diskA()); }, [] { return unnamed(diskA()); }},
        {"IMD of disk B", "IMD", [] { return buildImd(diskB()); }, [] { return unnamed(diskB()); }},
        {"IMD 1.17 without compressed records", "IMD",
         [] {
             return buildImd(diskA(), {"1.17", "", false});
         },
         [] { return unnamed(diskA()); }},
        {"TD0 raw", "TD0",
         [] {
             return buildTd0(diskA(), {false, "", 0, 21});
         },
         [] { return unnamed(diskA()); }},
        {"TD0 patterns", "TD0",
         [] {
             return buildTd0(diskA(), {false, "c", 1, 21});
         },
         [] { return unnamed(diskA()); }},
        {"TD0 runs", "TD0",
         [] {
             return buildTd0(diskA(), {false, "c", 2, 21});
         },
         [] { return unnamed(diskA()); }},
        {"TD0 compressed", "TD0",
         [] {
             return buildTd0(diskA(), {true, "c", 2, 21});
         },
         [] { return unnamed(diskA()); }},
        {"TD0 whose last sector has no data", "TD0",
         [] {
             return buildTd0(diskAEndingWithoutData(), {true, "", 2, 21});
         },
         [] { return unnamed(diskAEndingWithoutData()); }},
        {"TD0 compressed of disk B", "TD0",
         [] {
             return buildTd0(diskB(), {true, "c", 2, 21});
         },
         [] { return unnamed(diskB()); }},
    };
}

// Disk A with sectors a controller reads badly, and what it reads of
// them: a data CRC error kept with its status, an ID CRC error that hides
// its sector, a deleted mark.
Disk withReadFaults(bool asRead) {
    Disk d = diskA();
    d.tracks[12].sectors[3].status = d88::kStatusDataCrcError;
    d.tracks[151].sectors[9].status = d88::kStatusIdCrcError;
    d.tracks[150].sectors[0].deleted = d88::kDeletedData;
    if (asRead) {
        std::vector<Sector>& t = d.tracks[151].sectors;
        t.erase(t.begin() + 9);
        d.name.clear();
    }
    return d;
}

// Containers cut short or damaged.
std::vector<ContainerCase> damaged() {
    return {
        {"HFE with sectors read badly", "HFE", [] { return buildHfe(withReadFaults(false)); },
         [] { return withReadFaults(true); }},
        {"HxC MFM with sectors read badly", "HxC MFM",
         [] { return buildHxcMfm(withReadFaults(false)); }, [] { return withReadFaults(true); }},
        {"NFD r0 cut short in a sector", "NFD r0",
         [] { return cutInside(buildNfdR0(diskA()), 150, 3, 100); },
         [] { return keptUpTo(diskA(), 150, 3, 100); }},
        {"NFD r0 cut short where a sector's data starts", "NFD r0",
         [] { return cutInside(buildNfdR0(diskA()), 150, 3, 0); },
         [] { return keptUpTo(diskA(), 150, 2, 256); }},
        {"NFD r1 cut short in a sector", "NFD r1",
         [] { return cutInside(buildNfdR1(diskA()), 150, 3, 100); },
         [] { return keptUpTo(diskA(), 150, 3, 100); }},
        {"FDD cut short in a sector", "FDD",
         [] { return cutInside(buildFdd(diskA()), 150, 3, 100); },
         [] { return keptUpTo(diskA(), 150, 3, 100); }},
        {"FDD with its data in reverse order cut short in a sector", "FDD",
         [] { return cutInside(buildFdd(diskA(), {true}), 5, 10, 100); },
         [] { return keptFrom(diskA(), 5, 10, 100); }},
        {"FDI cut short in a sector", "FDI",
         [] { return cutInside(buildFdi(uniformDiskA(), k26x256), 150, 3, 100); },
         [] { return unnamed(keptUpTo(uniformDiskA(), 150, 3, 100)); }},
        // Its fields agree with the file before its size is held against
        // the raw images'.
        {"FDI cut short at the size of a raw image", "FDI",
         [] {
             Bytes fdi = buildFdi(uniformDiskA(), k26x256);
             fdi.resize(1025024);
             return fdi;
         },
         [] { return unnamed(keptUpTo(uniformDiskA(), 153, 10, 256)); }},
        {"DIM cut short in a sector", "DIM",
         [] { return cutInside(buildDim(uniformDiskA(), 17, k26x256), 150, 3, 100); },
         [] { return unnamed(keptUpTo(uniformDiskA(), 150, 3, 100)); }},
        {"NFD r0 cut short in its slots", "NFD r0",
         [] {
             Bytes nfd = buildNfdR0(diskA());
             nfd.resize(0x120 + 5 * 416 + 8);
             return nfd;
         },
         [] { return named(Disk{}, "DISK A"); }},
        {"NFD r0 with an empty slot", "NFD r0",
         [] { return buildNfdR0(withSectorC(diskA(), 21, 13, 0xFF)); },
         [] { return withoutSector(diskA(), 21, 13); }},
        {"NFD r0 with an empty slot that keeps its H, R and N", "NFD r0",
         [] { return withSlotR(buildNfdR0(withSectorC(diskA(), 21, 13, 0xFF)), 21, 13, 14); },
         [] { return withoutSector(diskA(), 21, 13); }},
        // An empty slot is told by its C alone: a sector of R 0xFF is read.
        {"NFD r0 with a slot of R 0xFF", "NFD r0",
         [] { return buildNfdR0(withSectorR(diskA(), 21, 13, 0xFF)); },
         [] { return withSectorR(diskA(), 21, 13, 0xFF); }},
        {"NFD r0 with a slot of N 9", "NFD r0",
         [] { return withSizeCode(buildNfdR0(diskA()), 150, 2, 9); },
         [] { return keptUpTo(diskA(), 150, 2, 256); }},
        {"NFD r0 with a C that differs from the slot's track", "NFD r0",
         [] { return buildNfdR0(withSectorC(diskA(), 22, 1, 99)); },
         [] { return withSectorC(diskA(), 22, 1, 99); }},
        {"NFD r1 with retry copies and diagnostic entries", "NFD r1",
         [] { return buildNfdR1(diskA(), kRetries); }, diskA},
        {"NFD r1 with a track of 256 sectors", "NFD r1",
         [] { return buildNfdR1(withTrackOf256Sectors()); },
         [] { return withoutTracks(diskA(), 100, 163); }},
        {"NFD r0 write protected", "NFD r0",
         [] { return buildNfdR0(named(diskA(), "DISK A", 0x10)); },
         [] { return named(diskA(), "DISK A", 0x10); }},
        {"NFD r0 with a comment of 16 bytes, as long as a name", "NFD r0",
         [] { return buildNfdR0(named(diskA(), "A COMMENT OF 16B")); },
         [] { return named(diskA(), "A COMMENT OF 16B"); }},
        {"NFD r0 with a comment of 17 bytes, too long for a name", "NFD r0",
         [] { return buildNfdR0(named(diskA(), "A COMMENT OF 17 B")); },
         [] { return unnamed(diskA()); }},
        {"NFD r1 with a comment too long for a name", "NFD r1",
         [] { return buildNfdR1(named(diskA(), "A COMMENT OF 20 BYTES")); },
         [] { return unnamed(diskA()); }},
        {"FDD with an unused entry", "FDD",
         [] { return buildFdd(withSectorC(diskA(), 21, 13, 0xFF)); },
         [] { return withoutSector(diskA(), 21, 13); }},
        {"FDD with a C that differs from the entry's track", "FDD",
         [] { return buildFdd(withSectorC(diskA(), 22, 1, 99)); },
         [] { return withSectorC(diskA(), 22, 1, 99); }},
        {"FDD with data out of order and fill sectors", "FDD",
         [] {
             return buildFdd(withFillSectors(), {true, true});
         },
         withFillSectors},
        {"FDD with fill sectors at position 0", "FDD",
         [] {
             return buildFdd(withFillSectors(), {false, true, 0});
         },
         withFillSectors},
        {"FDD of 80 cylinders, its last track read", "FDD",
         [] { return buildFdd(uniformDiskA(80)); }, [] { return uniformDiskA(80); }},
        {"FDD write protected", "FDD", [] { return buildFdd(named(diskA(), "DISK A", 0x10)); },
         [] { return named(diskA(), "DISK A", 0x10); }},
        {"DCP 0x11 without tracks 12 and 13", "DCP",
         [] { return buildDcp(withoutTracks(diskA(), 12, 13), 0x11, kHdb); },
         [] { return unnamed(withoutTracks(diskA(), 12, 13)); }},
        {"DCP 0x11 whose map marks no track", "DCP",
         [] {
             return buildDcp(diskA(), 0x11, kHdb, {std::nullopt, std::set<int>{}});
         },
         [] { return unnamed(diskA()); }},
        {"DCP 0x21 of 80 cylinders whose map marks 77", "DCP",
         [] {
             std::set<int> marked;
             for (int t = 0; t < 154; ++t) marked.insert(t);
             return buildDcp(uniformDiskA(80), 0x21, k26x256Of80, {std::nullopt, marked});
         },
         [] { return unnamed(uniformDiskA(80)); }},
        {"DIM 17 without tracks 150 to 153", "DIM",
         [] { return buildDim(withoutTracks(uniformDiskA(), 150, 153), 17, k26x256); },
         [] { return unnamed(withoutTracks(uniformDiskA(), 150, 153)); }},
    };
}

// Every raw size, DCP media type and DIM media type, holding every sector
// of its geometry; the media byte follows the geometry.
std::vector<ContainerCase> geometries() {
    struct Known {
        const char* what;
        std::string kind;
        Geometry geometry;
        std::uint8_t media;
        std::function<Bytes(const Disk&)> build;
    };
    auto raw = [](Geometry g) { return [g](const Disk& d) { return buildRaw(d, g); }; };
    auto dcp = [](std::uint8_t type, Geometry g) {
        return [type, g](const Disk& d) { return buildDcp(d, type, g); };
    };
    auto dim = [](std::uint8_t type, Geometry g) {
        return [type, g](const Disk& d) { return buildDim(d, type, g); };
    };
    const Geometry hdm = {77, 8, 3, false};
    const Geometry hd5 = {80, 15, 2, false};
    const Geometry hd4 = {80, 18, 2, false};
    const Geometry dd6 = {80, 8, 2, false};
    const Geometry dd9 = {80, 9, 2, false};
    const Geometry hd9 = {77, 9, 3, false};
    const Geometry hd9Of80 = {80, 9, 3, false};
    const Geometry ddb = {80, 16, 1, false};
    const std::vector<Known> known = {
        {"raw hdm", "raw", hdm, 0x20, raw(hdm)},
        {"raw hd5", "raw", hd5, 0x20, raw(hd5)},
        {"raw 1.44 MB", "raw", hd4, 0x20, raw(hd4)},
        {"raw dd6", "raw", dd6, 0x10, raw(dd6)},
        {"raw dd9", "raw", dd9, 0x10, raw(dd9)},
        {"DIP", "DIP", hdm, 0x20, [](const Disk& d) { return buildDip(d); }},
        {"FDI of 2DD", "FDI", dd6, 0x10, [dd6](const Disk& d) { return buildFdi(d, dd6, 0x10); }},
        {"DCP 0x01", "DCP", hdm, 0x20, dcp(0x01, hdm)},
        {"DCP 0x02", "DCP", hd5, 0x20, dcp(0x02, hd5)},
        {"DCP 0x03", "DCP", hd4, 0x20, dcp(0x03, hd4)},
        {"DCP 0x04", "DCP", dd6, 0x10, dcp(0x04, dd6)},
        {"DCP 0x05", "DCP", dd9, 0x10, dcp(0x05, dd9)},
        {"DCP 0x08 of 77 cylinders", "DCP", hd9, 0x20, dcp(0x08, hd9)},
        {"DCP 0x08 of 80 cylinders", "DCP", hd9Of80, 0x20, dcp(0x08, hd9Of80)},
        {"DCP 0x19", "DCP", ddb, 0x10, dcp(0x19, ddb)},
        {"DIM 0", "DIM", hdm, 0x20, dim(0, hdm)},
        {"DIM 1", "DIM", hd9Of80, 0x20, dim(1, hd9Of80)},
        {"DIM 2", "DIM", hd5, 0x20, dim(2, hd5)},
        {"DIM 3", "DIM", hd9Of80, 0x20, dim(3, hd9Of80)},
        {"DIM 9", "DIM", hd4, 0x20, dim(9, hd4)},
    };
    std::vector<ContainerCase> cases;
    for (const Known& k : known) {
        cases.push_back({k.what, k.kind, [k] { return k.build(geometryDisk(k.geometry, k.media)); },
                         [k] { return geometryDisk(k.geometry, k.media); }});
    }
    return cases;
}

class Presents : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(Presents, TheD88ImageOfTheDiskItHolds) {
    const Presented p = present(GetParam().container());
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(p.kind, GetParam().kind);
    EXPECT_EQ(difference(p.image, build({GetParam().presents()})), "");
}

INSTANTIATE_TEST_SUITE_P(SameDisk, Presents, ::testing::ValuesIn(sameDisk()),
                         testsupport::NameByWhat());
INSTANTIATE_TEST_SUITE_P(Damaged, Presents, ::testing::ValuesIn(damaged()),
                         testsupport::NameByWhat());
INSTANTIATE_TEST_SUITE_P(Geometry, Presents, ::testing::ValuesIn(geometries()),
                         testsupport::NameByWhat());

// The cutter cuts from each container the same files, with the same
// messages, as from the D88 image of the same disk.
class CutsFrom : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(CutsFrom, TheContainerAsFromTheD88Image) {
    ScratchDir input;
    ScratchDir fromContainer;
    ScratchDir fromD88;
    writeFile(input / "image", GetParam().container());
    writeFile(input / "image.d88", build({GetParam().presents()}));
    const std::string cutter = testsupport::cutterProgram();
    const testsupport::RunResult got =
        testsupport::runProgram(cutter, {"cutter", input / "image"}, fromContainer.path());
    const testsupport::RunResult expected =
        testsupport::runProgram(cutter, {"cutter", input / "image.d88"}, fromD88.path());
    // A pass that cuts nothing names its image.
    std::string expectedErr = expected.err;
    const std::string d88Path = input / "image.d88";
    for (std::size_t at = expectedErr.find(d88Path); at != std::string::npos;
         at = expectedErr.find(d88Path, at)) {
        expectedErr.replace(at, d88Path.size(), input / "image");
    }
    // An NFD cut short in its data holds less than its table accounts for,
    // which a wrong field in the table would also make: the cutter says so
    // once, which the D88 image of the disk has no cause to (the model
    // checks its words). Cut short in its slots, it has no data to speak of.
    std::string gotErr = got.err;
    const std::string what = GetParam().what;
    const bool shortNfd = what.rfind("NFD", 0) == 0 &&
                          what.find("cut short") != std::string::npos &&
                          what.find("in its slots") == std::string::npos;
    const std::size_t warning =
        gotErr.find("warning: disk 0 is read from a table that does not match the file: ");
    EXPECT_EQ(warning != std::string::npos, shortNfd);
    if (warning != std::string::npos)
        gotErr.erase(warning, gotErr.find('\n', warning) + 1 - warning);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(gotErr, expectedErr);
    EXPECT_EQ(got.out, expected.out);
    EXPECT_EQ(testsupport::filesIn(fromContainer.path()), testsupport::filesIn(fromD88.path()));
}

INSTANTIATE_TEST_SUITE_P(SameDisk, CutsFrom, ::testing::ValuesIn(sameDisk()),
                         testsupport::NameByWhat());
INSTANTIATE_TEST_SUITE_P(Damaged, CutsFrom, ::testing::ValuesIn(damaged()),
                         testsupport::NameByWhat());

// The real images other tools wrote: each presents the sectors of its raw
// image, track by track in the order of their numbers, read through the
// presented D88 image in pieces of an odd size.
struct RealImage {
    const char* what;
    const char* raw;
    const char* kind;  // its format's key
};

class RealImages : public ::testing::TestWithParam<RealImage> {};

Bytes sectorsInOrder(const Bytes& d88) {
    Bytes raw;
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        std::size_t at = d88::le32(&d88[d88::kTrackTableOffset + 4 * static_cast<std::size_t>(t)]);
        if (at == 0) continue;
        const std::size_t count = d88::le16(&d88[at + d88::kRecordSectorCountOffset]);
        std::map<int, Bytes> byNumber;
        for (std::size_t i = 0; i < count && at + 16 <= d88.size(); ++i) {
            const std::size_t length = d88::le16(&d88[at + d88::kRecordDataLengthOffset]);
            byNumber[d88[at + d88::kRecordR]].assign(
                d88.begin() + static_cast<long>(at + 16),
                d88.begin() + static_cast<long>(at + 16 + length));
            at += 16 + length;
        }
        for (const auto& [r, data] : byNumber) raw.insert(raw.end(), data.begin(), data.end());
    }
    return raw;
}

TEST_P(RealImages, PresentTheSectorsOfTheirRawImage) {
    const std::string folder = CUTTER_SAMPLES_DIR;
    const std::string path = folder + "/" + GetParam().what;
    if (!std::filesystem::exists(path) || !std::filesystem::exists(folder + "/" + GetParam().raw)) {
        if (CUTTER_SAMPLES_REQUIRED)
            FAIL() << path << " is not here, yet CUTTER_SAMPLES_DIR was set";
        GTEST_SKIP() << path << " is not here";
    }
    const Presented p = present(path, 5000);
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.kind, GetParam().kind);
    // A raw image is compared as it is; another container of the disk by
    // the sectors it presents.
    const std::string other = folder + "/" + GetParam().raw;
    Bytes want;
    if (std::string(GetParam().raw).find(".img") != std::string::npos) {
        std::ifstream in(other, std::ios::binary);
        want.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        want = sectorsInOrder(present(other).image);
    }
    EXPECT_EQ(difference(sectorsInOrder(p.image), want), "");
}

INSTANTIATE_TEST_SUITE_P(
    Samples, RealImages,
    ::testing::Values(RealImage{"1.2M.imd", "1.2M.td0", "IMD"},
                      RealImage{"1.2M.td0", "1.2M.imd", "TD0"},
                      RealImage{"sector_test_360k.imd", "sector_test_360k.img", "IMD"},
                      RealImage{"sector_test_360k.td0", "sector_test_360k.img", "TD0"},
                      RealImage{"sector_test_1200k.imd", "sector_test_1200k.img", "IMD"}),
    [](const ::testing::TestParamInfo<RealImage>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// A read of any length, from anywhere, gives the same bytes: records and
// data of a run split anywhere, fill sectors and data out of order.
TEST(Presented, IsTheSameReadInPiecesOfAnySize) {
    const std::vector<ContainerCase> cases = {
        {"FDD", "FDD",
         [] {
             return buildFdd(withFillSectors(), {true, true});
         },
         withFillSectors},
        {"NFD r1", "NFD r1", [] { return buildNfdR1(diskA(), kRetries); }, diskA},
        {"DCP", "DCP", [] { return buildDcp(diskA(), 0x11, kHdb); },
         [] { return unnamed(diskA()); }},
    };
    for (const ContainerCase& c : cases) {
        ScratchDir dir;
        writeFile(dir / "image", c.container());
        const Bytes expected = build({c.presents()});
        for (const std::size_t chunk : {1, 15, 16, 17, 271, 688, 689, 6000}) {
            // Small pieces are slow: they read only the first tracks.
            const std::size_t length = chunk < 688 ? 20000 : expected.size();
            const Presented p = present(dir / "image", chunk, length);
            const Bytes start(expected.begin(), expected.begin() + static_cast<long>(length));
            EXPECT_EQ(difference(p.image, start), "") << c.what << " in pieces of " << chunk;
        }
    }
}

// What the reader tells of each container beside the image it presents:
// the name, the geometry it stores, its comment and what it holds beyond
// the sectors' data.
struct Facts {
    std::string what;
    std::function<Bytes()> file;
    std::string kind;
    const char* name;
    int cylinders, heads, sectors, sectorSize;
    bool fmTrack0;
    std::uint32_t typeCode, headerSize;
    int tracks;
    bool mapIgnored;
    int fills, copies, diagnostics;
    std::string comment;
};

std::vector<Facts> facts() {
    const Geometry hdm = {77, 8, 3, false};
    const Geometry small = {2, 26, 1, false};
    std::set<int> first77;
    for (int t = 0; t < 154; ++t) first77.insert(t);
    return {
        {"raw", [] { return buildRaw(diskA(), kHdb); }, "raw", "raw", 77, 2, 26, 256, true, 0, 0,
         154, false, 0, 0, 0, ""},
        // Bit cells store sector IDs, as NFD does: no geometry; HFE's
        // version is its type code.
        {"HFE version 3",
         [] {
             return buildHfe(diskA(), {3, true});
         },
         "HFE", "HFE", 0, 0, 0, 0, false, 3, 0, 154, false, 0, 0, 0, ""},
        {"HxC MFM", [] { return buildHxcMfm(diskA()); }, "HxC MFM", "HxC MFM", 0, 0, 0, 0, false, 0,
         0, 154, false, 0, 0, 0, ""},
        {"DIP", [hdm] { return buildDip(geometryDisk(hdm, 0x20)); }, "DIP", "DIP", 77, 2, 8, 1024,
         false, 0, 256, 154, false, 0, 0, 0, ""},
        {"FDI", [] { return buildFdi(uniformDiskA(), k26x256); }, "FDI", "FDI", 77, 2, 26, 256,
         false, 0x90, 4096, 154, false, 0, 0, 0, ""},
        {"FDI of one side",
         [small] {
             Bytes fdi = buildFdi(geometryDisk(small, 0x20), small, 0x10);
             fdi[0x18] = 1;  // 4 cylinders of one head: the same body
             fdi[0x1C] = 4;
             return fdi;
         },
         "FDI", "FDI", 4, 1, 26, 256, false, 0x10, 4096, 4, false, 0, 0, 0, ""},
        {"NFD r0", [] { return buildNfdR0(diskA()); }, "NFD r0", "NFD r0", 0, 0, 0, 0, false, 0,
         0x120 + 163 * 26 * 16 + 16, 154, false, 0, 0, 0, "DISK A"},
        {"NFD r1 with retry copies and diagnostic entries",
         [] { return buildNfdR1(named(diskA(), "A COMMENT OF 20 BYTES"), kRetries); }, "NFD r1",
         "NFD r1", 0, 0, 0, 0, false, 0, 0x3C0 + 154 * 16 + 4007 * 16, 154, false, 0, 6, 3,
         "A COMMENT OF 20 BYTES"},
        {"FDD with fill sectors",
         [] {
             return buildFdd(withFillSectors(), {true, true});
         },
         "FDD", "FDD", 0, 0, 0, 0, false, 0, 0, 154, false, 3, 0, 0, "DISK A"},
        {"DCP 0x11 without tracks 12 and 13",
         [] { return buildDcp(withoutTracks(diskA(), 12, 13), 0x11, kHdb); }, "DCP", "DCP/DCU", 77,
         2, 26, 256, true, 0x11, 0, 152, false, 0, 0, 0, ""},
        {"DCP 0x21 of 80 cylinders whose map marks 77",
         [first77] {
             return buildDcp(uniformDiskA(80), 0x21, k26x256Of80, {std::nullopt, first77});
         },
         "DCP", "DCP/DCU", 80, 2, 26, 256, false, 0x21, 0, 160, true, 0, 0, 0, ""},
        {"DIM 0 of tracks 0 and 158",
         [hdm] {
             return buildDim(geometryDisk(hdm, 0x20), 0, hdm,
                             {std::set<int>{0, 158}, std::nullopt});
         },
         "DIM", "DIM", 80, 2, 8, 1024, false, 0, 0, 2, false, 0, 0, 0, ""},
        {"D88", [] { return build({diskA()}); }, "D88", "D88", 0, 0, 0, 0, false, 0, 0, 0, false, 0,
         0, 0, ""},
    };
}

class Describes : public ::testing::TestWithParam<Facts> {};

TEST_P(Describes, TheContainerBesideItsImage) {
    const Facts& f = GetParam();
    ScratchDir dir;
    const Bytes file = f.file();
    writeFile(dir / "image", file);
    D88Image image;
    ASSERT_TRUE(image.open((dir / "image").c_str()));
    const d88::ContainerInfo& info = image.container();
    d88::ImageHead head;
    ASSERT_TRUE(image.describeImage(head));
    ASSERT_NE(info.format, nullptr);
    EXPECT_EQ(info.format->key, f.kind);
    EXPECT_STREQ(info.format->name, f.name);
    EXPECT_EQ(info.fileSize, static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(info.imageSize, head.fileSize);
    const std::vector<int> geometry = {info.cylinders, info.heads, info.sectors, info.sectorSize,
                                       info.fmTrack0};
    EXPECT_EQ(geometry,
              (std::vector<int>{f.cylinders, f.heads, f.sectors, f.sectorSize, f.fmTrack0}));
    EXPECT_EQ(info.typeCode, f.typeCode);
    EXPECT_EQ(info.headerSize, f.headerSize);
    EXPECT_EQ(info.tracksWithSectors, f.tracks);
    EXPECT_FALSE(info.tableMismatched());
    EXPECT_EQ(info.mapIgnored, f.mapIgnored);
    EXPECT_EQ(info.count(d88::StoredCount::fillSectors), f.fills);
    EXPECT_EQ(info.count(d88::StoredCount::retryCopies), f.copies);
    EXPECT_EQ(info.count(d88::StoredCount::diagnosticEntries), f.diagnostics);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.comment),
                          static_cast<std::size_t>(info.commentLength)),
              f.comment);
    ASSERT_TRUE(image.open());
    EXPECT_EQ(image.container().format, nullptr);
    EXPECT_EQ(image.container().fileSize, 0);
}

INSTANTIATE_TEST_SUITE_P(Container, Describes, ::testing::ValuesIn(facts()),
                         testsupport::NameByWhat());

// Files that are no other container are D88 files, read as they are.
struct D88Case {
    std::string what;
    std::function<Bytes()> file;
};

std::vector<D88Case> d88Files() {
    std::vector<D88Case> cases = {
        {"FDI whose body size is one sector off",
         [] {
             Bytes fdi = buildFdi(uniformDiskA(), k26x256);
             fdi[0x0C] ^= 1;
             return fdi;
         }},
        {"D88 of a raw image's size",
         [] {
             Bytes d88 = build({diskA()});
             d88.resize(1261568);
             return d88;
         }},
        // A first header that agrees with the file outranks a signature
        // and an exact size.
        {"D88 of disk A named T98FDDIMAGE.R0",
         [] { return build({named(diskA(), "T98FDDIMAGE.R0")}); }},
        {"D88 of disk A named T98FDDIMAGE.R1",
         [] { return build({named(diskA(), "T98FDDIMAGE.R1")}); }},
        {"D88 of disk A named VFD1.0", [] { return build({named(diskA(), "VFD1.0")}); }},
        {"D88 of disk A named like a ZIP archive",
         [] { return build({named(diskA(), "PK\x03\x04")}); }},
        {"D88 cut short at 1,025,024 bytes",
         [] {
             Bytes d88 = build({diskA()});
             d88.resize(1025024);
             return d88;
         }},
        {"D88 cut short at 1,021,696 bytes",
         [] {
             Bytes d88 = build({diskA()});
             d88.resize(1021696);
             return d88;
         }},
        {"raw image one byte short",
         [] {
             Bytes raw = buildRaw(uniformDiskA(), k26x256);
             raw.pop_back();
             return raw;
         }},
        {"DCP one byte short",
         [] {
             Bytes dcp = buildDcp(diskA(), 0x11, kHdb);
             dcp.pop_back();
             return dcp;
         }},
        {"DCP of an unknown media type",
         [] {
             Bytes dcp = buildDcp(diskA(), 0x11, kHdb);
             dcp[0] = 0x12;
             return dcp;
         }},
        {"DIM of an unknown media type", [] { return buildDim(uniformDiskA(), 18, k26x256); }},
    };
    return cases;
}

class ReadAsD88 : public ::testing::TestWithParam<D88Case> {};

TEST_P(ReadAsD88, PresentsItsOwnBytes) {
    const Bytes file = GetParam().file();
    const Presented p = present(file);
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(p.kind, "D88");
    EXPECT_EQ(difference(p.image, file), "");
}

INSTANTIATE_TEST_SUITE_P(Container, ReadAsD88, ::testing::ValuesIn(d88Files()),
                         testsupport::NameByWhat());

TEST(ReadAsD88, EveryNamedImagePresentsItsOwnBytes) {
    for (const NamedImage& image : namedImages()) {
        const Presented p = present(image.bytes);
        EXPECT_EQ(p.error, 0) << image.name;
        EXPECT_EQ(p.kind, "D88") << image.name;
        EXPECT_EQ(difference(p.image, image.bytes), "") << image.name;
    }
}

// Files of the formats named and not read: each recognised by its
// signature (DMK by a header that agrees with the size), presenting
// nothing at all.
struct UnreadCase {
    std::string what;
    std::string key;
    Bytes start;
    std::size_t size;
};

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::vector<UnreadCase> unreadFiles() {
    const Bytes dmk = {0x00, 80, 0x80, 0x18, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return {
        {"MFI", "MFI", bytesOf("MAMEFLOPPYIMAGE"), 4096},
        {"MFI of MESS", "MFI", bytesOf("MESSFLOPPYIMAGE"), 4096},
        {"86F", "86F", bytesOf("86BF"), 4096},
        {"PSI", "PSI", bytesOf("PSI "), 4096},
        {"PRI", "PRI", bytesOf("PRI "), 4096},
        {"TransCopy", "TransCopy", {0x5A, 0xA5}, 4096},
        {"CPC DSK", "CPC DSK", bytesOf("MV - CPCEMU Disk-File\r\nDisk-Info\r\n"), 4096},
        {"CPC EDSK", "CPC EDSK", bytesOf("EXTENDED CPC DSK File\r\nDisk-Info\r\n"), 4096},
        {"DMK", "DMK", dmk, 16 + 2 * 80 * 0x1880},
        {"ZIP", "ZIP", bytesOf("PK\x03\x04"), 4096},
        {"empty ZIP", "ZIP", bytesOf("PK\x05\x06"), 22},
        {"gzip", "gzip", {0x1F, 0x8B, 0x08}, 4096},
        {"7z", "7z", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, 4096},
        {"LZH", "LZH", bytesOf(std::string("\x20\x00-lh5-", 7)), 4096},
        {"RAR", "RAR", bytesOf(std::string("Rar!\x1A\x07\x00", 7)), 4096},
        {"RAR 5", "RAR", bytesOf(std::string("Rar!\x1A\x07\x01\x00", 8)), 4096},
    };
}

class NamedNotRead : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(NamedNotRead, PresentsNothing) {
    const UnreadCase& c = GetParam();
    Bytes file = c.start;
    file.resize(c.size, 0);
    const Presented p = present(file);
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(p.kind, c.key);
    EXPECT_EQ(p.image.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Container, NamedNotRead, ::testing::ValuesIn(unreadFiles()),
                         testsupport::NameByWhat());

// The flux formats are read: an SCP header whose table is empty, and a
// KryoFlux stream whose set can't be found (a file opened on its own has
// no name to find it by), present a disk of no tracks: its header alone.
TEST(FluxHeaders, AlonePresentADiskOfNoTracks) {
    for (const Bytes& start : {bytesOf("SCP\x19\x04"),
                               bytesOf(std::string("\x0D\x04\x20\x00host_date=2026.12.25", 24))}) {
        Bytes file = start;
        file.resize(4096, 0);
        const Presented p = present(file);
        EXPECT_EQ(p.error, 0);
        EXPECT_EQ(p.kind, start[0] == 'S' ? "SCP" : "KryoFlux");
        ASSERT_EQ(p.image.size(), 688u);
        EXPECT_EQ(p.image[0x1C], 0xB0);  // the disk's size: its header
        EXPECT_EQ(p.image[0x1D], 0x02);
    }
}

// IMD and TD0 files whose tracks hold nothing present a disk of no
// sectors: their signatures are taken, not read as D88 files; a TD0 of
// Teledisk 1.x compression, which is not read, presents nothing.
TEST(ImdAndTd0, WithoutSectorsPresentAnEmptyDisk) {
    struct Case {
        const char* what;
        Bytes start;
        std::string key;
        std::size_t presented;
    };
    const Case cases[] = {
        {"IMD", bytesOf("IMD 1.18: 25/12/2026 12:00:00\r\n\x1A"), "IMD", 688},
        {"TD0", {'T', 'D', 0, 0x2A, 21, 2, 1, 0, 0, 2, 0, 0}, "TD0", 688},
        {"TD0 compressed", {'t', 'd', 0, 0x2A, 21, 2, 1, 0, 0, 2, 0, 0}, "TD0", 688},
        {"TD0 of Teledisk 1.5, compressed", {'t', 'd', 0, 0x2A, 15, 2, 1, 0, 0, 2, 0, 0}, "TD0", 0},
    };
    for (const Case& c : cases) {
        Bytes file = c.start;
        file.resize(4096, 0);
        const Presented p = present(file);
        EXPECT_EQ(p.error, 0) << c.what;
        EXPECT_EQ(p.kind, c.key) << c.what;
        EXPECT_EQ(p.image.size(), c.presented) << c.what;
    }
}

// The store of decoded sectors holds one file's: a layout whose store a
// later file's decoding took presents no sectors rather than that file's.
TEST(ImdAndTd0, ALaterFileDecodedLeavesAnEarlierLayoutNoSectors) {
    ScratchDir dir;
    writeFile(dir / "a.imd", buildImd(diskA()));
    writeFile(dir / "b.td0", buildTd0(diskB(), {true, "", 2, 21}));
    std::FILE* a = std::fopen((dir / "a.imd").c_str(), "rb");
    std::FILE* b = std::fopen((dir / "b.td0").c_str(), "rb");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    d88::ImageFile fileA(a);
    d88::ImageFile fileB(b);
    static d88::TrackCache cacheA;
    static d88::TrackCache cacheB;
    int error = 0;
    const d88::Layout first = d88::recognizeContainer(
        fileA, static_cast<std::int64_t>(std::filesystem::file_size(dir / "a.imd")), cacheA, error);
    const d88::Layout second = d88::recognizeContainer(
        fileB, static_cast<std::int64_t>(std::filesystem::file_size(dir / "b.td0")), cacheB, error);
    ASSERT_EQ(error, 0);
    const std::size_t start = first.tracks[1].start;
    ASSERT_NE(start, 0u);
    Bytes record(d88::kSectorRecordSize, 0xAA);
    d88::readPresented(first, fileA, static_cast<std::int64_t>(start), record.data(), record.size(),
                       cacheA, error);
    EXPECT_EQ(record, Bytes(d88::kSectorRecordSize, 0));  // no record stands there now
    d88::readPresented(second, fileB, static_cast<std::int64_t>(second.tracks[1].start),
                       record.data(), record.size(), cacheB, error);
    EXPECT_EQ(record[d88::kRecordR], 1);  // the later file's are read
    std::fclose(a);
    std::fclose(b);
}

// What is close to a signature is no format named: such files are read as
// D88 files, as before.
TEST(NamedNotRead, NearSignaturesAreD88Files) {
    const std::vector<Bytes> starts = {
        {'T', 'D', 1, 0x2A, 21},  // a second volume of Teledisk
        {'T', 'D', 0, 0x2A, 9},   // no version of Teledisk
        {0x1F, 0x8B, 0x07},       // gzip of another method
        bytesOf(std::string("\x0D\x04\x20\x00HOST", 8)),
        bytesOf("PK\x01\x02"),
    };
    for (std::size_t i = 0; i < starts.size(); ++i) {
        Bytes file = starts[i];
        file.resize(4096, 0);
        EXPECT_EQ(present(file).kind, "D88") << "start " << i;
    }
    Bytes dmk = {0x00, 80, 0x80, 0x18, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    dmk.resize(16 + 2 * 80 * 0x1880 + 1, 0);  // one byte more than its tracks
    EXPECT_EQ(present(dmk).kind, "D88");
}

// The damage a container's structure shows is noted, once a track.
TEST(Describes, DamageToTheStructure) {
    ScratchDir dir;
    writeFile(dir / "image", buildNfdR1(withTrackOf256Sectors()));
    D88Image image;
    ASSERT_TRUE(image.open((dir / "image").c_str()));
    const d88::ContainerInfo& info = image.container();
    ASSERT_EQ(info.damageCount, 1);
    EXPECT_EQ(info.damage[0].kind, d88::DamageKind::tooManySectors);
    EXPECT_EQ(info.damage[0].track, 100);
    EXPECT_EQ(info.damage[0].value, 256);

    Bytes cut = buildNfdR0(diskA());
    cut.resize(0x120 + 3 * 26 * 16 + 5);  // in track 3's slots
    writeFile(dir / "cut", cut);
    ASSERT_TRUE(image.open((dir / "cut").c_str()));
    ASSERT_EQ(image.container().damageCount, 1);
    EXPECT_EQ(image.container().damage[0].kind, d88::DamageKind::tableCutShort);
    EXPECT_EQ(image.container().damage[0].track, 3);
}

// NFD keeps no data positions, and FDI and DIM place their data by a
// header or map: where what they account for disagrees with the file, a
// wrong field can have shifted every sector from the first on, and that is
// told with the bytes they account for and how the file differs. (Raw, DIP
// and DCP/DCU are known by exact sizes, which can't disagree.)
TEST(Describes, ATableThatDoesNotMatchTheFile) {
    struct Mismatch {
        const char* what;
        Bytes file;
        const char* format;
        std::int64_t accounted;
        std::int64_t unaccounted;
        std::int64_t missing;
        std::int32_t suspectTrack;
        d88::DamageKind kind;
    };
    constexpr std::size_t kSlot = 0x120 + (20 * 26 + 4) * 16;  // track 20's fifth slot
    Bytes sizeCode0 = buildNfdR0(diskA());
    sizeCode0.at(kSlot + 3) = 0;  // N 0 where 256 bytes are stored
    Bytes sizeCode2 = buildNfdR0(diskA());
    sizeCode2.at(kSlot + 3) = 2;  // N 2 where 256 bytes are stored
    Bytes emptied = buildNfdR0(diskA());
    emptied.at(kSlot) = 0xFF;  // a used slot marked empty
    Bytes counted = buildNfdR1(diskA());
    const std::uint32_t header = d88::le32(counted.data() + 0x120 + 4 * 20);
    counted.at(header) = 1;  // one sector where 26 are stored
    counted.at(header + 1) = 0;
    Bytes fdi = buildFdi(uniformDiskA(), k26x256);
    fdi.resize(fdi.size() + 6400, 0xE5);
    Bytes dim = buildDim(uniformDiskA(), 17, k26x256);
    dim.resize(dim.size() + 6400, 0xE5);
    constexpr std::int64_t kNfd = 26 * 128 + 153 * 26 * 256;
    constexpr std::int64_t kUniform = 154 * 26 * 256;
    const d88::DamageKind past = d88::DamageKind::dataUnaccounted;
    const Mismatch cases[] = {
        {"an NFD r0 slot of N 0", sizeCode0, "NFD r0", kNfd - 128, 128, 0, 0, past},
        {"an NFD r0 slot of N 2", sizeCode2, "NFD r0", kNfd + 256, 0, 256, 0,
         d88::DamageKind::dataPastEnd},
        {"an NFD r0 slot marked empty", emptied, "NFD r0", kNfd - 256, 256, 0, 0, past},
        {"an NFD r1 track counting 1 sector of 26", counted, "NFD r1", kNfd - 6400, 6400, 0, 0,
         past},
        {"an FDI with data past its body", fdi, "FDI", kUniform, 6400, 0, 0, past},
        {"a DIM with data past its map's tracks", dim, "DIM", kUniform, 6400, 0, 0, past},
    };
    for (const Mismatch& m : cases) {
        ScratchDir dir;
        writeFile(dir / "image", m.file);
        D88Image image;
        ASSERT_TRUE(image.open((dir / "image").c_str())) << m.what;
        const d88::ContainerInfo& info = image.container();
        EXPECT_STREQ(info.format->key, m.format) << m.what;
        EXPECT_TRUE(info.tableMismatched()) << m.what;
        EXPECT_EQ(info.accountedBytes, m.accounted) << m.what;
        EXPECT_EQ(info.unaccountedBytes, m.unaccounted) << m.what;
        EXPECT_EQ(info.missingBytes, m.missing) << m.what;
        EXPECT_EQ(info.lastAccountedTrack, 153) << m.what;
        EXPECT_EQ(info.suspectTrack, m.suspectTrack) << m.what;
        ASSERT_GE(info.damageCount, 1) << m.what;
        EXPECT_EQ(info.damage[info.damageCount - 1].kind, m.kind) << m.what;
        EXPECT_EQ(info.damage[info.damageCount - 1].track, m.suspectTrack) << m.what;
    }
    char text[256];
    D88Image image;
    ScratchDir dir;
    writeFile(dir / "image", fdi);
    ASSERT_TRUE(image.open((dir / "image").c_str()));
    d88::tableMismatchText(image.container(), text, sizeof text);
    EXPECT_STREQ(text,
                 "the header accounts for 1,025,024 bytes of data, the file holds 6,400 more after "
                 "track 153; every sector from track 0 on can be read from the wrong place");
    writeFile(dir / "image", sizeCode2);
    ASSERT_TRUE(image.open((dir / "image").c_str()));
    d88::tableMismatchText(image.container(), text, sizeof text);
    EXPECT_STREQ(text,
                 "the table accounts for 1,021,952 bytes of data, the file ends 256 bytes before "
                 "that; every sector from track 0 on can be read from the wrong place");
}

// The two sources of a sector's data that no format here uses yet, as a
// format that decodes a track (HFE) and one whose stored bytes are an
// expansion of the file (Teledisk) use them: a track's data decoded into
// the track cache, and stored bytes that come from a buffer, not the file.
const unsigned char kExpanded[] = {'E', 'X', 'P', 'A', 'N', 'D', 'E', 'D'};

void listTwoSources(const d88::Layout& /*layout*/, const d88::StoredBytes& file,
                    const d88::TrackRequest& request, d88::TrackSectors& list, int& /*error*/) {
    list.clear();
    if (request.track != 0) return;
    for (int i = 0; i < 128; ++i) list.decoded[1000 + i] = static_cast<unsigned char>(i);
    d88::PresentedSector& s = list.sectors[list.count++];
    s = {{0, 0, 1, 0},
         d88::kDensitySingle,
         0,
         d88::kStatusDataCrcError,
         0,
         d88::SectorData::decoded,
         1000,
         128};
    const unsigned char storedId[4] = {0, 0, 2, 0};
    d88::addStored(file, list, storedId, request.limit, 2, 128, {d88::kDensityDouble, 0, 0});
}

TEST(Presented, SectorsDecodedOrOfAnExpansion) {
    const d88::Format format = {"test",
                                "test",
                                d88::Presentation::sectors,
                                d88::Kind::diskImage,
                                nullptr,
                                nullptr,
                                listTwoSources,
                                nullptr,
                                "comment",
                                0,
                                false};
    d88::Layout layout;
    layout.recognised = true;
    layout.info.format = &format;
    layout.expansion = kExpanded;
    layout.expansionLength = sizeof kExpanded;
    layout.tracks[0].start = 688;
    layout.tracks[0].records = 2;
    // The second sector's 128 bytes from 2 on: the expansion holds 6.
    layout.info.imageSize = 688 + 16 + 128 + 16 + 6;
    ScratchDir dir;
    writeFile(dir / "file", Bytes(4096, 0xEE));  // none of whose bytes is read
    std::FILE* file = std::fopen((dir / "file").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    d88::ImageFile image(file);
    static d88::TrackCache cache;
    unsigned char got[1000];
    int error = 0;
    const std::size_t n = d88::readPresented(layout, image, 0, got, sizeof got, cache, error);
    std::fclose(file);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(n, 688u + 16 + 128 + 16 + 6);
    const unsigned char* first = got + 688;
    EXPECT_EQ(first[d88::kRecordR], 1);
    EXPECT_EQ(first[d88::kRecordStatusOffset], d88::kStatusDataCrcError);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(first[16 + i], i) << i;
    const unsigned char* second = first + 16 + 128;
    EXPECT_EQ(second[d88::kRecordR], 2);
    EXPECT_EQ(d88::le16(second + d88::kRecordDataLengthOffset), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 16), 6), "PANDED");
}

// A raw image whose first bytes look like FDI fields that don't agree, as
// a raw image renamed .fdi, is read by its size.
TEST(Recognition, TriesAnFdiWhoseFieldsDisagreeAsTheRest) {
    Disk d = uniformDiskA();
    Bytes& first = d.tracks[0].sectors[0].data;
    // The fields of this disk as FDI, but for a sector size of 300.
    const std::uint32_t fields[] = {0, 0x90, 4096, 1025024, 300, 26, 2, 77};
    for (std::size_t i = 0; i < 32; ++i) {
        first[i] = static_cast<std::uint8_t>(fields[i / 4] >> (8 * (i % 4)));
    }
    const Presented p = present(buildRaw(d, k26x256));
    EXPECT_EQ(p.kind, "raw");
    EXPECT_EQ(difference(p.image, build({unnamed(d)})), "");
}

}  // namespace
