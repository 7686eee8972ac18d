#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "d88_format.h"
#include "disk_view.h"
#include "judgements.h"
#include "words.h"

namespace d88info {

namespace {

// ------------------------------------------------------------ a disk's header

void printHeader(std::FILE* out, const DiskFacts& disk) {
    (void)std::fprintf(out, "  name: \"%s\"\n",
                       shownBytes(disk.name, std::strlen(disk.name)).c_str());
    (void)std::fprintf(out, "  media: 0x%02X (%s)\n", disk.view.media, mediaName(disk.view.media));
    (void)std::fprintf(out, "  write-protect: 0x%02X (%s)\n", disk.view.writeProtect,
                       writeProtectName(disk.view.writeProtect));
    if (disk.view.trackEntries == d88::kShortHeaderTracks) {
        (void)std::fprintf(out, "  header: %d bytes (%d track entries)\n", d88::kShortHeaderSize,
                           d88::kShortHeaderTracks);
    }
}

void printTracks(std::FILE* out, const DiskFacts& disk) {
    (void)std::fprintf(out, "  tracks: %d present (%d in the track table", disk.present,
                       disk.table.entries);
    if (disk.table.pastSize > 0) {
        (void)std::fprintf(out, ", %d of them past the disk's size", disk.table.pastSize);
    }
    (void)std::fprintf(out, ")\n  geometry: %s\n", geometryText(disk.geometry).c_str());
    const std::string known = knownGeometryText(disk.known);
    if (!known.empty()) (void)std::fprintf(out, "  known as: %s\n", known.c_str());
    const std::string note = mediaNoteText(disk);
    if (!note.empty()) (void)std::fprintf(out, "  note: %s\n", note.c_str());
}

// ------------------------------------------------------------ the sector listing

// One record as it is listed: C/H/R/N, then what is unusual about it.
void printRecord(std::FILE* out, const d88::SectorView& s, int track, bool repeated) {
    (void)std::fprintf(out, " %d/%d/%d/%d", s.c, s.h, s.r, s.n);
    if (repeated) (void)std::fprintf(out, "[repeat]");
    const int owner = trackOfId(s);
    if (owner != track) (void)std::fprintf(out, "[C H say track %d]", owner);
    const RecordFlags flags = recordFlags(s);
    for (int f = 0; f < flags.count; ++f) (void)std::fprintf(out, "[%s]", flags.text[f]);
}

// The listing says where a record stands in the walk once, where it
// changes, since a walk never reaches a record after one it stopped at, nor
// one past the disk's end.
const char* walkLabel(WalkPlace place) {
    switch (place) {
        case WalkPlace::kPastDiskEnd:
            return "past the disk's end";
        case WalkPlace::kNotReached:
            return "not reached";
        case WalkPlace::kReached:
            break;
    }
    return "";
}

// Prints a track's records; a record listed exactly like the one before it
// is counted, not printed again, so that a track of a thousand copies of
// one record stays a short line.
void printTrackListing(std::FILE* out, int track, const d88::SectorView* records, int count) {
    static bool repeated[kMaxListed];
    findRepeats(records, count, repeated);
    (void)std::fprintf(out, "  track %3d:", track);
    WalkPlace place = WalkPlace::kReached;
    int copies = 0;
    const auto flush = [&] {
        if (copies > 1) (void)std::fprintf(out, "(x%d)", copies);
        copies = 0;
    };
    for (int i = 0; i < count; ++i) {
        if (i > 0 && listedAlike(records[i], repeated[i], records[i - 1], repeated[i - 1])) {
            ++copies;
            continue;
        }
        flush();
        const WalkPlace now = walkPlace(records[i]);
        if (now != place) {
            place = now;
            (void)std::fprintf(out, " | %s:", walkLabel(place));
        }
        printRecord(out, records[i], track, repeated[i]);
        copies = 1;
    }
    flush();
    if (count == kMaxListed) {
        (void)std::fprintf(out, " | the listing stops at %d records", kMaxListed);
    }
    (void)std::fprintf(out, "\n");
}

// Says which later tracks start where track does, and so were listed with
// it: "tracks 5 to 9, 12: start where track 4 does".
void printSharedStart(std::FILE* out, const d88::DiskView& disk, int track) {
    int sharing = 0;
    for (int t = track + 1; t < disk.trackEntries; ++t) {
        if (firstTrackAtStart(disk, t) == track) ++sharing;
    }
    if (sharing == 0) return;
    (void)std::fprintf(out, "  track%s", sharing == 1 ? "" : "s");
    const char* separator = " ";
    for (int t = track + 1; t < disk.trackEntries; ++t) {
        if (firstTrackAtStart(disk, t) != track) continue;
        int last = t;
        while (last + 1 < disk.trackEntries && firstTrackAtStart(disk, last + 1) == track) ++last;
        (void)std::fprintf(out, "%s%d", separator, t);
        if (last > t) (void)std::fprintf(out, " to %d", last);
        separator = ", ";
        t = last;
    }
    (void)std::fprintf(out, ": start%s where track %d does\n", sharing == 1 ? "s" : "", track);
}

void printSectorIds(std::FILE* out, const d88::DiskView& disk) {
    static d88::SectorView records[kMaxListed];
    for (int t = 0; t < disk.trackEntries; ++t) {
        if (firstTrackAtStart(disk, t) != t) continue;
        const int count = listTrack(t, true, records);
        if (count == 0) continue;
        printTrackListing(out, t, records, count);
        printSharedStart(out, disk, t);
    }
}

// ------------------------------------------------------------ the map

// A row is "    track 150 C 75 H 0  " and then its cells, as many as keep
// it within 80 columns; a longer track goes on below, as far indented.
constexpr int kMapIndent = 24;
constexpr int kMapCellsPerLine = 80 - kMapIndent;

void printMapRow(std::FILE* out, int track, int c, int h, const MapCell* cells, int count) {
    (void)std::fprintf(out, "    track %3d C %2d H %d  ", track, c, h);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % kMapCellsPerLine == 0) (void)std::fprintf(out, "\n%*s", kMapIndent, "");
        (void)std::fputc(cells[i].mark, out);
    }
    (void)std::fprintf(out, "\n");
}

