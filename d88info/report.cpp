#include "report.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "d88_format.h"
#include "disk_view.h"
#include "inspection.h"
#include "judgements.h"

namespace d88info {

namespace {

// ------------------------------------------------------------ the image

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

void printOtherFormatHint(std::FILE* out, const d88::ImageHead& head) {
    const char* raw = nullptr;
    switch (d88::recogniseOtherFormat(head)) {
        case d88::OtherFormat::kNfd:
            (void)std::fprintf(out, "hint: it starts with the signature of an NFD image");
            break;
        case d88::OtherFormat::kFdi:
            (void)std::fprintf(out, "hint: it starts with the 4096-byte header of an FDI image");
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
            (void)std::fprintf(out,
                               "hint: the cutter reads D88 images only; an image of another format "
                               "must be converted to D88 first\n");
            return;
    }
    if (raw != nullptr) {
        (void)std::fprintf(out, "hint: its size, %lld bytes, is that of %s",
                           static_cast<long long>(head.fileSize), raw);
    }
    (void)std::fprintf(out, "; convert it to D88 first\n");
}

void printVerdict(std::FILE* out, const ImageFacts& image) {
    switch (image.judgement.verdict) {
        case ImageVerdict::kD88:
            return;
        case ImageVerdict::kEmpty:
            (void)std::fprintf(out, "not a D88 image: the file is empty\n");
            return;
        case ImageVerdict::kShorterThanHeader:
            (void)std::fprintf(out,
                               "not a D88 image: it is shorter than one disk header (688 bytes)\n");
            break;
        case ImageVerdict::kHeaderFault:
            (void)std::fprintf(out, "not a D88 image: %s\n",
                               headerFaultText(image.judgement.fault));
            break;
    }
    printOtherFormatHint(out, image.head);
}

// ------------------------------------------------------------ a disk's header

// A disk's name and letter are bytes of any kind, escaped as paths are.
const char* printableName(const char* name, std::size_t length) {
    static char shown[4 * std::size_t{d88::kNameLength} + sizeof "..."];
    return cutter::escapeText(name, length, cutter::TextKind::kDiskName, shown, sizeof shown);
}

void printName(std::FILE* out, const char* name) {
    (void)std::fprintf(out, "  name: \"%s\"\n", printableName(name, std::strlen(name)));
}

void printSize(std::FILE* out, const d88::DiskView& disk, const SizeJudgement& size) {
    (void)std::fprintf(out, "  size: %lu", static_cast<unsigned long>(disk.sizeField));
    const auto bytes = static_cast<long long>(size.bytes);
    switch (size.verdict) {
        case SizeVerdict::kRefused:
            (void)std::fprintf(out, " (refused: 2 GiB or more; no track of it is read)\n");
            break;
        case SizeVerdict::kEndPast2GiB:
            (void)std::fprintf(out,
                               " (its end lies past 2 GiB into the file; what lies below 2 GiB is "
                               "read)\n");
            break;
        case SizeVerdict::kBelowHeader:
            (void)std::fprintf(out, " (less than its own header)\n");
            break;
        case SizeVerdict::kNextDiskStarts:
            (void)std::fprintf(out, " (the next disk starts at %lld)\n", bytes);
            break;
        case SizeVerdict::kAgreesWithFile:
            (void)std::fprintf(out, " (agrees with the end of the file)\n");
            break;
        case SizeVerdict::kFileGoesOn:
            (void)std::fprintf(out, " (the file goes on %lld bytes past it)\n", bytes);
            break;
        case SizeVerdict::kFileEndsShort:
            (void)std::fprintf(out, " (the file ends %lld bytes short of it)\n", bytes);
            break;
    }
}

// ------------------------------------------------------------ tracks

void printShape(std::FILE* out, const Shape& shape) {
    (void)std::fprintf(out, " %d track%s of %d sector%s", shape.tracks,
                       shape.tracks == 1 ? "" : "s", shape.sectors, shape.sectors == 1 ? "" : "s");
    if (shape.sizeCode < 0) {
        (void)std::fprintf(out, ", mixed size codes");
    } else if (shape.sizeCode <= d88::kMaxSizeCode) {
        (void)std::fprintf(out, ", N %d (%lld bytes)", shape.sizeCode, 128LL << shape.sizeCode);
    } else {
        (void)std::fprintf(out, ", N %d", shape.sizeCode);
    }
}

void printTracks(std::FILE* out, const DiskFacts& disk) {
    (void)std::fprintf(out, "  tracks: %d present (%d in the track table", disk.present,
                       disk.table.entries);
    if (disk.table.pastSize > 0) {
        (void)std::fprintf(out, ", %d of them past the disk's size", disk.table.pastSize);
    }
    (void)std::fprintf(out, ")\n  geometry:");
    const Geometry& g = disk.geometry;
    for (int s = 0; s < g.shapeCount; ++s) {
        if (s > 0) (void)std::fprintf(out, ";");
        printShape(out, g.shapes[s]);
    }
    const char* unreached = g.unreached == 1 ? "sector" : "sectors";
    if (g.shapeCount == 0) {
        (void)std::fprintf(out, " none");
        if (g.unreached > 0) {
            (void)std::fprintf(out, " (%d %s listed that the lookup can't reach)", g.unreached,
                               unreached);
        }
    } else if (g.unreached > 0) {
        (void)std::fprintf(out, "; %d more %s listed that the lookup can't reach", g.unreached,
                           unreached);
    }
    (void)std::fprintf(out, "\n");
    if (disk.mediaOfTracks >= 0 && disk.mediaOfTracks != disk.view.media) {
        (void)std::fprintf(
            out, "  note: the media byte says %s, but the tracks are those of a %s disk\n",
            mediaName(disk.view.media), mediaName(disk.mediaOfTracks));
    }
}

// ------------------------------------------------------------ the sector listing

// One record as it is listed: C/H/R/N, then what is unusual about it.
void printRecord(std::FILE* out, const d88::SectorView& s, int track, bool repeated) {
    (void)std::fprintf(out, " %d/%d/%d/%d", s.c, s.h, s.r, s.n);
    if (repeated) (void)std::fprintf(out, "[repeat]");
    const int owner = trackOfId(s);
    if (owner != track) (void)std::fprintf(out, "[C H say track %d]", owner);
    if (s.density == d88::kDensitySingle) {
        (void)std::fprintf(out, "[FM]");
    } else if (s.density != d88::kDensityDouble) {
        (void)std::fprintf(out, "[density 0x%02X]", s.density);
    }
    if (s.deleted == d88::kDeletedData) {
        (void)std::fprintf(out, "[deleted data]");
    } else if (s.deleted != 0) {
        (void)std::fprintf(out, "[deleted mark 0x%02X]", s.deleted);
    }
    if (s.status != d88::kStatusNormal) {
        const char* name = statusName(s.status);
        if (name != nullptr) {
            (void)std::fprintf(out, "[status: %s]", name);
        } else {
            (void)std::fprintf(out, "[status 0x%02X]", s.status);
        }
    }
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
    if (count == kMaxListed)
        (void)std::fprintf(out, " | the listing stops at %d records", kMaxListed);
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

// ------------------------------------------------------------ signature and cuts

void printAddress(std::FILE* out, const d88::SectorAddress& a) {
    (void)std::fprintf(out, "track %d C %d H %d R %d N %d", a.track, a.c, a.h, a.r, a.n);
}

void printCuts(std::FILE* out, const DiskFacts& disk) {
    (void)std::fprintf(out, "  cuts:\n");
    for (int k = 0; k < disk.cutCount; ++k) {
        const CutReading& cut = disk.cuts[k].reading;
        (void)std::fprintf(out, "    %-6s ", disk.cuts[k].name);
        switch (cut.verdict) {
            case CutVerdict::kComplete:
                (void)std::fprintf(out, "complete, %d bytes\n", static_cast<int>(cut.want));
                break;
            case CutVerdict::kMissing:
                (void)std::fprintf(out, "missing, no file: its first sector, ");
                printAddress(out, cut.breaksAt);
                (void)std::fprintf(out, ", can't be read\n");
                break;
            case CutVerdict::kShort:
                (void)std::fprintf(out,
                                   "short, %d of %d bytes, then zero: ", static_cast<int>(cut.got),
                                   static_cast<int>(cut.want));
                printAddress(out, cut.breaksAt);
                (void)std::fprintf(out, " is missing or short\n");
                break;
        }
    }
}

void printSignature(std::FILE* out, const DiskFacts& disk) {
    if (disk.letter < 0) {
        (void)std::fprintf(out, "  signature: none\n");
        return;
    }
    const char letter = static_cast<char>(disk.letter);
    (void)std::fprintf(out, "  signature: yes, disk %s\n", printableName(&letter, 1));
    if (disk.letter == 'A') {
        printCuts(out, disk);
    } else {
        (void)std::fprintf(out, "  cuts: none, only disk A is cut\n");
    }
}

// ------------------------------------------------------------ disks

// One disk in full; for a file that is no D88 image only what the cutter
// makes of it, its signature and cuts, since its tracks are not tracks.
void printDisk(std::FILE* out, const DiskFacts& disk, bool isD88, bool listIds) {
    (void)std::fprintf(out, "\ndisk %d\n  offset: %lld\n", static_cast<int>(disk.index),
                       static_cast<long long>(disk.view.offset));
    printSize(out, disk.view, disk.size);
    if (!disk.selected) {
        (void)std::fprintf(out, "  (its header can't be read)\n");
        return;
    }
    if (isD88) {
        printName(out, disk.name);
        (void)std::fprintf(out, "  media: 0x%02X (%s)\n", disk.view.media,
                           mediaName(disk.view.media));
        (void)std::fprintf(out, "  write-protect: 0x%02X (%s)\n", disk.view.writeProtect,
                           writeProtectName(disk.view.writeProtect));
        if (disk.view.trackEntries == d88::kShortHeaderTracks) {
            (void)std::fprintf(out, "  header: %d bytes (%d track entries)\n",
                               d88::kShortHeaderSize, d88::kShortHeaderTracks);
        }
        printTracks(out, disk);
    }
    printSignature(out, disk);
    if (isD88 && listIds) printSectorIds(out, disk.view);
}

void printDisks(std::FILE* out, const ImageFacts& image, bool listIds) {
    const bool isD88 = image.judgement.verdict == ImageVerdict::kD88;
    static DiskFacts disk;
    std::int32_t previousOffset = 0;
    // After a read of the image failed, nothing more it yields can be told
    // from a damaged image: the report ends there.
    for (int d = 0; d < image.disks && readError() == 0; ++d) {
        switch (inspectDisk(d, previousOffset, image, disk)) {
            case DiskLook::kHeaderUnreadable:
                (void)std::fprintf(out, "\ndisk %d\n  (its header can't be read)\n", d);
                return;
            case DiskLook::kFoundAgain:
                (void)std::fprintf(
                    out,
                    "\ndisks %d to %d: disk %d again, found at the same offset as its "
                    "size field is 0\n",
                    d, static_cast<int>(image.disks) - 1, d - 1);
                return;
            case DiskLook::kSeen:
                break;
        }
        previousOffset = disk.view.offset;
        printDisk(out, disk, isD88, listIds);
    }
}

}  // namespace

Outcome reportImage(const cutter::PathChar* path, bool listIds, bool separated, int& error,
                    std::FILE* out) {
    static ImageFacts image;
    if (!openImage(path, image)) {
        error = errno;
        return Outcome::kNotOpened;
    }
    if (separated) (void)std::fprintf(out, "\n");
    (void)std::fprintf(out, "image: %s\nsize: %lld bytes\n", cutter::printablePath(path),
                       static_cast<long long>(image.head.fileSize));
    printVerdict(out, image);
    (void)std::fprintf(out, "disks: %d\n", static_cast<int>(image.disks));
    printDisks(out, image, listIds);
    error = readError();
    closeImage();
    return error == 0 ? Outcome::kShown : Outcome::kNotRead;
}

}  // namespace d88info
