#include "d88_image.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "disk_geometry.h"

using d88::kHeaderSize;
using d88::kMaxDisks;
using d88::kMaxTracks;
using d88::ListingReach;
using d88::TrackWalk;

namespace {

// A field of 2^31 or more can only come from a damaged image; it is held
// as -1, which no usable track offset or disk size can equal.
constexpr std::int32_t kRefused = -1;

std::int32_t signed32(std::uint32_t value) {
    return value < d88::kTwoGiB ? static_cast<std::int32_t>(value) : kRefused;
}

d88::SectorView viewOf(const TrackWalk& walk) {
    const d88::SectorRecord& record = walk.record();
    d88::SectorView view = {};
    view.c = record.c();
    view.h = record.h();
    view.r = record.r();
    view.n = record.n();
    view.count = static_cast<std::uint16_t>(record.sectorCount());
    view.density = record.density();
    view.deleted = record.deleted();
    view.status = record.status();
    view.dataLength = static_cast<std::uint16_t>(record.dataLength());
    view.reached = walk.reached();
    view.pastDiskEnd = walk.pastDiskEnd();
    return view;
}

}  // namespace

// Opening a path forgets the earlier image whole, its selection and any
// read that failed on it included, whether or not it was still open, so
// that no lookup can pair an old track table with the new file.
bool D88Image::open(const char* path) {
    close();
    if (path == nullptr) return true;
    clearSelection();
    return source.open(path) && scanDisks();
}

#ifdef _WIN32
bool D88Image::open(const wchar_t* path) {
    close();
    if (path == nullptr) return true;
    clearSelection();
    return source.open(path) && scanDisks();
}
#endif

void D88Image::close() {
    source.close();
    disksFound = 0;
    moreDisks = false;
    for (d88::TrackMemo& memo : memos) memo.forget();
    mediaByte = -1;
}

// Finds where each disk starts: disk k + 1 begins where disk k's size
// field says disk k ends. The scan stops at a header cut short by the end
// of the file, after 64 disks, or after a disk whose end can't be held;
// after 64, it looks whether a whole header follows.
bool D88Image::scanDisks() {
    std::int64_t position = 0;
    bool endHeld = true;
    while (disksFound < kMaxDisks) {
        diskOffsets[disksFound] = static_cast<std::int32_t>(position);
        const d88::HeldBytes header = source.bytesAt(position, kHeaderSize, position);
        if (header.length < kHeaderSize) break;
        ++disksFound;
        position += d88::le32(header.data + d88::kDiskSizeOffset);
        endHeld = position < d88::kTwoGiB;
        if (!endHeld) break;
    }
    if (disksFound == kMaxDisks && endHeld) {
        moreDisks = source.bytesAt(position, kHeaderSize, position).length == kHeaderSize;
    }
    // A read that failed rather than met the end of the file means this is
    // no image at all.
    const int reason = source.readError();
    if (reason == 0) return true;
    close();
    errno = reason;
    return false;
}

void D88Image::clearSelection() {
    diskOffset = -1;
    mediaByte = -1;
    diskSize = 0;
    name[0] = '\0';
}

bool D88Image::selectDisk(std::int32_t index) {
    if (!source.isOpen()) return false;
    clearSelection();
    if (index < 0 || index >= disksFound) return false;

    const d88::HeldBytes held = source.bytesAt(diskOffsets[index], kHeaderSize, diskOffsets[index]);
    if (held.length < kHeaderSize) return false;
    const unsigned char* header = held.data;
    diskOffset = diskOffsets[index];
    for (std::size_t i = 0; i < kMaxTracks; ++i) {
        trackOffsets[i] = signed32(d88::le32(header + d88::kTrackTableOffset + 4 * i));
    }
    mediaByte = header[d88::kMediaTypeOffset];
    diskSize = signed32(d88::le32(header + d88::kDiskSizeOffset));
    int length = 0;
    while (length < d88::kNameLength && header[d88::kNameOffset + length] != 0) ++length;
    std::memcpy(name, header + d88::kNameOffset, static_cast<std::size_t>(length));
    std::memset(name + length, 0, sizeof name - static_cast<std::size_t>(length));
    return true;
}

void D88Image::setSectorRange(std::int32_t first, std::int32_t last) {
    firstSector = first;
    lastSector = last;
}

// The track lookup: the track must be in the table (an entry of 0 is
// absent, one of 2^31 or more is held as -1) and start within the selected
// disk, whose size is 0 while the selection is cleared and -1 when it can't
// be held. Yields the position of its first record, or -1.
std::int64_t D88Image::trackStart(std::int32_t track) const {
    if (!source.isOpen() || track < 0 || track >= kMaxTracks) return -1;
    const std::int32_t offset = trackOffsets[track];
    if (offset <= 0 || offset > diskSize) return -1;
    return static_cast<std::int64_t>(diskOffset) + offset;
}