void printMap(std::FILE* out, const DiskFacts& disk) {
    static MapCell cells[kMaxMapCells];
    if (!mapDisk(disk)) return;
    bool wraps = false;
    int c = 0;
    int h = 0;
    for (int t = 0; t < disk.view.trackEntries; ++t) {
        wraps = wraps || mapRow(t, cells, c, h) > kMapCellsPerLine;
    }
    (void)std::fprintf(out, "  map: a column for each sector, in the order of its R\n");
    if (wraps) {
        (void)std::fprintf(out, "    (a track of more than %d sectors goes on below its line)\n",
                           kMapCellsPerLine);
    }
    for (int t = 0; t < disk.view.trackEntries; ++t) {
        const int count = mapRow(t, cells, c, h);
        if (count > 0) printMapRow(out, t, c, h, cells, count);
    }
    (void)std::fprintf(out,
                       "  legend: P PROG, D DATA, 0-9 MUS00 to MUS09, a MUS10, b MUS11,\n"
                       "    I identification sector, . read by no cut, ! missing, ~ short,\n"
                       "    * flagged (FM, deleted data or a status), ? not reached\n");
}

// ------------------------------------------------------------ signature and cuts

void printSignature(std::FILE* out, const DiskFacts& disk) {
    if (disk.letter < 0) {
        (void)std::fprintf(out, "  signature: none\n  identification sector: %s\n",
                           idSectorText(disk).c_str());
        return;
    }
    (void)std::fprintf(out, "  signature: yes, disk %s\n", shownLetter(disk.letter).c_str());
    if (disk.letter != 'A') {
        (void)std::fprintf(out, "  cuts: none, only disk A is cut\n");
        return;
    }
    (void)std::fprintf(out, "  cuts:\n");
    for (int k = 0; k < disk.cutCount; ++k) {
        (void)std::fprintf(out, "    %-6s %s\n", disk.cuts[k].cut.name,
                           cutText(disk.cuts[k].reading, disk.fromMismatchedTable).c_str());
    }
}

// ------------------------------------------------------------ disks

// One disk in full; for a file that is no D88 image only what the cutter
// makes of it, its signature and cuts, since its tracks are not tracks.
void printDisk(std::FILE* out, const DiskFacts& disk, bool isD88, const ReportOptions& options) {
    (void)std::fprintf(out, "\ndisk %d\n  offset: %lld\n", static_cast<int>(disk.index),
                       static_cast<long long>(disk.view.offset));
    (void)std::fprintf(out, "  size: %lu (%s)\n", static_cast<unsigned long>(disk.view.sizeField),
                       sizeText(disk.size, disk.ofContainer).c_str());
    if (!disk.selected) {
        (void)std::fprintf(out, "  (its header can't be read)\n");
        return;
    }
    if (isD88) {
        printHeader(out, disk);
        printTracks(out, disk);
    }
    printSignature(out, disk);
    if (isD88 && options.map) printMap(out, disk);
    if (isD88 && options.listIds && listDisk(disk.index)) printSectorIds(out, disk.view);
}

