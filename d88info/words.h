// The words d88info says its judgements in, the same in the text report
// and the JSON one.
#ifndef D88INFO_WORDS_H
#define D88INFO_WORDS_H

#include <cstddef>
#include <string>

#include "disk_view.h"
#include "inspection.h"
#include "judgements.h"

namespace d88info {

// Bytes of a disk's name, its letter or its sectors as a message shows
// them.
std::string shownBytes(const void* bytes, std::size_t length);
std::string shownLetter(int letter);

// Bytes as upper-case hex digits.
std::string hexBytes(const void* bytes, std::size_t length);

std::string addressText(const d88::SectorAddress& a);

// Why the file is no D88 image: "the file is empty", "its first disk's
// size field is 0", ...; empty for a D88 image.
std::string notDiskImageText(const ImageJudgement& judgement);

// The format the file's first bytes or size point to, or the advice for a
// file that points to none.
std::string hintText(const d88::ImageHead& head);
const char* hintFormat(const d88::ImageHead& head);

// The container the file is and what it stores, on the report's first
// lines: "NFD r0 (T98-Next)", "raw, 1,021,696 bytes: track 0 26 x 128, 153
// tracks of 26 x 256".
std::string formatText(const d88::ContainerInfo& info);

// The container's name in the JSON: its name, but "DCP" for DCP/DCU.
const char* containerKey(const d88::ContainerInfo& info);

// What the container calls its comment: "comment" (NFD), "memo" (FDD).
const char* commentLabel(const d88::ContainerInfo& info);

// Whether the file is its own image (a D88 file, or any file of no other
// format), and whether it is of a format named and not read.
bool isOwnImage(const d88::ContainerInfo& info);
bool isNotRead(const d88::ContainerInfo& info);

// Why a file of a format named and not read is no image the cutter reads:
// "the cutter does not read SCP images", "the cutter does not read ZIP
// archives: take the image out of the archive first".
// TD0: its header's and comment's checks, and the encodings its data
// blocks use.
std::string checksText(const d88::ContainerInfo& info);
std::string notReadText(const d88::ContainerInfo& info);

// A count the container stores beyond its sectors: its JSON name
// ("fillSectors") and its report line ("fill sectors: 3 (each stored as
// one byte that fills it)").
const char* storedCountName(d88::StoredCount count);
std::string storedCountText(d88::StoredCount count, int value);

// A note on damage to the container's structure: its JSON name
// ("tooManySectors") and its words ("track 100 counts 256 sectors").
const char* damageName(d88::DamageKind kind);
// A note of a table that does not match the file takes its words from the
// container's info.
std::string damageText(const d88::DamageNote& note, const d88::ContainerInfo& info);

// A flux dump's quality: whether the image is one, the sectors of all its
// tracks ("154 tracks: 4002 sectors good on the first try, 2 after
// retries, 0 never"), and one track's ("MFM 500 kbit/s, 360.0 rpm, 5 revolutions:
// 26 good on the first try, 0 after retries, 0 never").
bool isFluxDump(const d88::ContainerInfo& info);
std::string fluxSummaryText(const d88::ContainerInfo& info);
std::string trackQualityText(const d88::TrackQuality& quality);
// A track's data rate in kbit/s and its speed in rpm, from its cell and
// its first revolution; 0 where none was found or it has no index.
int trackKbps(const d88::TrackQuality& quality);
double trackRpm(const d88::TrackQuality& quality);

// The NFD comment or FDD memo as the report shows it: decoded from
// Shift_JIS where it decodes, else its bytes escaped.
std::string commentText(const d88::ContainerInfo& info);

// "the next disk starts at 1086448", "agrees with the end of the file", ...;
// the end of the image for a disk of another container, whose D88 image is
// not the file.
std::string sizeText(const SizeJudgement& size, bool ofContainer);

// "1 track of 26 sectors, N 0 (128 bytes); 153 tracks of ...", or "none".
std::string geometryText(const Geometry& geometry);

// "2HD, 77 x 2 x 26 x 256, track 0 26 x 128 FM"; empty when no name fits.
std::string knownGeometryText(const KnownGeometry& known);

// "the media byte says 2D, but the tracks are those of a 2HD disk"; empty
// when they agree or say nothing.
std::string mediaNoteText(const DiskFacts& disk);

// Why a disk without the signature has none: "missing (track 1 C 0 H 1 R
// 1 N 1 can't be read)", "short, ...", "other bytes: ...".
std::string idSectorText(const DiskFacts& disk);

// "complete, 22528 bytes", "short, 512 of 2048 bytes, then zero: ...";
// of a container whose table does not match the file, "complete, but read
// from a table that does not match the file: 22528 bytes".
std::string cutText(const CutReading& cut, bool fromMismatchedTable);

// What the cutter writes of the whole file: "the cutter writes 12 of 14
// files from disk A: PROG short, MUS00 and MUS11 missing".
std::string summaryText(const ImageFacts& image, const FilesSummary& files);

// The files the cutter writes from the image's disks A.
FilesSummary filesOf(const ImageFacts& image);

// Whether the image is cut off by the end of the file, and the words for
// it: "the file ends 6972 bytes short of disk 0's end".
bool isCutOff(const ImageFacts& image);
std::string cutOffText(const ImageFacts& image);

// Whether the image is read as D88 though its first header is at fault, as
// a disk carries the signature, and the words for it: "a first disk of 100
// bytes, less than one disk header (688 bytes): read as a D88 image, as
// disk 1 carries the disk signature".
bool hasOddFirstDisk(const ImageFacts& image);
std::string oddFirstDiskText(const ImageFacts& image);

// "disks 1 to 63: disk 0 again, ...", "(its header can't be read)", ...:
// why the list of disks ends early; empty when it does not.
std::string listEndText(const ImageFacts& image);

}  // namespace d88info

#endif
