/*
 * Answers questions about a disk image held wholly in memory, by offset arithmetic for a D88 file
 * and by searching ready-made sector lists for another container. Opening finds where the disks
 * start, selecting one loads its track table, size and name, and the lookups then work from that
 * state. A track lookup turns a table entry into a file offset and walks the sector records from
 * there, never past the nearer of disk end and file end. Runs are built from single sector reads.
 * Before a disk is opened and selected, lookups yield 0.
 */
#include "reader_model.h"

#include <algorithm>
#include <cstring>

#include "d88_format.h"

namespace {

// Positions and fields of 2^31 and more are refused.
constexpr std::uint64_t kRefusedFrom = std::uint64_t{1} << 31;

}  // namespace

void ReaderModel::open(const std::vector<std::uint8_t>& bytes,
                       const std::map<int, std::vector<std::uint8_t>>& members) {
    file = bytes;
    // Reads from the member copy, not the argument: sectors stored as they are keep offsets into
    // file, which readSector follows later.
    container = readermodel::readOtherContainer(file, members);
    isOpen = true;
    selected = false;
    media = -1;
    name.clear();

    diskStarts.clear();
    if (container) {
        // A container that is recognised but not read lists no disk, so selectDisk refuses every
        // index.
        if (!container->notRead) diskStarts.push_back(0);
        return;
    }
    std::uint64_t at = 0;
    // Only a start with a whole header behind it is listed, which lets selectDisk read the header
    // without a bounds check. A size field of 0 leaves at in place, so the same start is listed
    // again until the disk limit ends the scan.
    while (diskStarts.size() < d88::kMaxDisks && at + d88::kHeaderSize <= file.size()) {
        diskStarts.push_back(static_cast<std::size_t>(at));
        at += d88::le32(&file[static_cast<std::size_t>(at)] + d88::kDiskSizeOffset);
        // Checked after the push: the disk that reaches the limit stays listed, only its
        // successors are dropped.
        if (at >= kRefusedFrom) break;
    }
}

void ReaderModel::close() {
    isOpen = false;
    diskStarts.clear();
}

std::int32_t ReaderModel::diskCount() const {
    return static_cast<std::int32_t>(diskStarts.size());
}

// On a closed image this fails before touching the name, but a bad index on an open one clears the
// name and the earlier selection.
bool ReaderModel::selectDisk(std::int32_t index) {
    if (!isOpen) return false;
    selected = false;
    media = -1;
    name.clear();
    if (index < 0 || index >= diskCount()) return false;

    if (container) {
        name = container->name;
        media = container->media;
        selected = true;
        return true;
    }
    diskStart = diskStarts[static_cast<std::size_t>(index)];
    const std::uint8_t* header = &file[diskStart];
    diskSize = d88::le32(header + d88::kDiskSizeOffset);
    trackTable.assign(d88::kMaxTracks, 0);
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        trackTable[static_cast<std::size_t>(t)] =
            d88::le32(header + d88::kTrackTableOffset + 4 * t);
    }
    media = header[d88::kMediaTypeOffset];
    for (int i = 0; i < d88::kNameLength && header[d88::kNameOffset + i] != 0; ++i) {
        name += static_cast<char>(header[d88::kNameOffset + i]);
    }
    selected = true;
    return true;
}

std::int32_t ReaderModel::mediaType() const {
    return isOpen && selected ? media : -1;
}

void ReaderModel::setSectorRange(std::int32_t first, std::int32_t last) {
    firstSector = first;
    lastSector = last;
}

// Sets start only when it returns true. An entry equal to the disk size passes, but no record fits
// there, so the walk ends at once.
bool ReaderModel::trackStart(std::int32_t track, std::size_t& start) const {
    if (!isOpen || !selected || track < 0 || track >= d88::kMaxTracks) return false;
    const std::uint32_t offset = trackTable[static_cast<std::size_t>(track)];
    if (offset == 0 || offset > diskSize) return false;
    if (offset >= kRefusedFrom || diskSize >= kRefusedFrom) return false;
    if (diskStart + std::uint64_t{offset} >= kRefusedFrom) return false;
    start = diskStart + offset;
    return true;
}

std::size_t ReaderModel::walkEnd() const {
    const std::uint64_t diskEnd = diskStart + std::uint64_t{diskSize};
    return diskEnd < file.size() ? static_cast<std::size_t>(diskEnd) : file.size();
}

std::int64_t ReaderModel::imageSize() const {
    if (!container) return static_cast<std::int64_t>(file.size());
    if (container->notRead) return 0;  // it presents nothing
    std::int64_t size = d88::kHeaderSize;
    for (const auto& sectors : container->tracks) {
        for (const readermodel::ModelSector& s : sectors) {
            size += d88::kSectorRecordSize + static_cast<std::int64_t>(s.length);
        }
    }
    return size;
}

// A presented header starts with the disk's name, padded with NULs.
std::vector<std::uint8_t> ReaderModel::imageStart(std::size_t count) const {
    if (!container) return {file.begin(), file.begin() + std::min(count, file.size())};
    if (container->notRead) return {};
    std::vector<std::uint8_t> start(container->name.begin(), container->name.end());
    // Cuts a long name as well as padding a short one: with count 4, the name "AB" gives A, B and
    // two NULs. At most kNameLength bytes come back, however large count is.
    start.resize(std::min<std::size_t>(count, d88::kNameLength), 0);
    return start;
}

// Dereferences container unchecked, so callers must first know that one is present.
const std::vector<readermodel::ModelSector>* ReaderModel::containerTrack(std::int32_t track) const {
    if (!isOpen || !selected || track < 0 || track >= d88::kMaxTracks) return nullptr;
    return &container->tracks[track];
}

