#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "d88_format.h"
#include "d88_image.h"
#include "disk_geometry.h"
#include "disk_layout.h"
#include "disk_view.h"

namespace d88info {

namespace {

// Room for a track of up to 1024 sector records; a longer track is listed
// up to there.
constexpr int kMaxListed = 1024;

D88Image image;
d88::SectorView records[kMaxListed];
unsigned char work[cutter::kWorkBufferSize];

// ------------------------------------------------------------ names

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

// The status byte as emulators name it; null for a value without a name.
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

const char* headerFaultText(d88::HeaderFault fault) {
    switch (fault) {
        case d88::HeaderFault::kSizeZero:
            return "its first disk's size field is 0";
        case d88::HeaderFault::kSizeBelowHeader:
            return "its first disk's size field is less than one disk header (688 bytes)";
        case d88::HeaderFault::kNoTrackInside:
            return "none of its first disk's track offsets lies inside the disk";
        case d88::HeaderFault::kNoTrackInFile:
            return "none of its first disk's track offsets lies inside the file";
        case d88::HeaderFault::kNone:
            break;
    }
    return "";
}

void printOtherFormatHint(const d88::ImageHead& head) {
    const char* raw = nullptr;
    switch (d88::recogniseOtherFormat(head)) {
        case d88::OtherFormat::kNfd:
            std::printf("hint: it starts with the signature of an NFD image");
            break;
        case d88::OtherFormat::kFdi:
            std::printf("hint: it starts with the 4096-byte header of an FDI image");
            break;
        case d88::OtherFormat::kHdm:
            raw = "a raw 1.2 MB image (HDM: 77 cylinders, 2 sides, 8 sectors of 1024 bytes)";
            break;
        case d88::OtherFormat::kRaw1440:
            raw = "a raw 1.44 MB image (80 cylinders, 2 sides, 18 sectors of 512 bytes)";
            break;
        case d88::OtherFormat::kRaw1200:
            raw = "a raw 1.2 MB image (80 cylinders, 2 sides, 15 sectors of 512 bytes)";
            break;
        case d88::OtherFormat::kRaw720:
            raw = "a raw 720 KB image (80 cylinders, 2 sides, 9 sectors of 512 bytes)";
            break;
        case d88::OtherFormat::kRaw640:
            raw = "a raw 640 KB image (80 cylinders, 2 sides, 8 sectors of 512 bytes)";
            break;
        case d88::OtherFormat::kNone:
            std::printf(
                "hint: the cutter reads D88 images only; an image of another format must "
                "be converted to D88 first\n");
            return;
    }
    if (raw != nullptr) {
        std::printf("hint: its size, %lld bytes, is that of %s",
                    static_cast<long long>(head.fileSize), raw);
    }
    std::printf("; convert it to D88 first\n");
}

void printName(const char* name) {
    std::printf("  name: \"");
    for (const char* p = name; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte < 0x7F) {
            std::putchar(byte);
        } else {
            std::printf("\\x%02X", byte);
        }
    }
    std::printf("\"\n");
}

void printSize(const d88::DiskView& disk, bool last, std::int64_t fileSize) {
    std::printf("  size: %lu", static_cast<unsigned long>(disk.sizeField));
    const std::int64_t end = static_cast<std::int64_t>(disk.offset) + disk.sizeField;
    if (disk.sizeField > INT32_MAX || end > INT32_MAX) {
        std::printf(" (refused: its end lies 2 GiB or more into the file)\n");
    } else if (disk.sizeField < d88::kHeaderSize) {
        std::printf(" (less than its own header)\n");
    } else if (!last) {
        std::printf(" (the next disk starts at %lld)\n", static_cast<long long>(end));
    } else if (end == fileSize) {
        std::printf(" (agrees with the end of the file)\n");
    } else if (end < fileSize) {
        std::printf(" (the file goes on %lld bytes past it)\n",
                    static_cast<long long>(fileSize - end));
    } else {
        std::printf(" (the file ends %lld bytes short of it)\n",
                    static_cast<long long>(end - fileSize));
    }
}

// ------------------------------------------------------ tracks

int listTrack(int track) {
    return image.describeTrack(track, records, kMaxListed);
}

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
    int highestTrack;  // the highest track index with a reachable sector
};

// The size code shared by the reachable records among the first count, or
// -1 when they differ.
int sizeCodeOfReached(int count) {
    int code = -2;
    for (int i = 0; i < count; ++i) {
        if (!records[i].reached) continue;
        if (code == -2) {
            code = records[i].n;
        } else if (code != records[i].n) {
            return -1;
        }
    }
    return code;
}

