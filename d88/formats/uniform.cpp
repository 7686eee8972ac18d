// The containers without sector IDs: raw images, DIP, FDI (the Anex86
// emulator's), DCP/DCU and DIM. Each stores on every track of its geometry
// sectors 1 to n of one size, in track order (cylinder by cylinder, side 0
// then side 1); a geometry may hold track 0 as 26 single-density sectors
// of 128 bytes instead.
//
// - raw: sectors only, known by the file's exact size (kRawSizes).
// - DIP: 256 bytes of header, then the sectors of a 1,261,568-byte raw
//   image; known by its size, 1,261,824 bytes.
// - FDI: a header of 32-bit fields: drive type (4), header size (8), body
//   size (12), sector size (16), sectors (20), heads (24), cylinders (28),
//   padded to the header size. Known when they agree with each other and
//   with the file: a body of the geometry's size, a sector size that is a
//   power of two from 128 to 16,384, and one or two heads. A shorter file
//   is read as far as it goes; a longer one is read by its header too, and
//   its sectors are suspect, as a wrong header size or geometry field
//   shifts them all.
// - DCP/DCU: a media type at 0, a map of 160 bytes from 1 (1: the track is
//   stored), the tracks from 0xA2. Known by a media type of its list and a
//   size that agrees with the map, or else with every track of the
//   geometry stored, as some images carry a wrong map.
// - DIM: the same with a signature, "DIFC HEADER" at 0xAB, the tracks
//   from 0x100; known by the signature and a media type of its list. A
//   file longer than its map accounts for has its sectors suspect, as a
//   wrong media type or map byte shifts them.
//
// Raw, DIP and DCP/DCU images are known by exact sizes, which agree with
// what they are read by: their data can't run past it or fall short. A
// DCP/DCU whose map disagrees with its size is read as every track (its
// size says so), and told.
//
// Raw images and DCP/DCU are known by their size alone, and so only when
// the file's start could not be a D88 header (couldBeD88).
#include <algorithm>
#include <cstdio>

#include "format_support.h"

