/*
 * Keeps the sectors of a compressed or coded file in one static buffer and lists tracks back out
 * of it. Constructing a FileDecoding counts a new decoding and resets the single DecodedDisk; the
 * scan then pulls the file's bytes through pullStored and writes tables and data through
 * StoreWriter. finish hands the result to a layout, stamped with the count, and listDecodedTrack
 * lists only while that stamp is still the current one. A layout therefore goes stale as soon as
 * the next FileDecoding is constructed, even if that file is then refused.
 */
#include "decoded_disk.h"

#include <cstring>

#include "format_support.h"

namespace d88 {

namespace {

unsigned char store[kDecodedDiskBytes];

}  // namespace

unsigned char* decodedStore() {
    return store;
}

// A failure sticks: once full is set, even a size that would still fit is turned down, so a scan
// may check full just once at its end. Comparing with what is left, rather than adding size to
// used, keeps a huge size from wrapping round.
bool StoreWriter::reserve(std::size_t size) {
    if (disk.full || size > room - disk.used) {
        disk.full = true;
        return false;
    }
    return true;
}

void StoreWriter::put(const unsigned char* data, std::size_t size) {
    if (!reserve(size)) return;
    // memcpy may not be given a null pointer even for no bytes, so an empty put skips it.
    if (size > 0) std::memcpy(bytes + disk.used, data, size);
    disk.used += static_cast<std::uint32_t>(size);
}

void StoreWriter::fill(unsigned char value, std::size_t size) {
    if (!reserve(size)) return;
    std::memset(bytes + disk.used, value, size);
    disk.used += static_cast<std::uint32_t>(size);
}

// Neither checks room nor moves the end: the entry's 10 bytes must have been reserved before. The
// length goes low byte first, so 512 (0x0200) is stored as 00 02.
void StoreWriter::putEntry(std::uint32_t offset, const unsigned char* id, unsigned char density,
                           unsigned char deleted, unsigned char status, std::uint16_t length) {
    unsigned char* e = bytes + offset;
    std::memcpy(e, id, 4);
    e[kDecodedDensityOffset] = density;
    e[kDecodedDeletedOffset] = deleted;
    e[kDecodedStatusOffset] = status;
    e[kDecodedStatusOffset + 1] = 0;
    e[kDecodedLengthOffset] = static_cast<unsigned char>(length);
    e[kDecodedLengthOffset + 1] = static_cast<unsigned char>(length >> 8);
}

namespace {

// The decodings of the store so far; the last is the one it holds.
std::uint32_t decodings = 0;

// Before a file is decoded into the store.
void startDecoding() {
    ++decodings;
}

// The tracks a file decoded into the store, as a layout holds them.
void takeDecodedTracks(const DecodedDisk& disk, Layout& layout) {
    layout.decoding = decodings;
    for (int t = 0; t < kMaxTracks; ++t) {
        const DecodedTrack& d = disk.tracks[t];
        // The track's entries stay 0, which the listing takes for a track not stored.
        if (d.count == 0) continue;
        layout.tracks[t].entries = d.table;
        layout.tracks[t].data = d.data;
        layout.tracks[t].records = static_cast<std::uint8_t>(d.count);
    }
    layout.expansion = decodedStore();
    layout.expansionLength = disk.used;
}

}  // namespace

void listDecodedTrack(const Layout& layout, const StoredBytes& stored, const TrackRequest& request,
                      TrackSectors& list, int& error) {
    list.clear();
    const ContainerTrack& t = layout.tracks[request.track];
    // A layout whose store a later file's decoding took lists nothing.
    if (t.entries == 0 || layout.decoding != decodings) return;
    // Entries hold lengths but no positions, so each sector's data is found by adding up the
    // lengths before it: with data at 1000 and lengths 256 and 512, the third sector starts at
    // 1768.
    std::int64_t data = t.data;
    std::int64_t entry = t.entries;
    for (int i = 0; i < t.records && list.count < request.limit; ++i) {
        unsigned char e[kDecodedEntrySize];
        if (stored.read(entry, e, sizeof e, error) < sizeof e) return;
        entry += static_cast<std::int64_t>(kDecodedEntrySize);
        const std::uint32_t length = le16(e + kDecodedLengthOffset);
        const SectorMarks marks = {e[kDecodedDensityOffset], e[kDecodedDeletedOffset],
                                   e[kDecodedStatusOffset]};
        // A sector of no data may stand at the store's very end, where no
        // stored sector can: it is one of no bytes.
        if (length == 0) {
            addFilled(list, e, request.limit, 0, marks, 0);
        } else {
            addStored(stored, list, e, request.limit, data, length, marks);
        }
        data += length;
    }
}

std::size_t pullStored(void* context, unsigned char* dest, std::size_t size) {
    auto& pull = *static_cast<FilePull*>(context);
    // After a failed read every later pull yields 0 and the first errno is kept. To the scan this
    // looks like the end of the file; finish tells the two apart.
    if (pull.error != 0) return 0;
    const std::size_t got = pull.file->read(pull.at, dest, size, pull.error);
    pull.at += static_cast<std::int64_t>(got);
    return got;
}

namespace {

DecodedDisk& readyDisk() {
    static DecodedDisk disk;
    // Counted before anything is overwritten, so that no earlier layout can list the new file's
    // bytes as its own.
    startDecoding();
    disk = DecodedDisk();
    disk.used = kStoreKeptBack;
    return disk;
}

}  // namespace

FileDecoding::FileDecoding(const StoredBytes& file, std::int64_t from)
    : disk(readyDisk()),
      store(decodedStore(), static_cast<std::size_t>(kDecodedDiskBytes), disk),
      pull{&file, from, 0} {}

// A read error goes before a refusal, since a scan starved of bytes may refuse a sound file. A
// refused file also yields true, with the layout's tracks left untouched.
bool FileDecoding::finish(const char* refusal, Layout& layout, int& error) const {
    if (pull.error != 0) {
        error = pull.error;
        return false;
    }
    if (refusal == nullptr) takeDecodedTracks(disk, layout);
    return true;
}

}  // namespace d88