TrackWalk D88Image::walk(std::int64_t start, ListingReach reach) {
    return TrackWalk(source, start, static_cast<std::int64_t>(diskOffset) + diskSize, reach);
}

std::int32_t D88Image::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                  std::int32_t r, std::int32_t n, unsigned char* dest,
                                  std::int32_t max) {
    if (max <= 0) return 0;
    const std::int64_t start = trackStart(track);
    if (start < 0) return 0;
    TrackWalk w = walk(start, ListingReach::kWithinDisk);
    // After a read of the image failed, the bytes read before may not come
    // again: every lookup then walks from the first record, memo untouched.
    if (source.readError() != 0) {
        while (w.next()) {
            if (!w.reached()) return 0;
            if (w.record().carries(c, h, r, n)) return w.copyData(dest, max);
        }
        return 0;
    }
    d88::TrackMemo& memo = memos[track];
    const std::int64_t end = static_cast<std::int64_t>(diskOffset) + diskSize;
    if (!memo.isOf(start, end)) memo.begin(start, end);
    if (!memo.mayHave(c, h, r, n)) w.resumeAt(memo.furthestPlace());
    while (w.next()) {
        memo.note(w);
        if (!w.reached()) return 0;
        if (w.record().carries(c, h, r, n)) return w.copyData(dest, max);
    }
    return 0;
}

d88::SectorPlace D88Image::locateSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                        std::int32_t r, std::int32_t n, std::int32_t max) {
    d88::SectorPlace place = {-1, 0};
    if (max <= 0) return place;
    const std::int64_t start = trackStart(track);
    if (start < 0) return place;
    for (TrackWalk w = walk(start, ListingReach::kWithinDisk); w.next();) {
        if (!w.reached()) return place;
        if (!w.record().carries(c, h, r, n)) continue;
        std::int64_t length = w.dataWithinDisk(max);
        // Where the image ends before the disk does, readSector copies
        // only what is there.
        const std::int64_t held = source.size() - w.dataPosition();
        if (length > held) length = held > 0 ? held : 0;
        place.position = w.dataPosition();
        place.length = static_cast<std::int32_t>(length);
        return place;
    }
    return place;
}

std::int32_t D88Image::listSectorIds(std::int32_t track, unsigned char* dest,
                                     std::int32_t capacity) {
    const std::int64_t start = trackStart(track);
    if (start < 0) return 0;
    std::int32_t written = 0;
    for (TrackWalk w = walk(start, ListingReach::kWithinDisk); capacity - written >= 4 && w.next();
         written += 4) {
        std::memcpy(dest + written, w.record().id(), 4);
    }
    return written;
}

std::int32_t D88Image::readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                   std::int32_t r, std::int32_t n, unsigned char* dest,
                                   std::int32_t total) {
    if (n < 0 || n > d88::kMaxSizeCode) return 0;
    // A sector is read only while its address holds bytes, so stepping past
    // it never overflows: track, C and R are at most 256 when they grow.
    d88::SectorAddress at = {track, c, h, r, n};
    std::int32_t chunk = 128 << n;
    std::int32_t sum = 0;
    while (sum < total) {
        if (total - sum < chunk) chunk = total - sum;
        if (readSector(at.track, at.c, at.h, at.r, at.n, dest + sum, chunk) < chunk) break;
        sum += chunk;
        at = d88::nextSector(at, firstSector, lastSector);
    }
    return sum;
}

bool D88Image::describeDisk(std::int32_t index, d88::DiskView& view) {
    if (!source.isOpen() || index < 0 || index >= disksFound) return false;
    const std::int32_t at = diskOffsets[index];
    const d88::HeldBytes header = source.bytesAt(at, kHeaderSize, at);
    if (header.length < kHeaderSize) return false;
    d88::decodeDiskHeader(header.data, at, view);
    return true;
}

bool D88Image::describeImage(d88::ImageHead& head) {
    if (!source.isOpen()) return false;
    head.fileSize = source.size();
    const d88::HeldBytes bytes = source.bytesAt(0, static_cast<std::int32_t>(sizeof head.bytes), 0);
    head.length = bytes.length;
    if (head.length > 0) std::memcpy(head.bytes, bytes.data, static_cast<std::size_t>(head.length));
    return true;
}

std::int32_t D88Image::describeTrack(std::int32_t track, d88::SectorView* dest,
                                     std::int32_t capacity, ListingReach reach) {
    const std::int64_t start = trackStart(track);
    if (start < 0) return 0;
    std::int32_t written = 0;
    for (TrackWalk w = walk(start, reach); written < capacity && w.next();) {
        dest[written++] = viewOf(w);
    }
    return written;
}