namespace d88 {

namespace {

constexpr std::size_t kFdiFieldsSize = 32;
constexpr std::size_t kFdiDriveTypeOffset = 0x04;
constexpr std::size_t kFdiHeaderSizeOffset = 0x08;
constexpr std::size_t kFdiBodySizeOffset = 0x0C;
constexpr std::size_t kFdiSectorSizeOffset = 0x10;
constexpr std::size_t kFdiSectorsOffset = 0x14;
constexpr std::size_t kFdiHeadsOffset = 0x18;
constexpr std::size_t kFdiCylindersOffset = 0x1C;

constexpr std::size_t kMapOffset = 1;
constexpr int kMapTracks = 160;
constexpr std::size_t kDcpHeaderSize = 0xA2;
constexpr std::size_t kDimSignatureOffset = 0xAB;
constexpr std::size_t kDimSignatureLength = 11;
constexpr std::size_t kDimHeaderSize = 0x100;

constexpr std::int64_t kDipHeaderSize = 0x100;

// Every track of every cylinder holds sectors 1 to `sectors` of
// 128 << sizeCode bytes, on two sides; with fmTrack0, track 0 instead holds
// 26 single-density sectors of 128 bytes.
struct Geometry {
    int cylinders;
    int sectors;
    int sizeCode;
    bool fmTrack0;
};

constexpr int kFmSectors = 26;

// Raw images, known by their exact size alone.
struct RawSize {
    std::int64_t size;
    Geometry geometry;
};
constexpr RawSize kRawSizes[] = {
    {1025024, {77, 26, 1, false}},  // .h01
    {1021696, {77, 26, 1, true}},   // .hdb
    {1261568, {77, 8, 3, false}},   // .hdm
    {1228800, {80, 15, 2, false}},  // .hd5
    {1474560, {80, 18, 2, false}},  // .hd4, 1.44 MB
    {655360, {80, 8, 2, false}},    // .dd6 (the same size as .ddb, 16 x 256)
    {737280, {80, 9, 2, false}},    // .dd9
};
constexpr RawSize kDipSize = {1261824, {77, 8, 3, false}};

// DCP/DCU media types. For 0x08 and 0x21 the readers disagree on the
// cylinders, 77 or 80: both are taken, as the file's size says.
struct MediaType {
    std::uint8_t type;
    Geometry geometry;
    int otherCylinders;  // 0 when there is one form only
};
constexpr MediaType kDcpTypes[] = {
    {0x01, {77, 8, 3, false}, 0}, {0x02, {80, 15, 2, false}, 0}, {0x03, {80, 18, 2, false}, 0},
    {0x04, {80, 8, 2, false}, 0}, {0x05, {80, 9, 2, false}, 0},  {0x08, {77, 9, 3, false}, 80},
    {0x11, {77, 26, 1, true}, 0}, {0x19, {80, 16, 1, false}, 0}, {0x21, {77, 26, 1, false}, 80},
};
constexpr MediaType kDimTypes[] = {
    {0, {77, 8, 3, false}, 0}, {1, {80, 9, 3, false}, 0},  {2, {80, 15, 2, false}, 0},
    {3, {80, 9, 3, false}, 0}, {9, {80, 18, 2, false}, 0}, {17, {77, 26, 1, false}, 0},
};

std::int64_t trackBytes(const Geometry& g, int track) {
    if (g.fmTrack0 && track == 0) return std::int64_t{kFmSectors} * 128;
    return std::int64_t{g.sectors} << (7 + g.sizeCode);
}

void setUniformTrack(Layout& layout, const Geometry& g, int track, std::int64_t position) {
    if (track >= kMaxTracks) return;
    ContainerTrack& t = layout.tracks[track];
    const bool fm = g.fmTrack0 && track == 0;
    t.data = held32(position);
    t.records = static_cast<std::uint8_t>(fm ? kFmSectors : g.sectors);
    t.sizeCode = static_cast<std::uint8_t>(fm ? 0 : g.sizeCode);
    t.density = static_cast<std::uint8_t>(fm ? kDensitySingle : kDensityDouble);
}

// The geometry in the layout's info, for a tool that explains it.
void describeGeometry(Layout& layout, const Geometry& g, int heads) {
    layout.recognised = true;
    layout.info.cylinders = g.cylinders;
    layout.info.heads = heads;
    layout.info.sectors = g.sectors;
    layout.info.sectorSize = 128 << g.sizeCode;
    layout.info.fmTrack0 = g.fmTrack0;
}

// Every track of the geometry, one after another from position on.
Layout everyTrack(const Geometry& g, std::int64_t position) {
    Layout layout;
    describeGeometry(layout, g, 2);
    for (int t = 0; t < 2 * g.cylinders; ++t) {
        setUniformTrack(layout, g, t, position);
        position += trackBytes(g, t);
    }
    return layout;
}

bool isStored(const FileStart& start, int track) {
    return start.u8(kMapOffset + static_cast<std::size_t>(track)) == 1;
}

// The tracks that the map marks stored, one after another from position on.
Layout mappedTracks(const FileStart& start, const Geometry& g, std::int64_t position) {
    Layout layout;
    describeGeometry(layout, g, 2);
    for (int t = 0; t < kMapTracks; ++t) {
        if (!isStored(start, t)) continue;
        setUniformTrack(layout, g, t, position);
        position += trackBytes(g, t);
        if (t / 2 >= layout.info.cylinders) layout.info.cylinders = t / 2 + 1;
    }
    return layout;
}

std::int64_t mappedBytes(const FileStart& start, const Geometry& g) {
    std::int64_t bytes = 0;
    for (int t = 0; t < kMapTracks; ++t) {
        if (isStored(start, t)) bytes += trackBytes(g, t);
    }
    return bytes;
}

int firstMappedTrack(const FileStart& start) {
    for (int t = 0; t < kMapTracks; ++t) {
        if (isStored(start, t)) return t;
    }
    return 0;  // a map of no track: its data, had it any, starts at track 0
}

int lastMappedTrack(const FileStart& start) {
    for (int t = kMapTracks - 1; t >= 0; --t) {
        if (isStored(start, t)) return t;
    }
    return -1;
}

std::int64_t allBytes(const Geometry& g, int cylinders) {
    std::int64_t bytes = 0;
    for (int t = 0; t < 2 * cylinders; ++t) bytes += trackBytes(g, t);
    return bytes;
}

const MediaType* mediaType(const MediaType* types, std::size_t count, std::uint32_t type) {
    for (std::size_t i = 0; i < count; ++i) {
        if (types[i].type == type) return &types[i];
    }
    return nullptr;
}

// ------------------------------------------------------------ recognition

Layout recogniseRaw(const FileStart& start, const StoredBytes& /*file*/, int& /*error*/) {
    if (couldBeD88(start)) return Layout();
    const RawSize* end = kRawSizes + sizeof kRawSizes / sizeof kRawSizes[0];
    const RawSize* raw = std::find_if(
        kRawSizes, end, [&start](const RawSize& r) { return r.size == start.fileSize; });
    return raw != end ? everyTrack(raw->geometry, 0) : Layout();
}

Layout recogniseDip(const FileStart& start, const StoredBytes& /*file*/, int& /*error*/) {
    if (couldBeD88(start) || start.fileSize != kDipSize.size) return Layout();
    Layout layout = everyTrack(kDipSize.geometry, kDipHeaderSize);
    layout.info.headerSize = static_cast<std::uint32_t>(kDipHeaderSize);
    return layout;
}

Layout recogniseFdi(const FileStart& start, const StoredBytes& /*file*/, int& /*error*/) {
    if (start.length < kFdiFieldsSize) return Layout();
    const std::int64_t headerSize = start.u32(kFdiHeaderSizeOffset);
    const std::int64_t body = start.u32(kFdiBodySizeOffset);
    const std::uint32_t sectorSize = start.u32(kFdiSectorSizeOffset);
    const std::int64_t sectors = start.u32(kFdiSectorsOffset);
    const std::int64_t heads = start.u32(kFdiHeadsOffset);
    const std::int64_t cylinders = start.u32(kFdiCylindersOffset);
    int sizeCode = 0;
    while (sizeCode < 7 && (128u << sizeCode) != sectorSize) ++sizeCode;
    if ((128u << sizeCode) != sectorSize) return Layout();
    if (sectors < 1 || sectors > kMaxTrackRecords || heads < 1 || heads > 2 || cylinders < 1 ||
        cylinders > 255) {
        return Layout();
    }
    if (body != sectorSize * sectors * heads * cylinders) return Layout();
    if (headerSize < static_cast<std::int64_t>(kFdiFieldsSize)) return Layout();
    Layout layout;
    layout.info.typeCode = start.u32(kFdiDriveTypeOffset);
    layout.info.headerSize = static_cast<std::uint32_t>(headerSize);
    const Geometry g = {static_cast<int>(cylinders), static_cast<int>(sectors), sizeCode, false};
    describeGeometry(layout, g, static_cast<int>(heads));
    const std::int64_t track = trackBytes(g, 1);
    for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
        for (int side = 0; side < heads; ++side) {
            setUniformTrack(layout, g, 2 * cylinder + side,
                            headerSize + (cylinder * heads + side) * track);
        }
    }
    if (start.fileSize > headerSize + body) {
        noteTableMismatch(layout.info, "header", body, start.fileSize - headerSize,
                          static_cast<std::int32_t>(2 * (cylinders - 1) + heads - 1), 0);
    }
    return layout;
}

Layout recogniseDcp(const FileStart& start, const StoredBytes& /*file*/, int& /*error*/) {
    if (start.length < kDcpHeaderSize || couldBeD88(start)) return Layout();
    const MediaType* type =
        mediaType(kDcpTypes, sizeof kDcpTypes / sizeof kDcpTypes[0], start.u8(0));
    if (type == nullptr) return Layout();
    const std::int64_t body = start.fileSize - static_cast<std::int64_t>(kDcpHeaderSize);
    const Geometry& g = type->geometry;
    if (body == mappedBytes(start, g)) {
        Layout layout = mappedTracks(start, g, kDcpHeaderSize);
        layout.info.typeCode = type->type;
        return layout;
    }
    const int forms[] = {g.cylinders, type->otherCylinders};
    for (const int cylinders : forms) {
        if (cylinders == 0 || body != allBytes(g, cylinders)) continue;
        Layout layout = everyTrack({cylinders, g.sectors, g.sizeCode, g.fmTrack0}, kDcpHeaderSize);
        layout.info.typeCode = type->type;
        layout.info.mapIgnored = true;
        return layout;
    }
    return Layout();
}

Layout recogniseDim(const FileStart& start, const StoredBytes& /*file*/, int& /*error*/) {
    if (!start.has(kDimSignatureOffset, "DIFC HEADER", kDimSignatureLength)) return Layout();
    const MediaType* type =
        mediaType(kDimTypes, sizeof kDimTypes / sizeof kDimTypes[0], start.u8(0));
    if (type == nullptr) return Layout();
    Layout layout = mappedTracks(start, type->geometry, kDimHeaderSize);
    layout.info.typeCode = type->type;
    const std::int64_t mapped = mappedBytes(start, type->geometry);
    const std::int64_t held = start.fileSize - static_cast<std::int64_t>(kDimHeaderSize);
    if (held > mapped) {
        noteTableMismatch(layout.info, "map", mapped, held, lastMappedTrack(start),
                          firstMappedTrack(start));
    }
    return layout;
}

// ------------------------------------------------------- the sectors of a track

void listTrack(const Layout& layout, const StoredBytes& file, const TrackRequest& request,
               TrackSectors& list, int& /*error*/) {
    list.clear();
    const int track = request.track;
    const ContainerTrack& t = layout.tracks[track];
    const std::int64_t length = sectorLength(t.sizeCode);
    const int count = t.records < request.limit ? t.records : request.limit;
    const SectorMarks marks = {t.density, 0, kStatusNormal};
    for (int i = 0; i < count; ++i) {
        const unsigned char id[4] = {static_cast<unsigned char>(track / 2),
                                     static_cast<unsigned char>(track % 2),
                                     static_cast<unsigned char>(i + 1), t.sizeCode};
        if (!addStored(file, list, id, count, t.data + i * length, length, marks)) break;
    }
}

// ------------------------------------------------------------ the words

// "track 0 26 x 128, 153 tracks of 26 x 256".
int geometryText(const ContainerInfo& info, char* text, std::size_t size) {
    int tracks = info.cylinders * info.heads;
    const char* first = "";
    if (info.fmTrack0) {
        first = "track 0 26 x 128, ";
        --tracks;
    }
    return std::snprintf(text, size, "%s%d track%s of %d x %d", first, tracks,
                         tracks == 1 ? "" : "s", static_cast<int>(info.sectors),
                         static_cast<int>(info.sectorSize));
}

// "; 150 of its 154 tracks stored", where a map leaves tracks out.
void mapText(const ContainerInfo& info, char* text, std::size_t size) {
    const int tracks = info.cylinders * info.heads;
    int at = 0;
    if (info.tracksWithSectors < tracks) {
        at = std::snprintf(text, size, "; %d of its %d tracks stored",
                           static_cast<int>(info.tracksWithSectors), tracks);
    }
    if (at < 0 || static_cast<std::size_t>(at) >= size) return;
    if (info.mapIgnored) {
        (void)std::snprintf(text + at, size - static_cast<std::size_t>(at),
                            "; its map is not followed, the file holds every track");
    }
}

void describeRaw(const ContainerInfo& info, char* text, std::size_t size) {
    char bytes[32];
    groupedDigits(info.fileSize, bytes, sizeof bytes);
    char geometry[96];
    (void)geometryText(info, geometry, sizeof geometry);
    (void)std::snprintf(text, size, ", %s bytes: %s", bytes, geometry);
}

void describeDip(const ContainerInfo& info, char* text, std::size_t size) {
    char geometry[96];
    (void)geometryText(info, geometry, sizeof geometry);
    (void)std::snprintf(text, size, ", %u-byte header: %s", static_cast<unsigned>(info.headerSize),
                        geometry);
}

void describeFdi(const ContainerInfo& info, char* text, std::size_t size) {
    char header[32];
    groupedDigits(info.headerSize, header, sizeof header);
    char geometry[96];
    (void)geometryText(info, geometry, sizeof geometry);
    (void)std::snprintf(text, size, ", %s-byte header, drive type 0x%02X: %s", header,
                        static_cast<unsigned>(info.typeCode), geometry);
}

void describeMapped(const ContainerInfo& info, char* text, std::size_t size) {
    char geometry[96];
    (void)geometryText(info, geometry, sizeof geometry);
    char map[96] = "";
    mapText(info, map, sizeof map);
    (void)std::snprintf(text, size, ", media type 0x%02X: %s%s",
                        static_cast<unsigned>(info.typeCode), geometry, map);
}

// A row of this file: a sector image listed by listTrack, which differs
// from the others only in its names, how it is recognised and described.
constexpr Format sectorImage(const char* name, const char* key,
                             Layout (*recognise)(const FileStart&, const StoredBytes&, int&),
                             void (*describe)(const ContainerInfo&, char*, std::size_t)) noexcept {
    return {name,
            key,
            Presentation::sectors,
            Kind::diskImage,
            nullptr,
            recognise,
            listTrack,
            describe,
            "comment",
            0,
            false};
}

}  // namespace

extern const Format kRawFormat = sectorImage("raw", "raw", recogniseRaw, describeRaw);
extern const Format kDipFormat = sectorImage("DIP", "DIP", recogniseDip, describeDip);
extern const Format kFdiFormat = sectorImage("FDI", "FDI", recogniseFdi, describeFdi);
extern const Format kDcpFormat = sectorImage("DCP/DCU", "DCP", recogniseDcp, describeMapped);
extern const Format kDimFormat = sectorImage("DIM", "DIM", recogniseDim, describeMapped);

}  // namespace d88
