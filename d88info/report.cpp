#include "report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "checksums.h"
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

// One record as it is listed: C/H/R/N, then what is unusual about it, a
// field in brackets each.
struct RecordItems {
    int count;
    std::array<std::string, 8>
        items;  // the ID, a repeat, the track C H say, three flags, the copies
};

RecordItems recordItems(const d88::SectorView& s, int track, bool repeated) {
    RecordItems listed = {};
    char text[64];
    (void)std::snprintf(text, sizeof text, "%d/%d/%d/%d", s.c, s.h, s.r, s.n);
    listed.items[listed.count++] = text;
    if (repeated) listed.items[listed.count++] = "[repeat]";
    const int owner = trackOfId(s);
    if (owner != track) {
        (void)std::snprintf(text, sizeof text, "[C H say track %d]", owner);
        listed.items[listed.count++] = text;
    }
    const RecordFlags flags = recordFlags(s);
    for (int f = 0; f < flags.count; ++f) {
        listed.items[listed.count++] = std::string("[") + flags.text[f] + "]";
    }
    return listed;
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

// A track's listing, its items run on within 80 columns: a line that
// would grow longer goes on below, indented under the first record, and a
// record's fields that would go on below go under the record.
class ListingLine {
public:
    explicit ListingLine(std::FILE* out) : out_(out) {}
    void start(int track) {
        char head[32];
        (void)std::snprintf(head, sizeof head, "  track %3d:", track);
        line_ = head;
    }
    // An item on its own, after a space.
    void add(const std::string& item) {
        breakFor(1 + item.size(), kIndent);
        line_ += ' ';
        line_ += item;
    }
    // A record and its fields: on this line where they fit, else on the
    // next, and where they fit on no line, the fields go on below it.
    void addRecord(const RecordItems& record) {
        std::size_t length = 1;
        for (int i = 0; i < record.count; ++i) length += record.items[i].size();
        if (!fresh_ && line_.size() + length > kWidth && kIndent + length <= kWidth) {
            (void)std::fprintf(out_, "%s\n", line_.c_str());
            line_.assign(kIndent, ' ');
        }
        for (int i = 0; i < record.count; ++i) {
            if (i == 0) {
                add(record.items[i]);
            } else {
                attach(record.items[i]);
            }
        }
    }
    // A field of the record before it, written against it.
    void attach(const std::string& field) {
        breakFor(field.size(), kIndent + kFieldIndent);
        line_ += field;
    }
    void end() { (void)std::fprintf(out_, "%s\n", line_.c_str()); }

private:
    static constexpr std::size_t kIndent = 12;  // "  track 150:"
    static constexpr std::size_t kFieldIndent = 3;
    static constexpr std::size_t kWidth = 80;

    // Ends the line where what follows would not fit on it; the first
    // item of a line goes on it, however long.
    void breakFor(std::size_t length, std::size_t indent) {
        const bool first = fresh_;
        fresh_ = false;
        if (first || line_.size() + length <= kWidth) return;
        (void)std::fprintf(out_, "%s\n", line_.c_str());
        line_.assign(indent, ' ');
    }

    std::FILE* out_;
    std::string line_;
    bool fresh_ = true;
};

// Prints a track's records; a record listed exactly like the one before it
// is counted, not printed again, so that a track of a thousand copies of
// one record stays a short line.
void printTrackListing(std::FILE* out, int track, const d88::SectorView* records, int count) {
    static bool repeated[kMaxListed];
    findRepeats(records, count, repeated);
    ListingLine line(out);
    line.start(track);
    WalkPlace place = WalkPlace::kReached;
    RecordItems items = {};
    int copies = 0;
    const auto flush = [&] {
        if (copies > 1) items.items[items.count++] = "(x" + std::to_string(copies) + ")";
        if (items.count > 0) line.addRecord(items);
        items.count = 0;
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
            line.add(std::string("| ") + walkLabel(place) + ":");
        }
        items = recordItems(records[i], track, repeated[i]);
        copies = 1;
    }
    flush();
    if (count == kMaxListed) {
        line.add("| the listing stops at " + std::to_string(kMaxListed) + " records");
    }
    line.end();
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

// The text map draws a cylinder a line, its two tracks side by side, when
// no track has more than kSideWidth cells: "    C 75  " and the cells of
// H 0 and of H 1. Else it draws a track a line, "    track 150 C 75 H 0  "
// and its cells, as many as keep it within 80 columns, a longer track going
// on below, as far indented. Either way a run of two tracks or more that
// nothing reads, or that the disk lacks, is one line.
constexpr int kSideWidth = 32;
constexpr int kMapIndent = 24;
constexpr int kMapCellsPerLine = 80 - kMapIndent;
const char kAbsent[] = "(absent)";
constexpr int kAbsentWidth = sizeof kAbsent - 1;

// What a row shows when it is not drawn cell by cell.
enum class RowFold { kNone, kReadByNoCut, kAbsent };

struct MapRow {
    int count;
    bool present;
    int c;
    int h;
};

RowFold foldOf(const MapRow& row, const MapCell* cells) {
    if (!row.present) return row.count == 0 ? RowFold::kAbsent : RowFold::kNone;
    for (int i = 0; i < row.count; ++i) {
        if (cells[i].kind != CellKind::kNoCut) return RowFold::kNone;
    }
    return RowFold::kReadByNoCut;
}

// The row laid out last: a row is laid out again each time it is looked
// at, so that one track's cells are all the room it takes.
MapCell mapCells[kMaxMapCells];

MapRow rowOf(int track, RowFold& fold) {
    MapRow row = {};
    row.count = mapRow(track, mapCells, row.present, row.c, row.h);
    fold = foldOf(row, mapCells);
    return row;
}

void printFold(std::FILE* out, int first, int last, RowFold fold) {
    const char* what = fold == RowFold::kAbsent ? "absent" : "read by no cut";
    if (first == last) {
        (void)std::fprintf(out, "    track %d: %s\n", first, what);
    } else {
        (void)std::fprintf(out, "    tracks %d to %d: %s\n", first, last, what);
    }
}

void printCells(std::FILE* out, const MapRow& row, int width) {
    if (!row.present && row.count == 0) {
        (void)std::fprintf(out, "%-*s", width, kAbsent);
        return;
    }
    for (int i = 0; i < row.count; ++i) (void)std::fputc(mapCells[i].mark, out);
    if (width > row.count) (void)std::fprintf(out, "%*s", width - row.count, "");
}

// A line for each cylinder; a run of cylinders whose tracks all fold alike
// is one line.
void printCylinders(std::FILE* out, int tracks, int width) {
    const int cylinders = (tracks + 1) / 2;
    int runStart = -1;
    RowFold runFold = RowFold::kNone;
    for (int cyl = 0; cyl <= cylinders; ++cyl) {
        RowFold fold = RowFold::kNone;
        RowFold other = RowFold::kNone;
        if (cyl < cylinders) {
            (void)rowOf(2 * cyl, fold);
            if (2 * cyl + 1 < tracks) {
                (void)rowOf(2 * cyl + 1, other);
            } else {
                other = fold;
            }
            if (other != fold) fold = RowFold::kNone;
        }
        if (runStart >= 0 && (fold != runFold || cyl == cylinders)) {
            printFold(out, 2 * runStart, std::min(2 * cyl, tracks) - 1, runFold);
            runStart = -1;
        }
        if (cyl == cylinders) break;
        if (fold != RowFold::kNone) {
            if (runStart < 0) runStart = cyl;
            runFold = fold;
            continue;
        }
        (void)std::fprintf(out, "    C %2d  ", cyl);
        RowFold ignored = RowFold::kNone;
        const MapRow side0 = rowOf(2 * cyl, ignored);
        printCells(out, side0, 2 * cyl + 1 < tracks ? width : 0);
        if (2 * cyl + 1 < tracks) {
            (void)std::fprintf(out, "  ");
            const MapRow side1 = rowOf(2 * cyl + 1, ignored);
            printCells(out, side1, 0);
        }
        (void)std::fprintf(out, "\n");
    }
}

void printTrackRow(std::FILE* out, int track, const MapRow& row) {
    (void)std::fprintf(out, "    track %3d C %2d H %d  ", track, row.c, row.h);
    if (!row.present && row.count == 0) (void)std::fputs(kAbsent, out);
    for (int i = 0; i < row.count; ++i) {
        if (i > 0 && i % kMapCellsPerLine == 0) (void)std::fprintf(out, "\n%*s", kMapIndent, "");
        (void)std::fputc(mapCells[i].mark, out);
    }
    (void)std::fprintf(out, "\n");
}

// A line for each track, a longer one going on below.
void printTracksByLine(std::FILE* out, int tracks) {
    int runStart = -1;
    RowFold runFold = RowFold::kNone;
    const auto endRun = [&](int end) {
        if (runStart < 0) return;
        if (end - runStart >= 2) {
            printFold(out, runStart, end - 1, runFold);
        } else {
            RowFold ignored = RowFold::kNone;
            printTrackRow(out, runStart, rowOf(runStart, ignored));
        }
        runStart = -1;
    };
    for (int t = 0; t < tracks; ++t) {
        RowFold fold = RowFold::kNone;
        const MapRow row = rowOf(t, fold);
        if (runStart >= 0 && fold != runFold) endRun(t);
        if (fold != RowFold::kNone) {
            if (runStart < 0) runStart = t;
            runFold = fold;
            continue;
        }
        printTrackRow(out, t, row);
    }
    endRun(tracks);
}

// The legend, made from the cut table and the kinds of cell, its items
// run on within 80 columns.
void printLegend(std::FILE* out, const DiskFacts& disk, bool fluxDump) {
    std::string items[kMaxCuts + kCellKinds + 1];
    int count = 0;
    for (int k = 0; k < disk.cutCount; ++k) {
        items[count++] = std::string(1, cutMark(k)) + " " + disk.cuts[k].cut.name;
    }
    for (int i = 0; i < kCellKinds; ++i) {
        const CellKind kind = cellKindAt(i);
        if (kind == CellKind::kCut) continue;
        if (kind == CellKind::kSuspect && disk.suspectTrack < 0) continue;
        items[count++] = std::string(1, kindMark(kind)) + " " + kindWords(kind);
    }
    if (fluxDump) {
        items[count++] = std::string(1, kMarkRecovered) + " read good only on a later revolution";
    }
    std::string line = "  legend:";
    for (int i = 0; i < count; ++i) {
        const std::string item = " " + items[i] + (i + 1 < count ? "," : "");
        if (line.size() + item.size() > 80) {
            (void)std::fprintf(out, "%s\n", line.c_str());
            line = "   ";
        }
        line += item;
    }
    (void)std::fprintf(out, "%s\n", line.c_str());
}

void printMap(std::FILE* out, const DiskFacts& disk, bool fluxDump) {
    const int tracks = mapDisk(disk);
    if (tracks == 0) return;
    int widest = 0;
    for (int t = 0; t < tracks; ++t) {
        RowFold ignored = RowFold::kNone;
        widest = std::max(widest, rowOf(t, ignored).count);
    }
    if (widest <= kSideWidth) {
        (void)std::fprintf(out,
                           "  map: a line for each cylinder, H 0 then H 1, a column for each\n"
                           "    sector in the order of its R; track 2 x C + H (track 150 = C 75 "
                           "H 0)\n");
        printCylinders(out, tracks, std::max(widest, kAbsentWidth));
    } else {
        (void)std::fprintf(out, "  map: a column for each sector, in the order of its R\n");
        if (widest > kMapCellsPerLine) {
            (void)std::fprintf(out,
                               "    (a track of more than %d sectors goes on below its line)\n",
                               kMapCellsPerLine);
        }
        printTracksByLine(out, tracks);
    }
    printLegend(out, disk, fluxDump);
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
                           cutText(disk.cuts[k].reading, cutIsSuspect(disk, k)).c_str());
    }
}

