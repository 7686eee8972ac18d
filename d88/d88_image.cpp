#include "d88_image.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "disk_geometry.h"
#include "stream_read.h"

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
// No byte at 2 GiB or more into the file is read: a walk ends there too.
constexpr std::int64_t kEndOfPositions = kMaxPosition + 1;

// A record that follows a skip this long lies far from what the window
// held, and nothing says what is near it: it is read with a short fill, so
// that a walk of long records copies little more than their headers. No
// real sector is this long.
constexpr std::int64_t kLongSkip = 16384;
constexpr std::size_t kShortFill = 4096;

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

// Opening a path forgets the earlier image whole, its selection and any
// read that failed on it included, whether or not it was still open, so
// that no lookup can pair an old track table with the new file. When the
// open fails, errno says why.
bool D88Image::openStream(std::FILE* opened) {
    const int reason = errno;
    close();
    clearSelection();
    failure = 0;
    file = opened;
    if (file == nullptr) {
        errno = reason;
        return false;
    }
    return scanDisks();
}

// Finds where each disk starts: disk k + 1 begins where disk k's size
// field says disk k ends. The scan stops at a header cut short by the end
// of the file, after 64 disks, or after a disk whose end can't be held.
bool D88Image::scanDisks() {
    // The reader keeps its own window of the file, so the stream needs no
    // buffer: each read lands in the window straight from the system.
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    disksFound = 0;
    std::int64_t position = 0;
    while (disksFound < kMaxDisks) {
        diskOffsets[disksFound] = static_cast<std::int32_t>(position);
        const unsigned char* header = nullptr;
        if (bytesAt(position, kHeaderSize, header, position, kWindowSize) < kHeaderSize) break;
        ++disksFound;
        position += d88::le32(header + d88::kDiskSizeOffset);
        if (position > kMaxPosition) break;
    }
    // A read that failed rather than met the end of the file means this is
    // no image at all, as with a directory; so does a file that can't be
    // positioned, such as a pipe, since every lookup seeks.
    if (failure != 0) {
        const int reason = failure;
        close();
        errno = reason;
        return false;
    }
    return true;
}

// The window holds the file's bytes from windowStart on. A request that it
// does not hold whole refills it with size bytes, one seek and one read,
// unless the window already reaches the end of the file and so holds all
// there is from there on. The refill starts at from, the start of the walk
// that asks, when the request fits a refill from there: the track then stays
// in the window for the lookups that follow on it; otherwise it starts at
// the request.
std::int32_t D88Image::bytesAt(std::int64_t position, std::int32_t need,
                               const unsigned char*& bytes, std::int64_t from, std::size_t size) {
    if (need <= 0) return 0;
    const std::int64_t windowEnd = windowStart + windowLength;
    const bool held = position >= windowStart && (windowAtEnd || position + need <= windowEnd);
    if (!held) {
        const bool fromFits =
            from <= position && position + need - from <= static_cast<std::int64_t>(size);
        if (!fill(fromFits ? from : position, size)) return 0;
    }
    const std::int64_t available = windowStart + windowLength - position;
    if (available <= 0) return 0;
    bytes = window + (position - windowStart);
    return static_cast<std::int32_t>(available < need ? available : need);
}

bool D88Image::fill(std::int64_t position, std::size_t size) {
    windowStart = position;
    windowLength = 0;
    windowAtEnd = false;
    if (streamAt != position && std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) {
        noteFailure(errno);
        streamAt = -1;
        return false;
    }
    int error = 0;
    const std::size_t got = d88::readStream(file, window, size, error);
    windowLength = static_cast<std::int32_t>(got);
    if (got == size) {
        streamAt = position + windowLength;
        return true;
    }
    // After a short read the next fill seeks, which clears the stream's
    // end-of-file flag. A read that failed ends the lookup that made it,
    // and nothing of it is kept: the next fill tries again.
    streamAt = -1;
    if (error != 0) {
        noteFailure(error);
        windowLength = 0;
        return false;
    }
    windowAtEnd = true;
    return true;
}

// The first failure is the one told.
void D88Image::noteFailure(int error) {
    if (failure == 0) failure = error != 0 ? error : EIO;
}