void addTrack(Geometry& g, int track, int listed) {
    int reached = 0;
    for (int i = 0; i < listed; ++i) reached += records[i].reached ? 1 : 0;
    g.unreached += listed - reached;
    if (reached == 0) return;
    g.highestTrack = track;
    const int sizeCode = sizeCodeOfReached(listed);
    int s = 0;
    while (s < g.shapeCount && (g.shapes[s].sectors != reached || g.shapes[s].sizeCode != sizeCode))
        ++s;
    if (s == g.shapeCount) g.shapes[g.shapeCount++] = {reached, sizeCode, 0};
    ++g.shapes[s].tracks;
}

void printShape(const Shape& shape) {
    std::printf(" %d track%s of %d sector%s", shape.tracks, shape.tracks == 1 ? "" : "s",
                shape.sectors, shape.sectors == 1 ? "" : "s");
    if (shape.sizeCode < 0) {
        std::printf(", mixed size codes");
    } else if (shape.sizeCode <= d88::kMaxSizeCode) {
        std::printf(", N %d (%lld bytes)", shape.sizeCode, 128LL << shape.sizeCode);
    } else {
        std::printf(", N %d", shape.sizeCode);
    }
}

// A track holds more than 6 KiB only at high density.
constexpr long long kMostDoubleDensityBytes = 6144;
// Double-density disks of 40 cylinders (2D) use track indexes up to 83 or
// so; those of 80 cylinders (2DD) go past 100.
constexpr int kFirst2ddTrack = 100;

// The media the tracks' geometry points to, judged by the shape most tracks
// have; null when the tracks give no clear answer or the media byte names
// no media.
const char* mediaOfGeometry(const Geometry& g, int media) {
    const Shape* common = nullptr;
    for (int s = 0; s < g.shapeCount; ++s) {
        if (common == nullptr || g.shapes[s].tracks > common->tracks) common = &g.shapes[s];
    }
    if (common == nullptr || common->sizeCode < 0 || common->sizeCode > d88::kMaxSizeCode) {
        return nullptr;
    }
    const long long bytes = static_cast<long long>(common->sectors) << (7 + common->sizeCode);
    if (bytes > kMostDoubleDensityBytes) return "2HD";
    switch (media) {
        case d88::kMedia1D:
        case d88::kMedia1DD:
            return mediaName(media);  // one side: the track count tells nothing here
        case d88::kMedia2D:
        case d88::kMedia2DD:
        case d88::kMedia2HD:
            return g.highestTrack >= kFirst2ddTrack ? "2DD" : "2D";
        default:
            return nullptr;
    }
}

void printTracks(const d88::DiskView& disk) {
    int inTable = 0;
    int pastSize = 0;
    for (int t = 0; t < disk.trackEntries; ++t) {
        const std::uint32_t offset = disk.trackOffsets[t];
        if (offset == 0) continue;
        ++inTable;
        if (offset > disk.sizeField) ++pastSize;
    }
    Geometry g = {};
    g.highestTrack = -1;
    int present = 0;
    for (int t = 0; t < disk.trackEntries; ++t) {
        const int listed = listTrack(t);
        if (listed == 0) continue;
        ++present;
        addTrack(g, t, listed);
    }
    std::printf("  tracks: %d present (%d in the track table", present, inTable);
    if (pastSize > 0) std::printf(", %d of them past the disk's size", pastSize);
    std::printf(")\n  geometry:");
    for (int s = 0; s < g.shapeCount; ++s) {
        if (s > 0) std::printf(";");
        printShape(g.shapes[s]);
    }
    const char* unreached = g.unreached == 1 ? "sector" : "sectors";
    if (g.shapeCount == 0) {
        std::printf(" none");
        if (g.unreached > 0) {
            std::printf(" (%d %s listed that the lookup can't reach)", g.unreached, unreached);
        }
    } else if (g.unreached > 0) {
        std::printf("; %d more %s listed that the lookup can't reach", g.unreached, unreached);
    }
    std::printf("\n");
    const char* expected = mediaOfGeometry(g, disk.media);
    if (expected != nullptr && std::strcmp(expected, mediaName(disk.media)) != 0) {
        std::printf("  note: the media byte says %s, but the tracks are those of a %s disk\n",
                    mediaName(disk.media), expected);
    }
}

// ------------------------------------------------------ the sector listing