// ------------------------------------------------------------ disks

// One disk in full; for a file that is no D88 image only what the cutter
// makes of it, its signature and cuts, since its tracks are not tracks.
void printDisk(std::FILE* out, const DiskFacts& disk, bool isD88, bool fluxDump,
               const ReportOptions& options) {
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
    if (isD88 && options.map) printMap(out, disk, fluxDump);
    if (isD88 && options.listIds && listDisk(disk.index)) printSectorIds(out, disk.view);
}

void printDisks(std::FILE* out, const ImageFacts& image, const ReportOptions& options) {
    const bool isD88 = image.judgement.verdict == ImageVerdict::kD88;
    for (int d = 0; d < image.inspected; ++d) {
        // A read that failed while a disk was listed ends the report there.
        if (image.readError == 0 && readError() != 0) return;
        printDisk(out, image.disk[d], isD88, isFluxDump(image.container), options);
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

// How well a flux dump read: the sectors of each track good on the first
// revolution, on a later one, on none.
void printDumpQuality(std::FILE* out, const d88::ContainerInfo& info) {
    (void)std::fprintf(out, "dump: %s\n", fluxSummaryText(info).c_str());
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        const d88::TrackQuality& q = info.quality[t];
        if (!q.stored) continue;
        (void)std::fprintf(out, "  track %3d: %s\n", t, trackQualityText(q).c_str());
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
    if (info.refusal != nullptr) return;  // told as why the file is not read
    if (std::strcmp(info.format->key, "TD0") == 0) {
        (void)std::fprintf(out, "checks: %s\n", checksText(info).c_str());
    }
    for (int k = 0; k < d88::kStoredCountKinds; ++k) {
        const auto count = static_cast<d88::StoredCount>(k);
        if ((info.format->toldCounts & d88::countBit(count)) == 0) continue;
        (void)std::fprintf(out, "%s\n", storedCountText(count, info.count(count)).c_str());
    }
    const int notes = std::min<int>(info.damageCount, d88::kMaxDamageNotes);
    for (int i = 0; i < notes; ++i) {
        (void)std::fprintf(out, "damage: %s\n", damageText(info.damage[i], info).c_str());
    }
    if (info.damageCount > notes) {
        (void)std::fprintf(out, "damage: %d more\n", static_cast<int>(info.damageCount - notes));
    }
    if (isFluxDump(info)) printDumpQuality(out, info);
}

// ------------------------------------------------------------ checksums

void printSums(std::FILE* out, const std::string& what, const Checksums& sums, const char* none) {
    if (sums.available) {
        (void)std::fprintf(out, "  %-14s CRC32 %s  SHA-1 %s\n", what.c_str(),
                           crc32Text(sums).c_str(), sha1Text(sums).c_str());
    } else {
        (void)std::fprintf(out, "  %-14s %s\n", what.c_str(), none);
    }
}

// The checksums of the file, of each disk's bytes in a D88 file, and of
// each file the cutter writes, as it writes it, after the disks: catalogues
// of images and files give them.
void printChecksums(std::FILE* out, const ImageFacts& image) {
    if (!checksumsBuilt()) {
        (void)std::fprintf(
            out, "\nchecksums: none, this d88info was built without zlib and libcrypto\n");
        return;
    }
    (void)std::fprintf(out, "\nchecksums:\n");
    printSums(out, "image", image.sums, "(the file can't be read again to sum it)");
    for (int d = 0; d < image.inspected; ++d) {
        const DiskFacts& disk = image.disk[d];
        const std::string name = "disk " + std::to_string(d);
        if (!disk.ofContainer) printSums(out, name, disk.sums, "(its bytes can't be read again)");
        for (int k = 0; k < disk.cutCount; ++k) {
            printSums(out, name + " " + disk.cuts[k].cut.name, disk.fileSums[k], "no file");
        }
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
    if (readError() == 0) printChecksums(out, image);
    error = readError();
    const Outcome outcome = outcomeOf(image);
    closeImage();
    return outcome;
}

}  // namespace d88info
