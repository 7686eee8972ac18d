// The other containers that PC-98 disk images come in, each read as the D88
// image that holds the same sectors.
//
// A file is recognised by its content, never by its name: first the
// signatures (NFD r0 and r1, FDD, DIM), then an FDI header whose fields
// agree with each other, then a D88 file whose first header is plausible,
// then raw images and DCP/DCU by their exact sizes. Anything else is a D88
// file, read as it is.
//
// A container holds one disk, which it presents as the bytes of a D88
// image: a 688-byte header (the name, write protect, the media byte, the
// image's size and its track table), then each track's 16-byte sector
// records and their data, in track order. Those bytes are computed on
// demand from the small tables of a Container and from the container's own
// bytes, read through readStream after a seek; nothing else is held.
#ifndef D88_CONTAINER_H
#define D88_CONTAINER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "d88_format.h"
#include "formats/imd_layout.h"
#include "formats/td0_layout.h"

namespace d88 {

enum class ContainerKind : std::uint8_t {
    d88,    // a D88 file, or a file of no other kind: read as it is
    raw,    // sectors only, in track order, known by the file's size
    fdi,    // a raw image behind a header of its geometry
    nfdR0,  // a table of 26 sector IDs a track, then the data
    nfdR1,  // a table of tracks, each with its sector IDs, then the data
    fdd,    // 26 sector IDs a track, each with its data's position
    dcp,    // DCP/DCU: a media type and a map of the tracks stored
    dim,    // DIM: the same with a signature
    imd,    // ImageDisk: each track's header and maps, then its sectors' records
    td0,    // Teledisk: the same in its own layout, stored as it is or compressed
};

// What the presented image holds of one track.
struct ContainerTrack {
    std::uint32_t start = 0;    // the offset of its first record, 0 when it has none
    std::uint32_t data = 0;     // the file position of its first sector's data
    std::uint32_t entries = 0;  // NFD r1: the file position of its track header
    std::uint8_t records = 0;   // how many sector records it holds
    std::uint8_t sizeCode = 0;  // a container without IDs: the N of every sector
    std::uint8_t density = 0;   // a container without IDs: the density of every sector
};

// The records a presented track holds at most; a container that stores
// more sectors on one track is cut there.
constexpr int kMaxTrackRecords = 255;

// One sector as the presented image holds it.
struct PresentedSector {
    unsigned char id[4];  // C, H, R, N
    unsigned char density;
    unsigned char deleted;
    unsigned char status;
    unsigned char fill;
    std::int32_t data;     // the file position of its data, or -1: fill bytes
    std::uint16_t length;  // of its data
};

// The sectors of one presented track.
struct TrackSectors {
    PresentedSector sectors[kMaxTrackRecords] = {};
    int count = 0;
    std::int64_t span = 0;  // the file bytes its data takes, where tracks follow each other
    // What the track stores beyond its records, for the container's info.
    int fills = 0;        // FDD: sectors stored as their fill byte
    int copies = 0;       // NFD r1: retry copies of its sectors' data
    int diagnostics = 0;  // NFD r1: diagnostic entries
};

// The sectors of the track whose bytes were presented last, so that the
// reads that follow on it (a walk over long records refills the window at
// each) need not read the container's tables again; track -1 when none.
struct TrackCache {
    int track = -1;
    TrackSectors list;
};

// What a file's container says of itself beyond the D88 image of its
// sectors, for a tool that explains an image; worked out when the file is
// recognised, so that nothing is read again to tell it.
struct ContainerInfo {
    ContainerKind kind = ContainerKind::d88;
    // "D88", "raw", "DIP", "FDI", "NFD r0", "NFD r1", "FDD", "DCP/DCU" or "DIM".
    const char* name = "D88";
    std::int64_t fileSize = 0;   // the file's own size
    std::int64_t imageSize = 0;  // the presented D88 image's (a D88 file's is the file's)
    // A container without sector IDs (raw, DIP, FDI, DCP/DCU, DIM) stores
    // on each track of `cylinders` x `heads` sectors 1 to `sectors` of
    // `sectorSize` bytes; with fmTrack0, track 0 holds 26 single-density
    // sectors of 128 bytes instead. A map can mark tracks beyond the media
    // type's cylinders: `cylinders` then reaches the last. All 0 for D88,
    // NFD and FDD.
    std::int32_t cylinders = 0;
    std::int32_t heads = 0;
    std::int32_t sectors = 0;
    std::int32_t sectorSize = 0;
    bool fmTrack0 = false;
    // DCP/DCU: the file's size disagrees with its map and holds every track
    // of the geometry, so the map was not followed.
    bool mapIgnored = false;
    std::uint32_t typeCode = 0;    // DCP/DCU's and DIM's media type, FDI's drive type
    std::uint32_t headerSize = 0;  // FDI's and NFD's header size field; DIP's 256
    std::int32_t tracksWithSectors = 0;
    std::int32_t fillSectors = 0;        // FDD: sectors stored as their fill byte alone
    std::int32_t retryCopies = 0;        // NFD r1: copies stored after the sectors' data
    std::int32_t diagnosticEntries = 0;  // NFD r1
    // NFD's comment or FDD's memo as stored (Shift_JIS, say), up to its
    // first NUL.
    unsigned char comment[256] = {};
    std::int32_t commentLength = 0;
    // IMD and TD0: what the file says of itself and of its sectors, which
    // are decoded into the reader's one store (see formats/decoded_disk.h).
    ImdFacts imd;
    Td0Facts td0;
    // Why the file is not read at all, or null.
    const char* refusal = nullptr;
};

struct Container {
    ContainerKind kind = ContainerKind::d88;
    std::uint8_t media = 0;
    std::uint8_t writeProtect = 0;
    char name[kNameFieldSize] = {};
    std::uint32_t imageSize = 0;   // the presented image's length
    std::int64_t fileEnd = 0;      // how much of the file is read: its size, at most 2 GiB
    std::uint32_t headerSize = 0;  // NFD: its header size field, where the data starts
    ContainerTrack tracks[kMaxTracks] = {};
    // IMD and TD0: which decoding of the store this container's sectors
    // are; a later file decoded into it leaves this one reading nothing.
    std::uint32_t decoding = 0;
    ContainerInfo info;
};

// Recognises the container of an open file of fileSize bytes by its
// content, and describes it in its info; the stream's position is left
// anywhere. error becomes the errno of a read or a seek that failed, and
// the result then tells of no container; else it is 0.
Container recognizeContainer(std::FILE* file, std::int64_t fileSize, int& error);

// Copies up to size bytes of the presented image from position on into
// dest and yields how many. Fewer arrive only at the image's end, when the
// file ends early, or when a read fails: error is then its errno, else 0.
// A D88 file is its own image. cache belongs to this container and file,
// and starts with track -1.
std::size_t readPresented(const Container& container, std::FILE* file, std::int64_t position,
                          unsigned char* dest, std::size_t size, TrackCache& cache, int& error);

}  // namespace d88

#endif