std::int32_t ReaderModel::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                     std::int32_t r, std::int32_t n, unsigned char* dest,
                                     std::int32_t max) const {
    if (container) {
        const auto* sectors = containerTrack(track);
        if (max <= 0 || sectors == nullptr) return 0;
        for (const readermodel::ModelSector& s : *sectors) {
            // The first sector whose four ID values all match wins; a later duplicate is never
            // reached.
            if (s.c != c || s.h != h || s.r != r || s.n != n) continue;
            const std::size_t arrived =
                std::min<std::size_t>(s.length, static_cast<std::size_t>(max));
            // A fill of 0 or more stands for the whole sector's content; a negative one means the
            // bytes lie in decoded or in file.
            if (s.fill >= 0) {
                std::memset(dest, s.fill, arrived);
            } else if (s.decoded) {
                if (arrived > 0) std::memcpy(dest, container->decoded.data() + s.data, arrived);
            } else {
                std::memcpy(dest, &file[s.data], arrived);
            }
            return static_cast<std::int32_t>(arrived);
        }
        return 0;
    }
    std::size_t data = 0;
    const std::int32_t arrived = locateSector(track, c, h, r, n, max, data);
    if (arrived > 0) std::memcpy(dest, &file[data], static_cast<std::size_t>(arrived));
    return arrived;
}

// data moves with each record visited, so it means something only when the result is positive. A
// matching sector of length 0 also returns 0, just like one not found.
std::int32_t ReaderModel::locateSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                       std::int32_t r, std::int32_t n, std::int32_t max,
                                       std::size_t& data) const {
    std::size_t at = 0;
    if (container || max <= 0 || !trackStart(track, at)) return 0;
    const std::size_t end = walkEnd();
    for (std::uint32_t i = 0;; ++i) {
        if (at + d88::kSectorRecordSize > end) return 0;
        const std::uint8_t* record = &file[at];
        const std::uint32_t count = d88::le16(record + d88::kRecordSectorCountOffset);
        const std::uint32_t length = d88::le16(record + d88::kRecordDataLengthOffset);
        // Tested before the ID, so even a matching record is not found when its count is 0.
        if (count == 0) return 0;
        data = at + d88::kSectorRecordSize;
        if (record[d88::kRecordC] == c && record[d88::kRecordH] == h &&
            record[d88::kRecordR] == r && record[d88::kRecordN] == n) {
            // The smallest of three limits: a length of 256 with max 1024 and 100 bytes left
            // before end gives 100. The record fitted, so end - data cannot go below 0.
            const std::size_t wanted = std::min<std::size_t>(length, static_cast<std::size_t>(max));
            return static_cast<std::int32_t>(std::min(wanted, end - data));
        }
        if (i + 1 == count) return 0;
        at = data + length;
    }
}

std::int32_t ReaderModel::listSectorIds(std::int32_t track, unsigned char* dest,
                                        std::int32_t capacity) const {
    if (container) {
        const auto* sectors = containerTrack(track);
        std::int32_t written = 0;
        for (std::size_t i = 0;
             sectors != nullptr && i < sectors->size() && capacity - written >= 4;
             ++i, written += 4) {
            const readermodel::ModelSector& s = (*sectors)[i];
            const unsigned char id[4] = {s.c, s.h, s.r, s.n};
            std::memcpy(dest + written, id, 4);
        }
        return written;
    }
    std::size_t at = 0;
    if (!trackStart(track, at)) return 0;
    const std::size_t end = walkEnd();
    std::int32_t written = 0;
    // Only whole IDs are written: a capacity of 10 takes two of them, 8 bytes.
    for (std::uint32_t i = 0; capacity - written >= 4; ++i) {
        if (at + d88::kSectorRecordSize > end) break;
        const std::uint8_t* record = &file[at];
        std::memcpy(dest + written, record, 4);
        written += 4;
        const std::uint32_t count = d88::le16(record + d88::kRecordSectorCountOffset);
        if (count != 0 && i + 1 == count) break;
        at += d88::kSectorRecordSize + d88::le16(record + d88::kRecordDataLengthOffset);
    }
    return written;
}

// Reads sector after sector until total is reached or one comes up short. With n = 1 and total 600
// the chunks are 256, 256 and 88.
std::int32_t ReaderModel::readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                      std::int32_t r, std::int32_t n, unsigned char* dest,
                                      std::int32_t total, std::int32_t* written) const {
    if (written != nullptr) *written = 0;
    // No sector length for a negative size code, nor one that 32 bits can't hold.
    if (n < 0 || n > d88::kMaxSizeCode) return 0;
    std::int32_t chunk = 128 << n;
    std::int32_t sum = 0;
    while (sum < total) {
        // Only the last chunk can shrink, and it brings sum to total, so the full size is never
        // needed again.
        chunk = std::min(chunk, total - sum);
        const std::int32_t got = readSector(track, c, h, r, n, dest + sum, chunk);
        if (written != nullptr) *written = sum + got;
        // The short sector's bytes stay in dest but are left out of the result: 256 bytes, then
        // 100, return 256 with written at 356.
        if (got < chunk) break;
        sum += chunk;
        // The next sector number on this track or, after the last, the
        // first on the next track: the other side, or side 0 of the next
        // cylinder.
        if (r == lastSector) {
            ++track;
            if (h == 0) {
                h = 1;
            } else {
                h = 0;
                ++c;
            }
            r = firstSector;
        } else {
            ++r;
        }
    }
    return sum;
}
