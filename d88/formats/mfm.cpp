// HxC MFM files, written by HxC's tools: the bit cells of each track,
// decoded here into IBM MFM (or FM) sectors.
//
// Recognised by its signature, "HXCMFM" and a NUL at 0. Its tracks are
// read where the header agrees: 1 or more tracks (cylinders, 16 bits at
// 7), one or two sides (9), and a track list (32 bits at 15) no earlier
// than the header's end; else it has none.
// The header also says the rpm (10), the bit rate in kbps (12) and the
// drive interface (14). tracks x sides descriptors of 11 bytes follow at
// the list: the cylinder (16 bits), the side, the length and the position
// of the track's bytes (32 bits each); the first descriptor of a track
// counts. No encoding is stored: a track is read as MFM, then as FM.
//
// A track's cells are read through the file into a fixed buffer of 65,536
// bytes (524,288 cells, a 2HD revolution three times over); a longer track
// is read that far.
#include "cell_images.h"
#include "format_support.h"

namespace d88 {

namespace {

constexpr std::size_t kEntriesPerRead = 64;

Layout recognise(const FileStart& start, const StoredBytes& file, int& error) {
    Layout layout;
    if (!start.has(0, "HXCMFM\0", 7)) return layout;
    layout.recognised = true;
    MfmHeader header;
    if (!readMfmHeader(start.bytes, start.length, header)) return layout;
    layout.info.bitRate = header.bitRate;
    layout.info.rpm = header.rpm;
    layout.info.cellCylinders = header.tracks;
    layout.info.cellSides = header.sides;
    layout.info.interfaceMode = header.interfaceType;
    bool seen[kMaxTracks] = {};
    const std::int64_t entries = std::int64_t{header.tracks} * header.sides;
    unsigned char buffer[kEntriesPerRead * kMfmTrackEntrySize];
    for (std::int64_t first = 0; first < entries; first += kEntriesPerRead) {
        const std::int64_t at = header.trackList + first * std::int64_t{kMfmTrackEntrySize};
        const std::size_t got = file.read(at, buffer, sizeof buffer, error);
        if (error != 0) return Layout();
        for (std::size_t i = 0; i + kMfmTrackEntrySize <= got; i += kMfmTrackEntrySize) {
            if (first + static_cast<std::int64_t>(i / kMfmTrackEntrySize) >= entries) break;
            const MfmTrackEntry e = mfmTrackEntry(buffer + i);
            if (e.cylinder >= kMaxTracks / 2 || e.side > 1) continue;
            const int t = 2 * e.cylinder + e.side;
            if (seen[t]) continue;
            seen[t] = true;
            layout.tracks[t].data = static_cast<std::uint32_t>(e.place.position);
            layout.tracks[t].entries = static_cast<std::uint32_t>(
                e.place.length < kTrackCellBytes ? e.place.length : kTrackCellBytes);
        }
        if (got < sizeof buffer) break;
    }
    return layout;
}

void listTrack(const Layout& layout, const StoredBytes& file, const TrackRequest& request,
               TrackSectors& list, int& error) {
    list.clear();
    const ContainerTrack& t = layout.tracks[request.track];
    if (t.entries == 0) return;
    unsigned char* cells = trackCellBuffer();
    const std::size_t got = file.read(t.data, cells, t.entries, error);
    if (error != 0) return;
    listDecodedTrack(cells, static_cast<std::int64_t>(got) * 8, CellEncoding::mfm, request, list);
}

}  // namespace

extern const Format kHxcMfmFormat = cellImageFormat("HxC MFM", "track image", recognise, listTrack);

}  // namespace d88