// Marks the records whose C H R N an earlier record of the track has
// already, by sorting (ID, position) pairs: no record is compared with
// every other.
void findRepeats(int count, bool* repeated) {
    static std::uint64_t keys[kMaxListed];
    for (int i = 0; i < count; ++i) {
        const d88::SectorView& s = records[i];
        const std::uint32_t id = static_cast<std::uint32_t>(s.c) << 24 |
                                 static_cast<std::uint32_t>(s.h) << 16 |
                                 static_cast<std::uint32_t>(s.r) << 8 | s.n;
        keys[i] = static_cast<std::uint64_t>(id) << 32 | static_cast<std::uint32_t>(i);
        repeated[i] = false;
    }
    std::sort(keys, keys + count);
    for (int k = 1; k < count; ++k) {
        if (keys[k] >> 32 == keys[k - 1] >> 32) repeated[keys[k] & 0xFFFFFFFFu] = true;
    }
}

// One record as it is listed: C/H/R/N, then what is unusual about it.
void printRecord(const d88::SectorView& s, int track, bool repeated) {
    std::printf(" %d/%d/%d/%d", s.c, s.h, s.r, s.n);
    if (repeated) std::printf("[repeat]");
    const int owner = 2 * s.c + s.h;
    if (owner != track) std::printf("[C H say track %d]", owner);
    if (s.density == d88::kDensitySingle) {
        std::printf("[FM]");
    } else if (s.density != d88::kDensityDouble) {
        std::printf("[density 0x%02X]", s.density);
    }
    if (s.deleted == d88::kDeletedData) {
        std::printf("[deleted data]");
    } else if (s.deleted != 0) {
        std::printf("[deleted mark 0x%02X]", s.deleted);
    }
    if (s.status != d88::kStatusNormal) {
        const char* name = statusName(s.status);
        if (name != nullptr) {
            std::printf("[status: %s]", name);
        } else {
            std::printf("[status 0x%02X]", s.status);
        }
    }
}

// Where a record stands in the walk; the listing says it once, where it
// changes, since a walk never reaches a record after one it stopped at, nor
// one past the disk's end.
const char* walkLabel(const d88::SectorView& s) {
    if (s.pastDiskEnd) return "past the disk's end";
    return s.reached ? "" : "not reached";
}

// Whether two records are listed alike: the same ID, marks and place in
// the walk.
bool listedAlike(const d88::SectorView& a, bool aRepeated, const d88::SectorView& b,
                 bool bRepeated) {
    return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n && aRepeated == bRepeated &&
           a.density == b.density && a.deleted == b.deleted && a.status == b.status &&
           std::strcmp(walkLabel(a), walkLabel(b)) == 0;
}

// Prints a track's records; a record listed exactly like the one before it
// is counted, not printed again, so that a track of a thousand copies of
// one record stays a short line.
void printTrackListing(int track, int count) {
    static bool repeated[kMaxListed];
    findRepeats(count, repeated);
    std::printf("  track %3d:", track);
    const char* label = "";
    int copies = 0;
    const auto flush = [&] {
        if (copies > 1) std::printf("(x%d)", copies);
        copies = 0;
    };
    for (int i = 0; i < count; ++i) {
        if (i > 0 && listedAlike(records[i], repeated[i], records[i - 1], repeated[i - 1])) {
            ++copies;
            continue;
        }
        flush();
        const char* now = walkLabel(records[i]);
        if (std::strcmp(now, label) != 0) {
            label = now;
            std::printf(" | %s:", label);
        }
        printRecord(records[i], track, repeated[i]);
        copies = 1;
    }
    flush();
    if (count == kMaxListed) std::printf(" | the listing stops at %d records", kMaxListed);
    std::printf("\n");
}

void printSectorIds(const d88::DiskView& disk) {
    for (int t = 0; t < disk.trackEntries; ++t) {
        const int count = listTrack(t);
        if (count > 0) printTrackListing(t, count);
    }
}

// ------------------------------------------------------ signature and cuts

void printAddress(const d88::SectorAddress& a) {
    std::printf("track %d C %d H %d R %d N %d", a.track, a.c, a.h, a.r, a.n);
}

