// HFE, the images of HxC's floppy emulators: the bit cells of each track,
// decoded here into IBM FM and MFM sectors.
//
// Recognised by its signature, "HXCPICFE" (version 1; the revision byte
// at 8 tells the later version 2, read alike) or "HXCHFEV3" (version 3).
// Its tracks are read where the header agrees with the file: 1 or more
// tracks (cylinders, byte 9), one or two sides (byte 10), and a track list
// (its 512-byte block at 18) that the file holds; else it has none. The header also says the track
// encoding (11), the bit rate in kbps (12), the rpm (14), the drive
// interface (16), and track 0's own encoding for each side where its
// alternate-encoding byte (22, 24) is 0 (that at 23, 25): the FM track 0
// of PC-98 2HD disks. The list gives each cylinder's first block and its
// length, both sides'; see cell_images.h for how a side's cells lie.
//
// A track's blocks are read through the file in one read into a fixed
// buffer of 65,536 bytes, one side's cells taken from them into another
// of 32,768 bytes (262,144 cells: all that a length of 16 bits holds) and
// decoded; a track in an encoding that is not IBM's has no records.
#include "cell_images.h"
#include "format_support.h"

namespace d88 {

namespace {

// All that a track length of 16 bits gives one side, and both.
constexpr std::int64_t kHfeSideCellBytes = 32768;
constexpr std::size_t kHfeTrackBytes = 65536;

Layout recognise(const FileStart& start, const StoredBytes& file, int& error) {
    Layout layout;
    if (!start.has(0, "HXCPICFE", 8) && !start.has(0, "HXCHFEV3", 8)) return layout;
    layout.recognised = true;
    HfeHeader header;
    if (!readHfeHeader(start.bytes, start.length, header)) return layout;
    layout.info.typeCode = static_cast<std::uint32_t>(header.version);
    layout.info.bitRate = header.bitRate;
    layout.info.rpm = header.rpm;
    layout.info.trackEncoding = header.encoding;
    layout.info.cellCylinders = header.tracks;
    layout.info.cellSides = header.sides;
    layout.info.interfaceMode = header.interfaceMode;
    if (header.track0Alternate[0]) layout.info.track0Encoding = header.track0Encoding[0];
    const std::int64_t list = std::int64_t{header.trackListBlock} * kHfeBlockSize;
    const std::int64_t listSize = static_cast<std::int64_t>(kHfeTrackEntrySize) * header.tracks;
    if (list + listSize > start.fileSize) return layout;
    unsigned char entries[256 * kHfeTrackEntrySize];
    const std::size_t got = file.read(list, entries, static_cast<std::size_t>(listSize), error);
    if (error != 0) return Layout();
    for (int c = 0; c < header.tracks && c < kMaxTracks / 2; ++c) {
        if ((c + 1) * kHfeTrackEntrySize > got) break;
        const CellTrackPlace place = hfeTrackPlace(entries + kHfeTrackEntrySize * c);
        for (int side = 0; side < header.sides; ++side) {
            ContainerTrack& t = layout.tracks[2 * c + side];
            t.data = static_cast<std::uint32_t>(place.position);
            t.entries = static_cast<std::uint32_t>(place.length);
            t.density = hfeTrackEncoding(header, c, side);
        }
    }
    return layout;
}

void listTrack(const Layout& layout, const StoredBytes& file, const TrackRequest& request,
               TrackSectors& list, int& error) {
    list.clear();
    const ContainerTrack& t = layout.tracks[request.track];
    if (t.entries == 0) return;
    if (!isIbmHfeEncoding(t.density)) {
        listOtherEncoding(request, list);
        return;
    }
    // The track's blocks in one read: 65,536 bytes at most, all that a
    // length of 16 bits spans.
    static unsigned char blocks[kHfeTrackBytes];
    const std::int64_t count = HfeSideCells::blocksOf(t.entries);
    const std::size_t got =
        file.read(t.data, blocks, static_cast<std::size_t>(count * kHfeBlockSize), error);
    if (error != 0) return;
    unsigned char* cells = trackCellBuffer();
    HfeSideCells side(static_cast<int>(layout.info.typeCode), request.track % 2, t.entries, cells,
                      kHfeSideCellBytes);
    for (std::size_t at = 0; at < got && !side.full(); at += kHfeBlockSize) {
        const std::size_t left = got - at;
        side.addBlock(blocks + at, left < kHfeBlockSize ? left : kHfeBlockSize);
    }
    const bool fm = t.density == static_cast<std::uint8_t>(HfeEncoding::isoIbmFm);
    listDecodedTrack(cells, side.count(), fm ? CellEncoding::fm : CellEncoding::mfm, request, list);
}

}  // namespace

extern const Format kHfeFormat = cellImageFormat("HFE", "HxC", recognise, listTrack);

}  // namespace d88
