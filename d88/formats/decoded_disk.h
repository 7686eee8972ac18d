// The sectors of a container whose data can't be presented from the file
// as it lies (compressed, coded in runs, or filled), decoded once when the
// file is recognised into one fixed store: for each track, a table of its
// sectors, then their data one after another.
//
// The store is static and holds kDecodedDiskBytes, which any floppy disk
// fits (a 2.88 MB disk with its tables takes less than 3 MiB); a file that
// decodes to more is refused. One file is decoded into it at a time: the
// file recognised last owns it.
#ifndef D88_FORMATS_DECODED_DISK_H
#define D88_FORMATS_DECODED_DISK_H

#include <cstddef>
#include <cstdint>

#include "d88_format.h"
#include "format.h"

namespace d88 {

constexpr std::int64_t kDecodedDiskBytes = std::int64_t{4} << 20;

// A sector's entry in its track's table.
constexpr std::size_t kDecodedEntrySize = 10;
constexpr std::size_t kDecodedDensityOffset = 4;
constexpr std::size_t kDecodedDeletedOffset = 5;
constexpr std::size_t kDecodedStatusOffset = 6;
constexpr std::size_t kDecodedLengthOffset = 8;  // 2 bytes

// Where a decoded track lies in the store; count 0 when the file held no
// such track.
struct DecodedTrack {
    std::uint32_t table = 0;  // its first entry
    std::uint32_t data = 0;   // its first sector's data
    std::uint16_t count = 0;
};

struct DecodedDisk {
    DecodedTrack tracks[kMaxTracks] = {};
    std::uint32_t used = 0;  // bytes of the store taken
    bool full = false;       // the file decodes to more than the store holds
};

// The store; kDecodedDiskBytes long.
unsigned char* decodedStore();

// The first bytes of the store are kept back, so that no track's table
// starts at 0, which a layout takes for no track.
constexpr std::uint32_t kStoreKeptBack = 16;

// Writes into a store of capacity bytes, and remembers when it overflows.
class StoreWriter {
public:
    StoreWriter(unsigned char* store, std::size_t capacity, DecodedDisk& disk)
        : bytes(store), room(capacity), disk(disk) {}
    // Where the next byte goes.
    std::uint32_t at() const { return disk.used; }
    // Room for size bytes from the current end on: false (and the disk
    // full) when there is none.
    bool reserve(std::size_t size);
    unsigned char* pointer(std::uint32_t offset) { return bytes + offset; }
    void put(const unsigned char* data, std::size_t size);
    // Takes size bytes written in place from the end on, after reserve.
    void advance(std::size_t size) { disk.used += static_cast<std::uint32_t>(size); }
    void fill(unsigned char value, std::size_t size);
    // Writes one sector's entry at offset.
    void putEntry(std::uint32_t offset, const unsigned char* id, unsigned char density,
                  unsigned char deleted, unsigned char status, std::uint16_t length);

private:
    unsigned char* bytes;
    std::size_t room;
    DecodedDisk& disk;
};

// Lists a track of a layout that took its tracks from the store (each
// track's table and data, its expansion the store); nothing once a later
// file was decoded into the store.
void listDecodedTrack(const Layout& layout, const StoredBytes& stored, const TrackRequest& request,
                      TrackSectors& list, int& error);

// The row of a format decoded into the store: IMD's and TD0's differ only
// in their name, the aside, how they are recognised and described, and
// the counts d88info tells.
constexpr Format decodedDiskFormat(const char* name, const char* aside,
                                   Layout (*recognise)(const FileStart&, const StoredBytes&, int&),
                                   void (*describe)(const ContainerInfo&, char*, std::size_t),
                                   std::uint32_t counts) noexcept {
    return {name,
            name,
            Presentation::sectors,
            Kind::diskImage,
            aside,
            recognise,
            listDecodedTrack,
            describe,
            "comment",
            counts,
            false};
}

// Where the store's bytes come from while a file is decoded: the file, from
// a position on.
struct FilePull {
    const StoredBytes* file;
    std::int64_t at;
    int error;
};
std::size_t pullStored(void* context, unsigned char* dest, std::size_t size);

// One file's decoding into the store, which it makes ready: the disk the
// file fills (one, as the store is one), a writer into the store, and the
// file's bytes pulled from `from` on. IMD and TD0 decode alike but for
// their scan.
class FileDecoding {
public:
    FileDecoding(const StoredBytes& file, std::int64_t from);
    // After the scan: false, with error set, when the file could not be
    // read; else its tracks go to the layout unless the scan refused it.
    bool finish(const char* refusal, Layout& layout, int& error) const;

    DecodedDisk& disk;
    StoreWriter store;
    FilePull pull;
};

}  // namespace d88

#endif
