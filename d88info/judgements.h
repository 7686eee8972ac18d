// What d88info concludes from what the reader shows it: plain functions over
// the reader's view of an image (d88::ImageHead, d88::DiskView,
// d88::SectorView) and over what a cut read. They print nothing; the report
// says their answers in words.
#ifndef D88INFO_JUDGEMENTS_H
#define D88INFO_JUDGEMENTS_H

#include <cstddef>
#include <cstdint>

#include "d88_format.h"
#include "disk_geometry.h"
#include "disk_layout.h"
#include "disk_view.h"
#include "formats/format.h"

namespace d88info {

// Room for a track of up to this many sector records; a longer track is
// listed up to there.
constexpr int kMaxListed = 1024;

// ------------------------------------------------------------ names

// "2D", "2DD", "2HD", "1D", "1DD", or "unknown".
const char* mediaName(int media);
// "off", "on", or "unknown".
const char* writeProtectName(int value);
// The status byte as emulators name it; null for a value without a name.
const char* statusName(int status);

// ------------------------------------------------------------ the image

enum class ImageVerdict {
    kD88,
    kEmpty,              // the file has no bytes
    kShorterThanHeader,  // not even one disk header
    kHeaderFault,        // the first header is not that of a D88 disk
    kNotRead,            // of a format named and not read (see d88::Presentation)
};

struct ImageJudgement {
    ImageVerdict verdict;
    // Why, for kHeaderFault; for kD88, what is odd about the first disk
    // of an image read as D88 as a disk carries the signature.
    d88::HeaderFault fault;
};

// Judges the file from how many disks the reader found in it and the first
// disk's header, null when that header can't be read (which leaves the file
// a D88 image: nothing says otherwise).
ImageJudgement judgeImage(std::int32_t disks, const d88::ImageHead& head,
                          const d88::DiskView* first);

// ------------------------------------------------------------ a disk's size

enum class SizeVerdict {
    kRefused,         // 2 GiB or more: no track of it is read
    kEndPast2GiB,     // its end lies past 2 GiB: what lies below is read
    kBelowHeader,     // less than its own header (688 bytes, or 672)
    kNextDiskStarts,  // another disk follows at its end
    kAgreesWithFile,  // the file ends where it does
    kFileGoesOn,      // the file goes on this many bytes past it
    kFileEndsShort,   // the file ends this many bytes short of it
};

struct SizeJudgement {
    SizeVerdict verdict;
    std::int64_t bytes;  // where the next disk starts, or how many bytes more or fewer
};

// last says that no disk follows this one in the file.
SizeJudgement judgeSize(const d88::DiskView& disk, bool last, std::int64_t fileSize);

// ------------------------------------------------------------ tracks

struct TrackTable {
    int entries;   // nonzero entries among the disk's track entries
    int pastSize;  // of them, offsets past the disk's size field
};

TrackTable countTrackTable(const d88::DiskView& disk);

// The lowest track index whose entry holds the same offset as track's, so
// that a start shared by many tracks is walked and listed once; track
// itself when no track before it starts there.
int firstTrackAtStart(const d88::DiskView& disk, int track);

// One track's listing as the geometry counts it. sizeCode and density are
// the N and the density byte that all reached records share, -1 when they
// differ, -2 when none is reached.
struct TrackSummary {
    int reached;
    int unreached;
    int sizeCode;
    int density;
};

TrackSummary summariseTrack(const d88::SectorView* records, int count);

// How many tracks have how many reachable sectors of which size code; -1
// stands for a track whose sectors have several size codes.
struct Shape {
    int sectors;
    int sizeCode;
    int tracks;
};

struct Geometry {
    Shape shapes[d88::kMaxTracks];
    int shapeCount;
    int unreached;     // sectors listed that no lookup reaches
    int highestTrack;  // the highest track index with a reachable sector, or -1
};

// A geometry of no tracks yet.
Geometry emptyGeometry();

// Counts the track into the geometry; tracks come in rising index order.
void addTrack(Geometry& geometry, int track, const TrackSummary& summary);

// The media byte the tracks' geometry points to, judged by the shape most
// tracks have (the first of equals): 2HD for tracks of more than 6 KiB, else
// 2D or 2DD by the highest track, or the media byte itself for a one-sided
// disk. -1 when the tracks give no clear answer or the media byte names no
// media.
int mediaOfGeometry(const Geometry& geometry, int media);

// The geometry by the name people know it by: "2HD, 77 x 2 x 26 x 256,
// track 0 26 x 128 FM". It fits when the tracks with reached sectors are
// tracks 0 to some T - 1, two sides of T / 2 cylinders (one side of T on a
// one-sided disk), all of the same sectors and size code at double density
// but for track 0, which may differ and be FM, and the media is known.
struct KnownGeometry {
    bool fits;
    int media;  // the media the tracks point to, else the media byte
    int cylinders;
    int heads;
    int sectors;
    long long sectorBytes;
    bool firstDiffers;  // track 0 is of another shape, or FM
    int firstSectors;
    long long firstSectorBytes;
    bool firstFm;
};

// tracks holds the summaries of the disk's count track entries; media is
// the media byte and mediaOfTracks what mediaOfGeometry says.
KnownGeometry knownGeometry(const TrackSummary* tracks, int count, int media, int mediaOfTracks);

// ------------------------------------------------------------ the listing

// Marks in repeated the records whose C H R N an earlier record of the
// track already has. At most kMaxListed records are looked at.
void findRepeats(const d88::SectorView* records, int count, bool* repeated);

// Where a record stands in the lookup's walk.
enum class WalkPlace { kReached, kNotReached, kPastDiskEnd };

WalkPlace walkPlace(const d88::SectorView& record);

// The track index that a record's C and H name on these disks.
int trackOfId(const d88::SectorView& record);

// What is unusual about a record's bytes, as the listing names it: "FM" or
// "density 0x01", "deleted data" or "deleted mark 0x01", "status: ID CRC
// error" or "status 0x05".
struct RecordFlags {
    int count;
    char text[3][24];
};

RecordFlags recordFlags(const d88::SectorView& record);

// Whether two records are listed alike: the same ID, marks and place in
// the walk.
bool listedAlike(const d88::SectorView& a, bool aRepeated, const d88::SectorView& b,
                 bool bRepeated);

// ------------------------------------------------------------ cuts

enum class CutVerdict { kComplete, kShort, kMissing };

struct CutReading {
    CutVerdict verdict;
    std::int32_t want;  // the bytes the cutter reads for it
    std::int32_t got;   // of them, the bytes the run read
    // The first sector that was not read whole: for a short or missing cut,
    // where it breaks off.
    d88::SectorAddress breaksAt;
};

// Judges a cut whose run of want bytes read got bytes.
CutReading judgeCut(const cutter::Cut& cut, std::int32_t got);

// The cutter's fourteen cuts, with room to spare.
constexpr int kMaxCuts = 16;

struct CutFacts {
    cutter::Cut cut;
    CutReading reading;
};

// ------------------------------------------------------------ the signature

enum class IdSectorFault {
    kMissing,     // the lookup finds no such sector
    kShort,       // too short to hold the disk letter and the signature
    kOtherBytes,  // its bytes 1 to 15 are not the signature
};

// Why a disk carries no signature, from how many bytes the lookup of its
// identification sector read.
IdSectorFault judgeIdSector(std::int32_t got);

// ------------------------------------------------------------ the files

struct FileOutcome {
    char name[sizeof(cutter::Cut::name)];
    bool written;
    CutVerdict verdict;  // as the disk that last wrote it read it
};

// What the cutter writes from the disks A of a file, one after another:
// each writes the files whose cut is not missing, replacing the earlier's.
struct FilesSummary {
    int files;
    int written;
    FileOutcome outcomes[kMaxCuts];
    int disksA;
};

FilesSummary noFiles();

void addDiskA(FilesSummary& summary, const CutFacts* cuts, int count);

// ------------------------------------------------------------ the map

// What a map cell is, as one thing, where a sector is several at once:
// what a cut needed and did not get shows first (missing, then short, then
// not reached by a cut that broke off before it), then what the lookup
// makes of the record (not reached, flagged), then the cut that took it or
// the identification sector. The page takes the kind d88info gives it.
enum class CellKind {
    kMissing,        // a cut needed it and the lookup finds no record of it
    kShort,          // a cut needed it and its data is too short
    kNotReachedCut,  // a cut needed it but broke off before it
    kNotReached,     // a record the lookup does not reach
    kSuspect,        // read from a place a table that does not match the file can have shifted
    kFlagged,        // its density, deleted-data or status byte is unusual
    kCut,            // a cut took it whole
    kIdSector,       // the identification sector
    kNoCut,          // read by no cut
};

constexpr int kCellKinds = 9;

// The mark of each kind in the text map; a cut's is cutMark's.
constexpr char kMarkMissing = '!';
constexpr char kMarkShort = '~';
constexpr char kMarkNotReachedCut = '-';
constexpr char kMarkNotReached = '?';
constexpr char kMarkFlagged = '*';
constexpr char kMarkIdSector = 'I';
constexpr char kMarkNoCut = '.';
constexpr char kMarkSuspect = '#';
// A sector of a flux dump that read good only on a later revolution, over
// the file it went into.
constexpr char kMarkRecovered = 'r';

// The mark of cut k: P, D, then 0 to 9, a and b for MUS00 to MUS11.
char cutMark(int k);

// The mark of a kind that is not a cut's; its name in the JSON ("missing",
// "short", "notReachedByCut", "notReached", "flagged", "cut", "idSector",
// "noCut"); what it means, as the JSON legend and, shorter, the text
// legend say it.
char kindMark(CellKind kind);
const char* kindName(CellKind kind);
const char* kindMeaning(CellKind kind);
const char* kindWords(CellKind kind);

// Every kind, in the order the legend lists them.
CellKind cellKindAt(int i);

// A sector of a track as the map shows it: a record inside the disk, or a
// sector a cut needed of which the lookup finds none.
struct MapCell {
    std::uint8_t c;
    std::uint8_t h;
    std::uint8_t r;
    std::uint8_t n;
    int length;  // the record's data length field; -1 for a missing sector
    int cut;     // the cut that took it or needed it; -1
    bool idSector;
    bool missing;
    bool shortSector;
    bool cutStopped;  // a cut needed it, but broke off before it
    bool reached;
    bool flagged;                   // its density, deleted-data or status byte is unusual
    const d88::SectorView* record;  // null for a missing sector
    CellKind kind;
    char mark;
    bool recovered = false;  // a flux dump's sector read good only on a later revolution
    bool suspect = false;    // a record read from a table that does not match the file
};

// What became of a sector a cut needed: the cut read it whole, broke off
// at it, or broke off before it.
enum class CutNeed { kRead, kBreaks, kAfterBreak };

struct CutSector {
    d88::SectorAddress at;
    int cut;
    CutNeed need;
};

// Room for every sector of the fourteen cuts: 201 sectors of 256 bytes.
constexpr int kMaxCutSectors = 512;

// Lists every sector the disk's cuts need, and what became of each, at
// most capacity of them; yields how many.
int cutSectors(const CutFacts* cuts, int cutCount, CutSector* sectors, int capacity);

// The most sectors of one track the map shows: every record listed, and
// every sector the cuts need.
constexpr int kMaxMapCells = kMaxListed + kMaxCutSectors;

// Lays out track's row of the map from its records inside the disk (count
// of them, in file order; none for a track the disk lacks) and the disk's
// cut sectors: one cell for each record and one for each sector a cut
// needs that the lookup reads no record of, in the order of R (file order
// among equals). cells has room for kMaxMapCells. Yields the cells written.
// With suspect, the track's records are read from a place a table that
// does not match the file can have shifted.
int mapTrack(int track, const d88::SectorView* records, int count, const CutSector* sectors,
             int sectorCount, MapCell* cells, const d88::TrackQuality* quality = nullptr,
             bool suspect = false);

// Whether the cut reads a sector of track `from` or a later one.
bool cutReadsFrom(const CutFacts& cut, int from);

// How many tracks the map draws, from track 0: those of the geometry the
// disk's tracks fit, those of the software's disks for a disk A, and at
// least up to the last track with a record; at most entries.
int mapTrackCount(const TrackSummary* tracks, int entries, const KnownGeometry& known, bool diskA);

}  // namespace d88info

#endif
