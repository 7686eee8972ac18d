/*
 * Turns what the disk reader and the cuts found into verdicts, names, counts and map cells,
 * without opening a file or printing. A track's records become a TrackSummary, and the summaries
 * feed both addTrack, whose Geometry mediaOfGeometry turns into a medium, and knownGeometry, which
 * looks for a regular layout. The readings made by judgeCut are gathered over disks by addDiskA
 * and spread over sectors by cutSectors, whose list mapTrack lays over a track's records. A
 * Geometry has to start from emptyGeometry and a FilesSummary from noFiles. findRepeats and
 * mapTrack work in static buffers, so their calls must not overlap.
 */
#include "judgements.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "media.h"

namespace d88info {

// The word "unknown" is also a signal: isKnownMedia compares against it, so a medium given a name
// here becomes acceptable to knownGeometry too.
const char* mediaName(int media) {
    switch (media) {
        case d88::kMedia2D:
            return "2D";
        case d88::kMedia2DD:
            return "2DD";
        case d88::kMedia2HD:
            return "2HD";
        case d88::kMedia1D:
            return "1D";
        case d88::kMedia1DD:
            return "1DD";
        default:
            return "unknown";
    }
}

const char* writeProtectName(int value) {
    switch (value) {
        case 0:
            return "off";
        case d88::kWriteProtected:
            return "on";
        default:
            return "unknown";
    }
}

// Null means the status has no name, and recordFlags then shows the byte in hex. The normal status
// has no case here either, so callers test for it first.
const char* statusName(int status) {
    switch (status) {
        case d88::kStatusDeletedData:
            return "deleted data";
        case d88::kStatusIdCrcError:
            return "ID CRC error";
        case d88::kStatusDataCrcError:
            return "data CRC error";
        case d88::kStatusNoAddressMark:
            return "no address mark";
        case d88::kStatusNoDataMark:
            return "no data mark";
        default:
            return nullptr;
    }
}

// The disk count decides before the header is looked at: with no disk, a file of 0 bytes is empty
// and a longer one is too short for a header.
ImageJudgement judgeImage(std::int32_t disks, const d88::ImageHead& head,
                          const d88::DiskView* first) {
    if (disks == 0) {
        return {head.fileSize == 0 ? ImageVerdict::kEmpty : ImageVerdict::kShorterThanHeader,
                d88::HeaderFault::kNone};
    }
    // Without a view of the first disk there is no header to check, so the image passes as D88
    // with no fault.
    if (first == nullptr) return {ImageVerdict::kD88, d88::HeaderFault::kNone};
    const d88::HeaderFault fault = d88::firstHeaderFault(*first, head.fileSize);
    return {fault == d88::HeaderFault::kNone ? ImageVerdict::kD88 : ImageVerdict::kHeaderFault,
            fault};
}

namespace {

// The reader reads no byte at 2 GiB or more into the file, and holds no
// disk size of 2 GiB or more.
constexpr std::int64_t k2GiB = d88::kTwoGiB;

// The two header forms differ in the length of their track table, so the number of entries tells
// which size applies.
std::uint32_t headerSize(const d88::DiskView& disk) {
    return disk.trackEntries == d88::kShortHeaderTracks ? d88::kShortHeaderSize : d88::kHeaderSize;
}

}  // namespace

// The second member depends on the verdict: the end of the disk for kNextDiskStarts, the number of
// bytes over or lacking for kFileGoesOn and kFileEndsShort, and 0 for the others. A last disk at
// offset 0 with a size of 348848 in a file of 349000 bytes gives kFileGoesOn and 152.
SizeJudgement judgeSize(const d88::DiskView& disk, bool last, std::int64_t fileSize) {
    // Widened to 64 bits before the addition, so that a large offset and size cannot wrap round
    // and pass the 2 GiB test.
    const std::int64_t end = static_cast<std::int64_t>(disk.offset) + disk.sizeField;
    if (disk.sizeField >= k2GiB) return {SizeVerdict::kRefused, 0};
    if (end > k2GiB) return {SizeVerdict::kEndPast2GiB, 0};
    if (disk.sizeField < headerSize(disk)) return {SizeVerdict::kBelowHeader, 0};
    // The file size says something about the last disk alone; an earlier one ends where the next
    // begins.
    if (!last) return {SizeVerdict::kNextDiskStarts, end};
    if (end == fileSize) return {SizeVerdict::kAgreesWithFile, 0};
    if (end < fileSize) return {SizeVerdict::kFileGoesOn, fileSize - end};
    return {SizeVerdict::kFileEndsShort, end - fileSize};
}

// A zero offset is an entry without a track and is left out of both counts, so pastSize is at most
// entries.
TrackTable countTrackTable(const d88::DiskView& disk) {
    TrackTable table = {0, 0};
    for (int t = 0; t < disk.trackEntries; ++t) {
        const std::uint32_t offset = disk.trackOffsets[t];
        if (offset == 0) continue;
        ++table.entries;
        if (offset > disk.sizeField) ++table.pastSize;
    }
    return table;
}

// A result below track means that an earlier entry points at the same place, so both share their
// records. Zero offsets compare equal as well, so the caller should ask about entries that are in
// use. track must be a valid index.
int firstTrackAtStart(const d88::DiskView& disk, int track) {
    for (int t = 0; t < track; ++t) {
        if (disk.trackOffsets[t] == disk.trackOffsets[track]) return t;
    }
    return track;
}

namespace {

// Folds value into a field shared by all: -2 before the first, -1 once two
// differ.
void share(int& shared, int value) {
    // The values 1, 1, 2 take the field from -2 to 1, 1 and -1. After that it stays -1, since no
    // value from a record is negative.
    if (shared == -2) {
        shared = value;
    } else if (shared != value) {
        shared = -1;
    }
}

}  // namespace

// Unreached records are counted but have no say in the size code or density. With no reached
// record both stay -2; with mixed ones they are -1.
TrackSummary summariseTrack(const d88::SectorView* records, int count) {
    TrackSummary summary = {0, 0, -2, -2};
    for (int i = 0; i < count; ++i) {
        if (!records[i].reached) {
            ++summary.unreached;
            continue;
        }
        ++summary.reached;
        share(summary.sizeCode, records[i].n);
        share(summary.density, records[i].density);
    }
    return summary;
}

// Track 0 is a real track, so "none yet" has to be -1 and not the zero the initialiser would
// leave.
Geometry emptyGeometry() {
    Geometry geometry = {};
    geometry.highestTrack = -1;
    return geometry;
}

// Call it in ascending track order: highestTrack is overwritten, not compared. A call adds at most
// one shape, so shapes needs room for as many as there are distinct pairs of sector count and size
// code. Density is not part of a shape.
void addTrack(Geometry& geometry, int track, const TrackSummary& summary) {
    geometry.unreached += summary.unreached;
    // A track with nothing but unreached records adds to that count and leaves the shapes and
    // highestTrack alone.
    if (summary.reached == 0) return;
    geometry.highestTrack = track;
    int s = 0;
    while (s < geometry.shapeCount && (geometry.shapes[s].sectors != summary.reached ||
                                       geometry.shapes[s].sizeCode != summary.sizeCode)) {
        ++s;
    }
    if (s == geometry.shapeCount)
        geometry.shapes[geometry.shapeCount++] = {summary.reached, summary.sizeCode, 0};
    ++geometry.shapes[s].tracks;
}

// Works from the commonest shape, so a few odd tracks do not sway the result; on a tie the shape
// met first stays. With 16 sectors of size code 1 a track holds 16 << 8 = 4096 bytes, which goes
// to the reader's rule together with the highest track. -1 means that no medium can be told.
int mediaOfGeometry(const Geometry& geometry, int media) {
    const Shape* common = nullptr;
    for (int s = 0; s < geometry.shapeCount; ++s) {
        if (common == nullptr || geometry.shapes[s].tracks > common->tracks) {
            common = &geometry.shapes[s];
        }
    }
    // A negative code marks a track of mixed sizes. Codes above the maximum are turned away too,
    // which keeps the shift below within bounds.
    if (common == nullptr || common->sizeCode < 0 || common->sizeCode > d88::kMaxSizeCode) {
        return -1;
    }
    // The reader's own rule, which gave a container its media byte.
    const long long bytes = static_cast<long long>(common->sectors) << (7 + common->sizeCode);
    const int ofTracks = d88::mediaOfTracks(bytes, geometry.highestTrack);
    // The 2HD answer stands whatever the media byte says, even when that byte is one-sided or
    // unknown.
    if (ofTracks == d88::kMedia2HD) return ofTracks;
    switch (media) {
        case d88::kMedia1D:
        case d88::kMedia1DD:
            return media;  // one side: the track count tells nothing here
        case d88::kMedia2D:
        case d88::kMedia2DD:
        case d88::kMedia2HD:
            return ofTracks;
        default:
            return -1;
    }
}

namespace {

// The lower bound also shuts out -1 and -2, the marks for mixed and for no size code.
bool isPlainShape(const TrackSummary& t) {
    return t.reached > 0 && t.sizeCode >= 0 && t.sizeCode <= d88::kMaxSizeCode;
}

bool sameShape(const TrackSummary& a, const TrackSummary& b) {
    return a.reached == b.reached && a.sizeCode == b.sizeCode && a.density == b.density;
}

bool isOneSided(int media) {
    return media == d88::kMedia1D || media == d88::kMedia1DD;
}

bool isKnownMedia(int media) {
    return std::strcmp(mediaName(media), "unknown") != 0;
}

}  // namespace

// Describes the disk as cylinders, heads and sectors if its tracks are regular enough. Each early
// return leaves fits false, and the other fields then describe no layout. 80 tracks of 16
// double-density sectors with size code 1 on a two-sided medium give 40 cylinders, 2 heads and 256
// bytes a sector.
KnownGeometry knownGeometry(const TrackSummary* tracks, int count, int media, int mediaOfTracks) {
    KnownGeometry known = {};
    int present = 0;
    while (present < count && tracks[present].reached > 0) ++present;
    // Empty tracks may follow the last used one, but a used track after an empty one breaks the
    // run.
    for (int t = present; t < count; ++t) {
        if (tracks[t].reached > 0) return known;  // a gap in the tracks
    }
    if (present == 0) return known;
    // Track 1 stands for the body because track 0 may have a layout of its own, such as FM. With
    // one track, that track is both, and firstDiffers comes out false.
    const TrackSummary& body = tracks[present > 1 ? 1 : 0];
    const TrackSummary& first = tracks[0];
    if (!isPlainShape(body) || body.density != d88::kDensityDouble || !isPlainShape(first)) {
        return known;
    }
    if (first.density != d88::kDensityDouble && first.density != d88::kDensitySingle) return known;
    // Starts at 2: track 1 is the body itself, and track 0 has passed its own looser test.
    for (int t = 2; t < present; ++t) {
        if (!sameShape(tracks[t], body)) return known;
    }
    // A negative mediaOfTracks, as mediaOfGeometry returns when it cannot tell, falls back to the
    // media byte. This field is set before the last two checks, so it can hold a value while fits
    // is false.
    known.media = mediaOfTracks >= 0 ? mediaOfTracks : media;
    if (!isKnownMedia(known.media)) return known;
    known.heads = isOneSided(media) ? 1 : 2;
    // The last cylinder must be whole: 79 tracks on two heads leave a remainder of 1 and do not
    // fit.
    if (present % known.heads != 0) return known;
    known.fits = true;
    known.cylinders = present / known.heads;
    known.sectors = body.reached;
    known.sectorBytes = 128LL << body.sizeCode;
    known.firstDiffers = !sameShape(first, body);
    known.firstSectors = first.reached;
    known.firstSectorBytes = 128LL << first.sizeCode;
    known.firstFm = first.density == d88::kDensitySingle;
    return known;
}

// Sorting (ID, position) pairs finds the repeats without comparing each
// record with every other.
void findRepeats(const d88::SectorView* records, int count, bool* repeated) {
    static std::uint64_t keys[kMaxListed];
    // Flags are written for the first kMaxListed records at most; the caller's array past that is
    // left untouched.
    count = std::min(count, kMaxListed);
    for (int i = 0; i < count; ++i) {
        const d88::SectorView& s = records[i];
        // The ID fills the high half of the key and the position the low half. C 1, H 0, R 3, N 1
        // at position 5 becomes 0x01000301 above 5, so sorting groups equal IDs and orders them by
        // position within the group.
        const std::uint32_t id = static_cast<std::uint32_t>(s.c) << 24 |
                                 static_cast<std::uint32_t>(s.h) << 16 |
                                 static_cast<std::uint32_t>(s.r) << 8 | s.n;
        keys[i] = static_cast<std::uint64_t>(id) << 32 | static_cast<std::uint32_t>(i);
        repeated[i] = false;
    }
    std::sort(keys, keys + count);
    for (int k = 1; k < count; ++k) {
        // The first of a group keeps false, since its neighbour below has another ID. An ID at
        // positions 2, 5 and 9 flags 5 and 9.
        if (keys[k] >> 32 == keys[k - 1] >> 32) repeated[keys[k] & 0xFFFFFFFFu] = true;
    }
}

// Lying past the disk's end outranks the reached flag, so that flag is not consulted for such a
// record.
WalkPlace walkPlace(const d88::SectorView& record) {
    if (record.pastDiskEnd) return WalkPlace::kPastDiskEnd;
    return record.reached ? WalkPlace::kReached : WalkPlace::kNotReached;
}

// Counts two heads to a cylinder: C 5, H 1 gives 11. The result is what the ID claims, which may
// differ from the track the record lies on.
int trackOfId(const d88::SectorView& record) {
    return 2 * record.c + record.h;
}

namespace {

// Takes the next slot without checking for room. recordFlags adds at most three, one each for
// density, deleted mark and status, so text must hold that many. A text too long for its slot is
// cut off.
void addFlag(RecordFlags& flags, const char* what, const char* name) {
    (void)std::snprintf(flags.text[flags.count++], sizeof flags.text[0], "%s%s", what, name);
}

// A byte without a name: "status 0x05".
void addByteFlag(RecordFlags& flags, const char* what, int value) {
    (void)std::snprintf(flags.text[flags.count++], sizeof flags.text[0], "%s 0x%02X", what, value);
}

}  // namespace

// Flags come in a fixed order: density, deleted mark, status. A double-density record with no
// deleted mark and a normal status gives a count of 0, and a byte without a name is shown in hex.
// isFlagged tests the same three fields and should change together with this.
RecordFlags recordFlags(const d88::SectorView& record) {
    RecordFlags flags = {};
    if (record.density == d88::kDensitySingle) {
        addFlag(flags, "FM", "");
    } else if (record.density != d88::kDensityDouble) {
        addByteFlag(flags, "density", record.density);
    }
    if (record.deleted == d88::kDeletedData) {
        addFlag(flags, "deleted data", "");
    } else if (record.deleted != 0) {
        addByteFlag(flags, "deleted mark", record.deleted);
    }
    if (record.status != d88::kStatusNormal) {
        const char* name = statusName(record.status);
        if (name != nullptr) {
            addFlag(flags, "status: ", name);
        } else {
            addByteFlag(flags, "status", record.status);
        }
    }
    return flags;
}

// Compares the ID, the repeat mark, the flag bytes and the walk's verdict. The data length is not
// among them, so records that are alike here can still differ in it.
bool listedAlike(const d88::SectorView& a, bool aRepeated, const d88::SectorView& b,
                 bool bRepeated) {
    return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n && aRepeated == bRepeated &&
           a.density == b.density && a.deleted == b.deleted && a.status == b.status &&
           walkPlace(a) == walkPlace(b);
}

// Besides the verdict, finds the sector at which reading stopped by stepping over the whole
// sectors in got. With 256-byte sectors and 600 bytes got, it steps twice and gives the third
// sector, the one read in part.
CutReading judgeCut(const cutter::Cut& cut, std::int32_t got) {
    const std::int32_t want = cut.length;
    d88::SectorAddress at = cut.start;
    // A size code out of range gives no sector length to step by, so the address stays at the
    // start of the cut.
    if (at.n >= 0 && at.n <= d88::kMaxSizeCode) {
        const std::int32_t sector = 128 << at.n;
        for (std::int32_t read = 0; read <= got - sector; read += sector) {
            at = d88::nextSector(at, cutter::kFirstSector, cutter::kLastSector);
        }
    }
    CutVerdict verdict = CutVerdict::kShort;
    // Tested before got == 0, so a cut of length 0 counts as complete and not as missing.
    if (got == want) {
        verdict = CutVerdict::kComplete;
    } else if (got == 0) {
        verdict = CutVerdict::kMissing;
    }
    return {verdict, want, got, at};
}

// Returns a fault for whatever count it is given, so ask it only about a sector that failed
// identification. The 1 is a byte needed besides the signature: a sector too short for both is
// kShort, and a longer one must have held other bytes.
IdSectorFault judgeIdSector(std::int32_t got) {
    if (got <= 0) return IdSectorFault::kMissing;
    if (got < 1 + cutter::kSignatureLength) return IdSectorFault::kShort;
    return IdSectorFault::kOtherBytes;
}

FilesSummary noFiles() {
    return FilesSummary{};
}

// Merges the cuts of one more disk into the summary by their index, so the disks must list their
// cuts in the same order. A file short on one disk and complete on the next ends as kComplete and
// counts once in written.
void addDiskA(FilesSummary& summary, const CutFacts* cuts, int count) {
    ++summary.disksA;
    for (int k = 0; k < count && k < kMaxCuts; ++k) {
        FileOutcome& file = summary.outcomes[k];
        // An index seen for the first time starts as missing, so a file found on no disk stays
        // listed as such. Its name comes from the disk that first had the index.
        if (k >= summary.files) {
            std::memcpy(file.name, cuts[k].cut.name, sizeof file.name);
            file.written = false;
            file.verdict = CutVerdict::kMissing;
            summary.files = k + 1;
        }
        // A disk without the file must not undo what an earlier disk gave; otherwise the later
        // reading replaces the earlier one.
        if (cuts[k].reading.verdict == CutVerdict::kMissing) continue;
        if (!file.written) ++summary.written;
        file.written = true;
        file.verdict = cuts[k].reading.verdict;
    }
}

// The 1 taken off leaves out the string's terminator. Index 2 gives '0', 13 gives 'b', and 14 or a
// negative index gives '+'.
char cutMark(int k) {
    static const char kMarks[] = "PD0123456789ab";
    return k >= 0 && k < static_cast<int>(sizeof kMarks) - 1 ? kMarks[k] : '+';
}

namespace {

// The kinds in the order the legend lists them, after the cuts.
struct KindEntry {
    CellKind kind;
    // '\0' for kCut, whose cells take the mark of their own cut from cutMark.
    char mark;
    const char* name;
    const char* meaning;
    const char* words;  // the text legend's shorter words
};

// cellKindAt hands out this order, while entryOf searches by kind, so rows may move without
// following the enum. The first row is the fallback for both.
constexpr KindEntry kKinds[kCellKinds] = {
    {CellKind::kCut, '\0', "cut", "a sector the cut read whole", "read whole by its cut"},
    {CellKind::kIdSector, kMarkIdSector, "idSector", "the identification sector",
     "identification sector"},
    {CellKind::kNoCut, kMarkNoCut, "noCut", "a sector read by no cut", "read by no cut"},
    {CellKind::kMissing, kMarkMissing, "missing", "a sector a cut needed that is missing",
     "missing"},
    {CellKind::kShort, kMarkShort, "short", "a sector a cut needed that is short", "short"},
    {CellKind::kNotReachedCut, kMarkNotReachedCut, "notReachedByCut",
     "a sector a cut needed that it did not reach, having broken off before it",
     "not reached by its cut"},
    {CellKind::kFlagged, kMarkFlagged, "flagged", "a flagged record: FM, deleted data or a status",
     "flagged (FM, deleted data or a status)"},
    {CellKind::kNotReached, kMarkNotReached, "notReached", "a record the lookup does not reach",
     "not reached by the lookup"},
    {CellKind::kSuspect, kMarkSuspect, "suspect",
     "a sector read from a place that a table which does not match the file can have shifted",
     "suspect (its table does not match the file)"},
};

const KindEntry& entryOf(CellKind kind) {
    const KindEntry* entry = std::find_if(std::begin(kKinds), std::end(kKinds),
                                          [kind](const KindEntry& e) { return e.kind == kind; });
    return entry != std::end(kKinds) ? *entry : kKinds[0];
}

// Leaves the track out, unlike sameAddress; the caller has already made sure that the address is
// on the record's track.
bool matches(const d88::SectorView& record, const d88::SectorAddress& at) {
    return record.c == at.c && record.h == at.h && record.r == at.r && record.n == at.n;
}

bool sameAddress(const d88::SectorAddress& a, const d88::SectorAddress& b) {
    return a.track == b.track && a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n;
}

// The one place that says which of its kinds a cell shows.
CellKind kindOf(const MapCell& cell) {
    // The order is the rule here, as several flags can be set at once. Missing comes first because
    // such a cell is also not reached. Trouble with a cut comes before a suspect or flagged
    // record, and those before the plain kinds, so a deleted sector inside a cut shows as flagged
    // and not under its file's mark.
    if (cell.missing) return CellKind::kMissing;
    if (cell.shortSector) return CellKind::kShort;
    if (cell.cutStopped) return CellKind::kNotReachedCut;
    if (!cell.reached) return CellKind::kNotReached;
    if (cell.suspect) return CellKind::kSuspect;
    if (cell.flagged) return CellKind::kFlagged;
    if (cell.cut >= 0) return CellKind::kCut;
    return cell.idSector ? CellKind::kIdSector : CellKind::kNoCut;
}

bool isFlagged(const d88::SectorView& record) {
    return record.density != d88::kDensityDouble || record.deleted != 0 ||
           record.status != d88::kStatusNormal;
}

// Stands for a sector that has no record on the track. The null record and the length of -1 set it
// apart from a cell made from a record.
MapCell missingCell(const CutSector& sector) {
    const d88::SectorAddress& at = sector.at;
    MapCell cell = {};
    cell.c = static_cast<std::uint8_t>(at.c);
    cell.h = static_cast<std::uint8_t>(at.h);
    cell.r = static_cast<std::uint8_t>(at.r);
    cell.n = static_cast<std::uint8_t>(at.n);
    cell.length = -1;
    cell.cut = sector.cut;
    cell.missing = true;
    cell.record = nullptr;
    return cell;
}

}  // namespace

char kindMark(CellKind kind) {
    return entryOf(kind).mark;
}

const char* kindName(CellKind kind) {
    return entryOf(kind).name;
}

const char* kindMeaning(CellKind kind) {
    return entryOf(kind).meaning;
}

const char* kindWords(CellKind kind) {
    return entryOf(kind).words;
}

CellKind cellKindAt(int i) {
    return kKinds[i >= 0 && i < kCellKinds ? i : 0].kind;
}

// Lists the sectors the cuts need, in reading order, until capacity is full. A cut of 600 bytes in
// 256-byte sectors needs 3; if 300 bytes were got, 1 was read whole, so the needs are kRead,
// kBreaks and kAfterBreak.
int cutSectors(const CutFacts* cuts, int cutCount, CutSector* sectors, int capacity) {
    int written = 0;
    for (int k = 0; k < cutCount; ++k) {
        const CutReading& reading = cuts[k].reading;
        d88::SectorAddress at = cuts[k].cut.start;
        if (at.n < 0 || at.n > d88::kMaxSizeCode) continue;
        const std::int32_t sector = 128 << at.n;
        const std::int32_t wholeRead = reading.got / sector;
        const std::int32_t needed = (reading.want + sector - 1) / sector;
        for (std::int32_t i = 0; i < needed && written < capacity; ++i) {
            CutNeed need = CutNeed::kRead;
            // The verdict has to be tested as well: a complete cut of 600 bytes fills 2 whole
            // sectors and part of a third, which would otherwise count as the break.
            if (reading.verdict != CutVerdict::kComplete && i >= wholeRead) {
                need = i == wholeRead ? CutNeed::kBreaks : CutNeed::kAfterBreak;
            }
            sectors[written++] = {at, k, need};
            at = d88::nextSector(at, cutter::kFirstSector, cutter::kLastSector);
        }
    }
    return written;
}

// Goes by the length wanted and not by what was got, so sectors after a break count too. A cut of
// length 0 or with a size code out of range reads nothing and gives false.
bool cutReadsFrom(const CutFacts& cut, int from) {
    d88::SectorAddress at = cut.cut.start;
    if (at.n < 0 || at.n > d88::kMaxSizeCode) return false;
    const std::int32_t needed = (cut.reading.want + (128 << at.n) - 1) / (128 << at.n);
    for (std::int32_t i = 0; i < needed; ++i) {
        if (at.track >= from) return true;
        at = d88::nextSector(at, cutter::kFirstSector, cutter::kLastSector);
    }
    return false;
}

// Works in passes: one cell for each listed record, then the needed sectors not found among them,
// then kinds and marks once the flags are settled, and a sort last. cells needs room for
// kMaxMapCells. The cells point into records, which must outlive them, and quality may be null.
int mapTrack(int track, const d88::SectorView* records, int count, const CutSector* sectors,
             int sectorCount, MapCell* cells, const d88::TrackQuality* quality, bool suspect) {
    static bool repeated[kMaxListed];
    count = std::min(count, kMaxListed);
    findRepeats(records, count, repeated);
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const d88::SectorView& record = records[i];
        MapCell cell = {};
        cell.c = record.c;
        cell.h = record.h;
        cell.r = record.r;
        cell.n = record.n;
        cell.length = record.dataLength;
        cell.cut = -1;
        cell.reached = record.reached;
        cell.flagged = isFlagged(record);
        cell.record = &record;
        cell.recovered = quality != nullptr && quality->fromLater(i);
        cell.suspect = suspect;
        // The records before a reached one are reached too, so a reached
        // record that repeats no earlier ID is the one its lookup reads.
        if (record.reached && !repeated[i]) {
            const d88::SectorAddress at = {track, record.c, record.h, record.r, record.n};
            // If two cuts need the same sector, the cell goes to the one listed first.
            for (int s = 0; s < sectorCount; ++s) {
                if (!sameAddress(sectors[s].at, at)) continue;
                cell.cut = sectors[s].cut;
                // The record is there and yet reading stopped in it, so it gave fewer bytes than
                // the cut needed.
                cell.shortSector = sectors[s].need == CutNeed::kBreaks;
                cell.cutStopped = sectors[s].need == CutNeed::kAfterBreak;
                break;
            }
            cell.idSector = sameAddress(
                at, {cutter::kIdTrack, cutter::kIdC, cutter::kIdH, cutter::kIdR, cutter::kIdN});
        }
        cells[written++] = cell;
    }
    // A sector a cut needed that no record the lookup reads holds is
    // missing: a record of its ID that the walk does not reach says so, or
    // else a cell of its own. That holds past where the cut broke off too:
    // what the image lacks is what the map is opened for.
    for (int s = 0; s < sectorCount; ++s) {
        const CutSector& sector = sectors[s];
        // Sectors read whole were found by the lookup, so the search is for those at or after a
        // break.
        if (sector.need == CutNeed::kRead || sector.at.track != track) continue;
        bool found = false;
        for (int i = 0; i < written && !found; ++i) {
            MapCell& cell = cells[i];
            // Cells added by this loop have no record and are passed over, so they are not taken
            // for a find.
            if (cell.record == nullptr || !matches(*cell.record, sector.at)) continue;
            found = cell.cut == sector.cut || !cell.reached;
            if (!cell.reached) {
                cell.missing = true;
                cell.cut = sector.cut;
            }
        }
        // With the map full, further missing sectors are dropped rather than written past the end
        // of cells.
        if (found || written == kMaxMapCells) continue;
        cells[written++] = missingCell(sector);
    }
    for (int i = 0; i < written; ++i) {
        cells[i].kind = kindOf(cells[i]);
        cells[i].mark =
            cells[i].kind == CellKind::kCut ? cutMark(cells[i].cut) : kindMark(cells[i].kind);
        // A sector read good only on a later revolution of a flux dump is
        // marked so, over the file it went into.
        const bool plain = cells[i].kind == CellKind::kCut ||
                           cells[i].kind == CellKind::kIdSector ||
                           cells[i].kind == CellKind::kNoCut;
        // Replaces the mark alone, and just for the plain kinds, so a sector that is short,
        // flagged or suspect keeps its warning. The kind stays as it was.
        if (cells[i].recovered && plain) cells[i].mark = kMarkRecovered;
    }
    // Sorts by R alone. Being stable, it keeps cells with the same R in the order they were
    // written: records in track order, then added missing cells.
    std::stable_sort(cells, cells + written,
                     [](const MapCell& a, const MapCell& b) { return a.r < b.r; });
    return written;
}

// Takes the largest of three needs: the last track with a record, the known layout and, for disk
// A, the tracks its cuts expect. With records up to track 76 and a fitting layout of 40 cylinders
// on 2 heads, 77 rises to 80.
int mapTrackCount(const TrackSummary* tracks, int entries, const KnownGeometry& known, bool diskA) {
    int count = 0;
    for (int t = 0; t < entries; ++t) {
        if (tracks[t].reached + tracks[t].unreached > 0) count = t + 1;
    }
    if (known.fits) count = std::max(count, known.cylinders * known.heads);
    if (diskA) count = std::max(count, cutter::kDiskTracks);
    // The cap comes last because the layout or disk A may ask for more tracks than the table has
    // entries.
    return std::min(count, entries);
}

}  // namespace d88info
