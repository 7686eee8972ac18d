#include "d88_image.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "disk_geometry.h"

using d88::kHeaderSize;
using d88::kMaxDisks;
using d88::kMaxTracks;
using d88::kSectorRecordSize;

namespace {

// Offsets and sizes are held in signed 32-bit fields. A field of 2^31 or
// more can only come from a damaged image; it is held as -1, which no
// usable track offset or disk size can equal.
constexpr std::int32_t kRefused = -1;
constexpr std::int64_t kMaxPosition = INT32_MAX;

std::int32_t signed32(std::uint32_t value) {
    return value <= static_cast<std::uint32_t>(kMaxPosition) ? static_cast<std::int32_t>(value)
                                                             : kRefused;
}

bool matches(const unsigned char* record, std::int32_t c, std::int32_t h, std::int32_t r,
             std::int32_t n) {
    return record[d88::kRecordC] == c && record[d88::kRecordH] == h && record[d88::kRecordR] == r &&
           record[d88::kRecordN] == n;
}

std::uint32_t sectorCount(const unsigned char* record) {
    return d88::le16(record + d88::kRecordSectorCountOffset);
}

std::uint32_t dataLength(const unsigned char* record) {
    return d88::le16(record + d88::kRecordDataLengthOffset);
}

// A record at position i is the track's last when i = count - 1. A count of
// 0 never marks a last record: readSector stops at such a record by itself,
// while listSectorIds goes on past it.
bool isLastRecord(std::uint32_t i, std::uint32_t count) {
    return count != 0 && i == count - 1;
}

}  // namespace

D88Image::D88Image() noexcept = default;

D88Image::~D88Image() {
    close();
}

bool D88Image::open(const char* path) {
    return path == nullptr ? close() : openStream(std::fopen(path, "rb"));
}

#ifdef _WIN32
bool D88Image::open(const wchar_t* path) {
    return path == nullptr ? close() : openStream(_wfopen(path, L"rb"));
}
#endif

// Opening a path forgets the earlier image whole, its selection included,
// whether or not it was still open, so that no lookup can pair an old track
// table with the new file.
bool D88Image::openStream(std::FILE* opened) {
    close();
    clearSelection();
    file = opened;
    return scanDisks();
}

// Finds where each disk starts: disk k + 1 begins where disk k's size
// field says disk k ends. The scan stops at a header cut short by the end
// of the file, after 64 disks, or after a disk whose end can't be held.
bool D88Image::scanDisks() {
    if (file == nullptr) return false;
    // Should this fail, the stream keeps a buffer of its own: slower, not wrong.
    (void)std::setvbuf(file, streamBuffer, _IOFBF, sizeof streamBuffer);
    disksFound = 0;
    std::int64_t position = 0;
    unsigned char header[kHeaderSize];
    while (disksFound < kMaxDisks) {
        diskOffsets[disksFound] = static_cast<std::int32_t>(position);
        if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) break;
        if (std::fread(header, 1, sizeof header, file) != sizeof header) break;
        ++disksFound;
        position += d88::le32(header + d88::kDiskSizeOffset);
        if (position > kMaxPosition) break;
    }
    // A read that failed rather than met the end of the file means this is
    // no image at all, as with a directory.
    if (std::ferror(file) != 0) {
        close();
        return false;
    }
    return true;
}

bool D88Image::close() {
    if (file != nullptr) (void)std::fclose(file);  // a read stream has nothing to flush
    file = nullptr;
    disksFound = 0;
    mediaByte = -1;
    return true;
}

void D88Image::clearSelection() {
    diskOffset = -1;
    mediaByte = -1;
    diskSize = 0;
    name[0] = '\0';
}

bool D88Image::selectDisk(std::int32_t index) {
    if (file == nullptr) return false;
    clearSelection();
    if (index < 0 || index >= disksFound) return false;

    unsigned char header[kHeaderSize];
    if (std::fseek(file, diskOffsets[index], SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, file) != sizeof header) {
        return false;
    }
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

// The track lookup: the track must exist in the table, lie within the
// selected disk, and start at a position that can be held; then the stream
// is put at its first record. Yields that position, or -1.
std::int64_t D88Image::seekToTrack(std::int32_t track) {
    if (file == nullptr || track < 0 || track >= kMaxTracks) return -1;
    const std::int32_t offset = trackOffsets[track];
    if (offset == 0 || offset > diskSize) return -1;
    if (offset < 0 || diskOffset < 0) return -1;
    const std::int64_t position = static_cast<std::int64_t>(diskOffset) + offset;
    if (position > kMaxPosition) return -1;
    return std::fseek(file, static_cast<long>(position), SEEK_SET) == 0 ? position : -1;
}

// Where the selected disk ends: for a walk through one of its tracks this
// is the end of the file, so that no record or data of whatever follows the
// disk is ever taken for its own. Only asked once a track was found, when
// the offset and size are both known to be held.
std::int64_t D88Image::diskEnd() const {
    return static_cast<std::int64_t>(diskOffset) + diskSize;
}

bool D88Image::readRecord(unsigned char* record) {
    return std::fread(record, 1, kSectorRecordSize, file) == kSectorRecordSize;
}

// Skipping by reading keeps the walk inside the stream's buffer; a seek
// costs a system call each time, even within the buffer.
bool D88Image::skip(std::uint32_t length) {
    unsigned char discard[512];
    while (length > 0) {
        const std::size_t step = length < sizeof discard ? length : sizeof discard;
        if (std::fread(discard, 1, step, file) != step) return false;
        length -= static_cast<std::uint32_t>(step);
    }
    return true;
}

// A walk holds its position and the disk's end; a record is read only when
// it fits before that end, and the data after a record counts only up to it.
std::int32_t D88Image::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                  std::int32_t r, std::int32_t n, unsigned char* dest,
                                  std::int32_t max) {
    if (max <= 0) return 0;
    std::int64_t at = seekToTrack(track);
    if (at < 0) return 0;
    const std::int64_t end = diskEnd();
    unsigned char record[kSectorRecordSize];
    for (std::uint32_t i = 0;; ++i) {
        if (end - at < kSectorRecordSize || !readRecord(record)) return 0;
        at += kSectorRecordSize;
        const std::uint32_t count = sectorCount(record);
        if (count == 0) return 0;
        const std::int64_t length = dataLength(record);
        if (matches(record, c, h, r, n)) {
            std::int64_t take = length < max ? length : max;
            if (take > end - at) take = end - at;
            return static_cast<std::int32_t>(
                std::fread(dest, 1, static_cast<std::size_t>(take), file));
        }
        if (isLastRecord(i, count) || end - at - length < kSectorRecordSize) return 0;
        if (!skip(static_cast<std::uint32_t>(length))) return 0;
        at += length;
    }
}

std::int32_t D88Image::listSectorIds(std::int32_t track, unsigned char* dest,
                                     std::int32_t capacity) {
    std::int64_t at = seekToTrack(track);
    if (at < 0) return 0;
    const std::int64_t end = diskEnd();
    unsigned char record[kSectorRecordSize];
    std::int32_t written = 0;
    for (std::uint32_t i = 0; capacity - written >= 4; ++i) {
        if (end - at < kSectorRecordSize || !readRecord(record)) break;
        at += kSectorRecordSize;
        std::memcpy(dest + written, record, 4);
        written += 4;
        const std::int64_t length = dataLength(record);
        if (isLastRecord(i, sectorCount(record)) || end - at - length < kSectorRecordSize) break;
        if (!skip(static_cast<std::uint32_t>(length))) break;
        at += length;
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