// Reads every cut as the cutter would and says how far each run gets.
void printCuts() {
    std::printf("  cuts:\n");
    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        const std::int32_t want = cut.length;
        d88::SectorAddress at = cut.start;
        const std::int32_t got = image.readSectors(at.track, at.c, at.h, at.r, at.n, work, want);
        for (std::int32_t read = 0; read + (128 << at.n) <= got; read += 128 << at.n) {
            at = d88::nextSector(at, cutter::kFirstSector, cutter::kLastSector);
        }
        std::printf("    %-6s ", cut.name);
        if (got == want) {
            std::printf("complete, %d bytes\n", static_cast<int>(want));
        } else if (got == 0) {
            std::printf("missing, no file: its first sector, ");
            printAddress(at);
            std::printf(", can't be read\n");
        } else {
            std::printf("short, %d of %d bytes, then zero: ", static_cast<int>(got),
                        static_cast<int>(want));
            printAddress(at);
            std::printf(" is missing or short\n");
        }
    }
}

void printSignature() {
    image.setSectorRange(cutter::kFirstSector, cutter::kLastSector);
    const int letter = cutter::identifyDisk(image, work);
    if (letter < 0) {
        std::printf("  signature: none\n");
        return;
    }
    if (letter >= 0x20 && letter < 0x7F) {
        std::printf("  signature: yes, disk %c\n", letter);
    } else {
        std::printf("  signature: yes, disk \\x%02X\n", letter);
    }
    if (letter == 'A') {
        printCuts();
    } else {
        std::printf("  cuts: none, only disk A is cut\n");
    }
}

// ------------------------------------------------------ disks

// One disk in full; for a file that is no D88 image only what the cutter
// makes of it, its signature and cuts, since its tracks are not tracks.
void printDisk(int d, const d88::DiskView& disk, bool last, std::int64_t fileSize, bool isD88,
               bool listIds) {
    std::printf("\ndisk %d\n  offset: %lld\n", d, static_cast<long long>(disk.offset));
    printSize(disk, last, fileSize);
    if (!image.selectDisk(d)) {
        std::printf("  (its header can't be read)\n");
        return;
    }
    if (isD88) {
        printName(image.diskName());
        std::printf("  media: 0x%02X (%s)\n", disk.media, mediaName(disk.media));
        std::printf("  write-protect: 0x%02X (%s)\n", disk.writeProtect,
                    writeProtectName(disk.writeProtect));
        if (disk.trackEntries == d88::kShortHeaderTracks) {
            std::printf("  header: %d bytes (%d track entries)\n", d88::kShortHeaderSize,
                        d88::kShortHeaderTracks);
        }
        printTracks(disk);
    }
    printSignature();
    if (isD88 && listIds) printSectorIds(disk);
}

void printDisks(const d88::ImageHead& head, bool listIds) {
    const int disks = image.diskCount();
    d88::DiskView disk = {};
    bool isD88 = true;
    if (disks == 0 && head.fileSize == 0) {
        std::printf("not a D88 image: the file is empty\n");
    } else if (disks == 0) {
        std::printf("not a D88 image: it is shorter than one disk header (688 bytes)\n");
        printOtherFormatHint(head);
    } else if (image.describeDisk(0, disk)) {
        const d88::HeaderFault fault = d88::firstHeaderFault(disk, head.fileSize);
        if (fault != d88::HeaderFault::kNone) {
            isD88 = false;
            std::printf("not a D88 image: %s\n", headerFaultText(fault));
            printOtherFormatHint(head);
        }
    }
    std::printf("disks: %d\n", disks);
    // After a read of the image failed, nothing more it yields can be told
    // from a damaged image: the report ends there.
    for (int d = 0; d < disks && image.readError() == 0; ++d) {
        const std::int32_t previousOffset = disk.offset;
        if (!image.describeDisk(d, disk)) {
            std::printf("\ndisk %d\n  (its header can't be read)\n", d);
            return;
        }
        // A size field of 0 makes the search find the same header again,
        // up to the last disk it counts.
        if (d > 0 && disk.offset == previousOffset) {
            std::printf(
                "\ndisks %d to %d: disk %d again, found at the same offset as its size "
                "field is 0\n",
                d, disks - 1, d - 1);
            return;
        }
        printDisk(d, disk, d + 1 == disks, head.fileSize, isD88, listIds);
    }
}

}  // namespace

Outcome reportImage(const cutter::PathChar* path, bool listIds, bool separated, int& error) {
    d88::ImageHead head = {};
    errno = 0;
    if (!image.open(path) || !image.describeImage(head)) {
        error = errno;
        (void)image.open();
        return Outcome::kNotOpened;
    }
    if (separated) std::printf("\n");
    std::printf("image: %s\nsize: %lld bytes\n", cutter::printablePath(path),
                static_cast<long long>(head.fileSize));
    printDisks(head, listIds);
    error = image.readError();
    (void)image.open();
    return error == 0 ? Outcome::kShown : Outcome::kNotRead;
}

}  // namespace d88info
