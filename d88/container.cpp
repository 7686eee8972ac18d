#include "container.h"

#include "formats/format_support.h"
#include "media.h"

namespace d88 {

namespace {

FileStart readStart(ImageFile& file, std::int64_t fileSize, int& error) {
    FileStart start;
    const StoredBytes stored(file, fileSize);
    start.length = stored.read(0, start.bytes, sizeof start.bytes, error);
    start.fileSize = fileSize;
    return start;
}

// Adds what the track stores beyond its records, and its damage, to the
// file's info.
void noteTrack(ContainerInfo& info, const TrackSectors& list) {
    info.tracksWithSectors += list.count > 0 ? 1 : 0;
    for (int k = 0; k < kStoredCountKinds; ++k) info.counts[k] += list.counts[k];
    if (list.damaged) info.noteDamage(list.damage.kind, list.damage.track, list.damage.value);
}

// Counts each track's records and lays the tracks out one after another
// behind the header. A format whose data follows track after track (NFD)
// has each track's data start where the last one's ended.
bool layOut(Layout& layout, const StoredBytes& stored, TrackCache& cache, int& error) {
    const Format& format = *layout.info.format;
    TrackSectors& list = cache.list;
    cache.track = -1;
    std::int64_t presented = kHeaderSize;
    std::int64_t data = layout.info.headerSize;
    CommonTrack common;
    int highestTrack = -1;
    int firstTrack = -1;
    for (int t = 0; t < kMaxTracks; ++t) {
        ContainerTrack& track = layout.tracks[t];
        if (format.dataFollows) track.data = held32(data);
        format.listTrack(layout, stored, {t, kMaxTrackRecords, true}, list, error);
        if (error != 0) return false;
        data = saturated(data + list.span);
        track.records = static_cast<std::uint8_t>(list.count);
        track.start = list.count > 0 ? static_cast<std::uint32_t>(presented) : 0;
        std::int64_t nominal = 0;
        for (int i = 0; i < list.count; ++i) {
            presented += kSectorRecordSize + list.sectors[i].length;
            // A sector of an N no record can hold (a TD0 ID without data
            // keeps its N as stored) adds nothing to the track's size.
            const int n = list.sectors[i].id[kRecordN];
            nominal += n <= kLongestSizeCode ? std::int64_t{128} << n : 0;
        }
        if (list.count > 0) {
            common.add(nominal);
            highestTrack = t;
            if (firstTrack < 0) firstTrack = t;
        }
        noteTrack(layout.info, list);
        layout.info.quality[t] = list.quality;
    }
    // Data positions that follow from the table account for the file to
    // its end; bytes past them, or data past the end, mean the table does
    // not match the file. Any field of it can be the wrong one, so every
    // sector from the first on is suspect. A track whose data can't be
    // placed at all (kBeyond) is damage told already.
    if (format.dataFollows && highestTrack >= 0 && data < kBeyond) {
        const std::int64_t start = layout.info.headerSize;
        noteTableMismatch(layout.info, "table", data - start, stored.end() - start, highestTrack,
                          firstTrack);
    }
    layout.info.imageSize = presented;
    layout.media = mediaOfTracks(common.bytes(), highestTrack);
    return true;
}

}  // namespace

Layout recognizeContainer(ImageFile& file, std::int64_t fileSize, TrackCache& cache, int& error) {
    error = 0;
    cache.track = -1;
    const FileStart start = readStart(file, fileSize, error);
    if (error != 0) return Layout();
    const StoredBytes stored(file, fileSize);
    int count = 0;
    const Format* const* formats = formatsInOrder(count);
    for (int i = 0; i < count; ++i) {
        Layout layout = formats[i]->recognise(start, stored, error);
        if (error != 0) return Layout();
        if (!layout.recognised) continue;
        layout.info.format = formats[i];
        layout.info.fileSize = fileSize;
        switch (formats[i]->presentation) {
            case Presentation::file:
                layout.info.imageSize = fileSize;
                return layout;
            case Presentation::none:
                return layout;
            case Presentation::sectors:
                if (layout.info.refusal != nullptr) return layout;  // it presents nothing
                break;
        }
        const StoredBytes own(file, fileSize, layout.expansion, layout.expansionLength);
        if (!layOut(layout, own, cache, error)) return Layout();
        cache.track = -1;
        return layout;
    }
    return Layout();  // the table ends with a row that takes any file
}

}  // namespace d88
