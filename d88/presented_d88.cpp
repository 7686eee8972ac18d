// The D88 serialiser: the bytes of the D88 image that a container's
// layout presents, computed on demand for any position, from the layout's
// tables and the sectors its format lists for one track at a time.
#include <cstring>

#include "container.h"

namespace d88 {

namespace {

void put32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void putHeader(const Layout& layout, unsigned char* header) {
    std::memset(header, 0, kHeaderSize);
    std::memcpy(header + kNameOffset, layout.name, kNameLength);
    header[kWriteProtectOffset] = layout.writeProtect;
    header[kMediaTypeOffset] = layout.media;
    put32(header + kDiskSizeOffset, static_cast<std::uint32_t>(layout.info.imageSize));
    for (int t = 0; t < kMaxTracks; ++t) {
        put32(header + kTrackTableOffset + 4 * static_cast<std::size_t>(t), layout.tracks[t].start);
    }
}

void putRecord(const PresentedSector& s, int count, unsigned char* record) {
    std::memset(record, 0, kSectorRecordSize);
    std::memcpy(record, s.id, 4);
    record[kRecordSectorCountOffset] = static_cast<unsigned char>(count);
    record[kRecordSectorCountOffset + 1] = static_cast<unsigned char>(count >> 8);
    record[kRecordDensityOffset] = s.density;
    record[kRecordDeletedOffset] = s.deleted;
    record[kRecordStatusOffset] = s.status;
    record[kRecordDataLengthOffset] = static_cast<unsigned char>(s.length);
    record[kRecordDataLengthOffset + 1] = static_cast<unsigned char>(s.length >> 8);
}

// The track whose bytes hold position, which lies past the header and
// before the image's end; and where those bytes end.
int trackAt(const Layout& layout, std::int64_t position, std::int64_t& end) {
    int found = -1;
    end = layout.info.imageSize;
    for (int t = 0; t < kMaxTracks; ++t) {
        if (layout.tracks[t].start == 0) continue;
        if (layout.tracks[t].start > position) {
            end = layout.tracks[t].start;
            break;
        }
        found = t;
    }
    return found;
}

// The data of sectors that lie one after another in the stored bytes,
// read in one piece into where the first of them goes; each is then moved
// to its place, the last first, leaving room for the records between.
struct DataRun {
    struct Piece {
        std::uint32_t at;  // where it goes in dest
        std::uint32_t size;
    };
    std::int64_t from = 0;  // the stored position of the first piece
    std::size_t length = 0;
    int pieces = 0;
    Piece piece[kMaxTrackRecords] = {};

    bool follows(std::int64_t position) const {
        return pieces > 0 && position == from + static_cast<std::int64_t>(length);
    }
    void add(std::int64_t position, std::size_t at, std::size_t size) {
        if (pieces == 0) from = position;
        piece[pieces++] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)};
        length += size;
    }
    // Reads the pieces and starts a new run; false when they did not all
    // arrive.
    bool read(const StoredBytes& stored, unsigned char* dest, int& error) {
        const std::size_t got = stored.read(from, dest + piece[0].at, length, error);
        if (got < length) return false;
        for (int i = pieces; i-- > 1;) {
            length -= piece[i].size;
            std::memmove(dest + piece[i].at, dest + piece[0].at + length, piece[i].size);
        }
        pieces = 0;
        length = 0;
        return true;
    }
};

// Writes each record of the track, and zeros past its last sector's data
// (in a track that the file no longer holds whole), into the part of the
// track from offset to end that dest holds.
void putRecords(const TrackSectors& list, std::int64_t offset, std::int64_t end,
                unsigned char* dest) {
    std::int64_t at = 0;
    for (int i = 0; i < list.count && at < end; ++i) {
        unsigned char record[kSectorRecordSize];
        putRecord(list.sectors[i], list.count, record);
        for (int k = 0; k < kSectorRecordSize; ++k, ++at) {
            if (at >= offset && at < end) dest[at - offset] = record[k];
        }
        at += list.sectors[i].length;
    }
    if (at < end) {
        const std::int64_t first = at > offset ? at : offset;
        std::memset(dest + (first - offset), 0, static_cast<std::size_t>(end - first));
    }
}

