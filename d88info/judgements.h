// What d88info concludes from what the reader shows it: plain functions over
// the reader's view of an image (d88::ImageHead, d88::DiskView,
// d88::SectorView) and over what a cut read. They print nothing; the report
// says their answers in words.
#ifndef D88INFO_JUDGEMENTS_H
#define D88INFO_JUDGEMENTS_H

#include <cstdint>

#include "d88_format.h"
#include "disk_geometry.h"
#include "disk_layout.h"
#include "disk_view.h"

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
};

struct ImageJudgement {
    ImageVerdict verdict;
    d88::HeaderFault fault;  // why, for kHeaderFault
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

// One track's listing as the geometry counts it. sizeCode is the N that
// all reached records share, -1 when they differ, -2 when none is reached.
struct TrackSummary {
    int reached;
    int unreached;
    int sizeCode;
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

// ------------------------------------------------------------ the listing

// Marks in repeated the records whose C H R N an earlier record of the
// track already has. At most kMaxListed records are looked at.
void findRepeats(const d88::SectorView* records, int count, bool* repeated);

// Where a record stands in the lookup's walk.
enum class WalkPlace { kReached, kNotReached, kPastDiskEnd };

WalkPlace walkPlace(const d88::SectorView& record);

// The track index that a record's C and H name on these disks.
int trackOfId(const d88::SectorView& record);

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

}  // namespace d88info

#endif