void printDisks(std::FILE* out, const ImageFacts& image, const ReportOptions& options) {
    const bool isD88 = image.judgement.verdict == ImageVerdict::kD88;
    for (int d = 0; d < image.inspected; ++d) {
        // A read that failed while a disk was listed ends the report there.
        if (image.readError == 0 && readError() != 0) return;
        printDisk(out, image.disk[d], isD88, options);
    }
    switch (image.end) {
        case DiskListEnd::kHeaderUnreadable:
            (void)std::fprintf(out, "\ndisk %d\n  (its header can't be read)\n", image.inspected);
            break;
        case DiskListEnd::kFoundAgain:
        case DiskListEnd::kMoreDisks:
            (void)std::fprintf(out, "\n%s\n", listEndText(image).c_str());
            break;
        case DiskListEnd::kNone:
        case DiskListEnd::kReadError:
            break;
    }
}

// What the file is: its container, its size, and what the container
// stores beyond the sectors. A file of no kind the reader knows is named
// by the verdict below instead.
void printContainer(std::FILE* out, const ImageFacts& image) {
    const d88::ContainerInfo& info = image.container;
    const bool named = !isOwnImage(info) || image.judgement.verdict == ImageVerdict::kD88;
    if (named) (void)std::fprintf(out, "format: %s\n", formatText(info).c_str());
    (void)std::fprintf(out, "size: %lld bytes", static_cast<long long>(info.fileSize));
    if (info.imageSize != info.fileSize && !isNotRead(info)) {
        (void)std::fprintf(out, " (read as a D88 image of %lld bytes)",
                           static_cast<long long>(info.imageSize));
    }
    (void)std::fprintf(out, "\n");
    if (info.commentLength > 0) {
        (void)std::fprintf(out, "%s: \"%s\"\n", commentLabel(info), commentText(info).c_str());
    }
    for (int k = 0; k < d88::kStoredCountKinds; ++k) {
        const auto count = static_cast<d88::StoredCount>(k);
        if ((info.format->toldCounts & d88::countBit(count)) == 0) continue;
        (void)std::fprintf(out, "%s\n", storedCountText(count, info.count(count)).c_str());
    }
    const int notes = std::min<int>(info.damageCount, d88::kMaxDamageNotes);
    for (int i = 0; i < notes; ++i) {
        (void)std::fprintf(out, "damage: %s\n", damageText(info.damage[i]).c_str());
    }
    if (info.damageCount > notes) {
        (void)std::fprintf(out, "damage: %d more\n", static_cast<int>(info.damageCount - notes));
    }
}

// What the image is, and what it adds up to, before its disks.
void printImage(std::FILE* out, const ImageFacts& image) {
    if (image.judgement.verdict == ImageVerdict::kNotRead) {
        (void)std::fprintf(out, "not a D88 image: %s\n", notReadText(image.container).c_str());
    } else if (image.judgement.verdict != ImageVerdict::kD88) {
        (void)std::fprintf(out, "not a D88 image: %s\n", notDiskImageText(image.judgement).c_str());
        if (image.judgement.verdict != ImageVerdict::kEmpty) {
            (void)std::fprintf(out, "hint: %s\n", hintText(image.head).c_str());
        }
    }
    if (hasOddFirstDisk(image)) {
        (void)std::fprintf(out, "note: %s\n", oddFirstDiskText(image).c_str());
    }
    if (isCutOff(image)) (void)std::fprintf(out, "cut off: %s\n", cutOffText(image).c_str());
    (void)std::fprintf(out, "disks: %d\n", static_cast<int>(image.disks));
    if (image.readError == 0) {
        (void)std::fprintf(out, "summary: %s\n", summaryText(image, filesOf(image)).c_str());
    }
}

}  // namespace

Outcome outcomeOf(const ImageFacts& facts) {
    if (readError() != 0) return Outcome::kNotRead;
    return facts.judgement.verdict == ImageVerdict::kD88 ? Outcome::kShown : Outcome::kNoDiskImage;
}

Outcome reportImage(const cutter::PathChar* path, const ReportOptions& options, bool separated,
                    int& error, std::FILE* out) {
    const ImageFacts* facts = inspectImage(path);
    if (facts == nullptr) {
        error = errno;
        return Outcome::kNotOpened;
    }
    const ImageFacts& image = *facts;
    if (separated) (void)std::fprintf(out, "\n");
    (void)std::fprintf(out, "image: %s\n", cutter::printablePath(path));
    printContainer(out, image);
    printImage(out, image);
    printDisks(out, image, options);
    error = readError();
    const Outcome outcome = outcomeOf(image);
    closeImage();
    return outcome;
}

}  // namespace d88info