bool D88Image::close() {
    if (file != nullptr) (void)std::fclose(file);  // a read stream has nothing to flush
    file = nullptr;
    disksFound = 0;
    mediaByte = -1;
    forgetWindow();
    return true;
}

void D88Image::forgetWindow() {
    windowStart = 0;
    windowLength = 0;
    windowAtEnd = false;
    streamAt = -1;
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

    const unsigned char* header = nullptr;
    if (bytesAt(diskOffsets[index], kHeaderSize, header, diskOffsets[index], kWindowSize) <
        kHeaderSize) {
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
// selected disk, and start at a position that can be held. Yields the
// position of its first record, or -1.
std::int64_t D88Image::trackStart(std::int32_t track) const {
    if (file == nullptr || track < 0 || track >= kMaxTracks) return -1;
    const std::int32_t offset = trackOffsets[track];
    if (offset == 0 || offset > diskSize) return -1;
    if (offset < 0 || diskOffset < 0) return -1;
    const std::int64_t position = static_cast<std::int64_t>(diskOffset) + offset;
    return position <= kMaxPosition ? position : -1;
}

// Where the selected disk ends: for a walk through one of its tracks this
// is the end of the file, so that no record or data of whatever follows the
// disk is ever taken for its own. Only asked once a track was found, when
// the offset and size are both known to be held.
std::int64_t D88Image::diskEnd() const {
    const std::int64_t end = static_cast<std::int64_t>(diskOffset) + diskSize;
    return end < kEndOfPositions ? end : kEndOfPositions;
}

// The record at position of the walk from start, when it fits before end
// and the file holds it; skipped is the length of the data the walk stepped
// over to reach it.
const unsigned char* D88Image::recordAt(std::int64_t position, std::int64_t start, std::int64_t end,
                                        std::int64_t skipped) {
    const unsigned char* record = nullptr;
    if (end - position < kSectorRecordSize) return nullptr;
    const std::size_t size = skipped > kLongSkip ? kShortFill : kWindowSize;
    const std::int32_t got = bytesAt(position, kSectorRecordSize, record, start, size);
    return got == kSectorRecordSize ? record : nullptr;
}

// A walk holds its position and the disk's end; a record is read only when
// it fits before that end, and the data after a record counts only up to
// it. Skipping a record's data is only a step of the position: whatever
// lies beyond the window is never read.
std::int32_t D88Image::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                  std::int32_t r, std::int32_t n, unsigned char* dest,
                                  std::int32_t max) {
    if (max <= 0) return 0;
    const std::int64_t start = trackStart(track);
    if (start < 0) return 0;
    const std::int64_t end = diskEnd();
    std::int64_t at = start;
    std::int64_t length = 0;
    for (std::uint32_t i = 0;; ++i) {
        const unsigned char* record = recordAt(at, start, end, length);
        if (record == nullptr) return 0;
        at += kSectorRecordSize;
        const std::uint32_t count = sectorCount(record);
        if (count == 0) return 0;
        length = dataLength(record);
        if (matches(record, c, h, r, n)) {
            std::int64_t take = length < max ? length : max;
            if (take > end - at) take = end - at;
            const unsigned char* data = nullptr;
            const std::int32_t got =
                bytesAt(at, static_cast<std::int32_t>(take), data, start, kWindowSize);
            if (got > 0) std::memcpy(dest, data, static_cast<std::size_t>(got));
            return got;
        }
        if (isLastRecord(i, count)) return 0;
        at += length;
    }
}

std::int32_t D88Image::listSectorIds(std::int32_t track, unsigned char* dest,
                                     std::int32_t capacity) {
    const std::int64_t start = trackStart(track);
    if (start < 0) return 0;
    const std::int64_t end = diskEnd();
    std::int64_t at = start;
    std::int64_t length = 0;
    std::int32_t written = 0;
    for (std::uint32_t i = 0; capacity - written >= 4; ++i) {
        const unsigned char* record = recordAt(at, start, end, length);
        if (record == nullptr) break;
        length = dataLength(record);
        at += kSectorRecordSize + length;
        std::memcpy(dest + written, record, 4);
        written += 4;
        if (isLastRecord(i, sectorCount(record))) break;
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