// The bytes of a decoded sector from position on; zeros for any that a
// listing placed past the decoded data, which no listing should.
void copyDecoded(const TrackSectors& list, std::int64_t position, unsigned char* dest,
                 std::size_t length) {
    std::size_t held = 0;
    if (position >= 0 && position < kDecodedTrackBytes) {
        held = static_cast<std::size_t>(kDecodedTrackBytes - position);
        if (held > length) held = length;
        std::memcpy(dest, list.decoded + position, held);
    }
    std::memset(dest + held, 0, length - held);
}

// Copies the track's bytes from offset on into dest, up to size; yields how
// many stand there.
std::size_t copyTrack(const Layout& layout, const StoredBytes& stored, int track,
                      std::int64_t offset, unsigned char* dest, std::size_t size, TrackCache& cache,
                      int& error) {
    if (cache.track != track) {
        cache.track = -1;
        layout.info.format->listTrack(layout, stored, {track, layout.tracks[track].records, false},
                                      cache.list, error);
        if (error != 0) return 0;
        cache.track = track;
    }
    const TrackSectors& list = cache.list;
    const std::int64_t end = offset + static_cast<std::int64_t>(size);
    DataRun run;
    std::size_t valid = size;
    std::int64_t at = 0;  // where the sector's record starts in the track
    for (int i = 0; i < list.count && at < end && valid == size; ++i) {
        const PresentedSector& s = list.sectors[i];
        const std::int64_t from = at + kSectorRecordSize;
        at = from + s.length;
        const std::int64_t first = from > offset ? from : offset;
        const std::int64_t last = at < end ? at : end;
        if (first >= last) continue;
        const std::size_t place = static_cast<std::size_t>(first - offset);
        const std::size_t length = static_cast<std::size_t>(last - first);
        const std::int64_t position = s.data + (first - from);
        if (run.pieces > 0 && (s.source != SectorData::stored || !run.follows(position)) &&
            !run.read(stored, dest, error)) {
            valid = run.piece[0].at;
        } else if (s.source == SectorData::fill) {
            std::memset(dest + place, s.fill, length);
        } else if (s.source == SectorData::decoded) {
            copyDecoded(list, position, dest + place, length);
        } else {
            run.add(position, place, length);
        }
    }
    if (valid == size && run.pieces > 0 && !run.read(stored, dest, error)) valid = run.piece[0].at;
    putRecords(list, offset, end, dest);
    return valid;
}

}  // namespace

std::size_t readPresented(const Layout& layout, ImageFile& file, std::int64_t position,
                          unsigned char* dest, std::size_t size, TrackCache& cache, int& error) {
    error = 0;
    if (isD88File(layout)) return file.read(position, dest, size, error);
    const StoredBytes stored(file, layout.info.fileSize, layout.expansion, layout.expansionLength);
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t at = position + static_cast<std::int64_t>(done);
        if (at < 0 || at >= layout.info.imageSize) break;
        std::size_t want = size - done;
        if (at < kHeaderSize) {
            unsigned char header[kHeaderSize];
            putHeader(layout, header);
            const std::size_t n = static_cast<std::size_t>(kHeaderSize - at);
            if (want > n) want = n;
            std::memcpy(dest + done, header + at, want);
            done += want;
            continue;
        }
        std::int64_t end = 0;
        const int track = trackAt(layout, at, end);
        if (track < 0) break;
        if (static_cast<std::int64_t>(want) > end - at) want = static_cast<std::size_t>(end - at);
        const std::size_t got = copyTrack(layout, stored, track, at - layout.tracks[track].start,
                                          dest + done, want, cache, error);
        done += got;
        if (got < want) break;
    }
    return done;
}

}  // namespace d88
