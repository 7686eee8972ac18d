#include "judgements.h"

#include <algorithm>

namespace d88info {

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

ImageJudgement judgeImage(std::int32_t disks, const d88::ImageHead& head,
                          const d88::DiskView* first) {
    if (disks == 0) {
        return {head.fileSize == 0 ? ImageVerdict::kEmpty : ImageVerdict::kShorterThanHeader,
                d88::HeaderFault::kNone};
    }
    if (first == nullptr) return {ImageVerdict::kD88, d88::HeaderFault::kNone};
    const d88::HeaderFault fault = d88::firstHeaderFault(*first, head.fileSize);
    return {fault == d88::HeaderFault::kNone ? ImageVerdict::kD88 : ImageVerdict::kHeaderFault,
            fault};
}

namespace {

// The reader reads no byte at 2 GiB or more into the file, and holds no
// disk size of 2 GiB or more.
constexpr std::int64_t k2GiB = std::int64_t{1} << 31;

std::uint32_t headerSize(const d88::DiskView& disk) {
    return disk.trackEntries == d88::kShortHeaderTracks ? d88::kShortHeaderSize : d88::kHeaderSize;
}

}  // namespace

SizeJudgement judgeSize(const d88::DiskView& disk, bool last, std::int64_t fileSize) {
    const std::int64_t end = static_cast<std::int64_t>(disk.offset) + disk.sizeField;
    if (disk.sizeField >= k2GiB) return {SizeVerdict::kRefused, 0};
    if (end > k2GiB) return {SizeVerdict::kEndPast2GiB, 0};
    if (disk.sizeField < headerSize(disk)) return {SizeVerdict::kBelowHeader, 0};
    if (!last) return {SizeVerdict::kNextDiskStarts, end};
    if (end == fileSize) return {SizeVerdict::kAgreesWithFile, 0};
    if (end < fileSize) return {SizeVerdict::kFileGoesOn, fileSize - end};
    return {SizeVerdict::kFileEndsShort, end - fileSize};
}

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

int firstTrackAtStart(const d88::DiskView& disk, int track) {
    for (int t = 0; t < track; ++t) {
        if (disk.trackOffsets[t] == disk.trackOffsets[track]) return t;
    }
    return track;
}

TrackSummary summariseTrack(const d88::SectorView* records, int count) {
    TrackSummary summary = {0, 0, -2};
    for (int i = 0; i < count; ++i) {
        if (!records[i].reached) {
            ++summary.unreached;
            continue;
        }
        ++summary.reached;
        if (summary.sizeCode == -2) {
            summary.sizeCode = records[i].n;
        } else if (summary.sizeCode != records[i].n) {
            summary.sizeCode = -1;
        }
    }
    return summary;
}

Geometry emptyGeometry() {
    Geometry geometry = {};
    geometry.highestTrack = -1;
    return geometry;
}

void addTrack(Geometry& geometry, int track, const TrackSummary& summary) {
    geometry.unreached += summary.unreached;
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

namespace {

// A track holds more than 6 KiB only at high density.
constexpr long long kMostDoubleDensityBytes = 6144;
// Double-density disks of 40 cylinders (2D) use track indexes up to 83 or
// so; those of 80 cylinders (2DD) go past 100.
constexpr int kFirst2ddTrack = 100;

}  // namespace

int mediaOfGeometry(const Geometry& geometry, int media) {
    const Shape* common = nullptr;
    for (int s = 0; s < geometry.shapeCount; ++s) {
        if (common == nullptr || geometry.shapes[s].tracks > common->tracks) {
            common = &geometry.shapes[s];
        }
    }
    if (common == nullptr || common->sizeCode < 0 || common->sizeCode > d88::kMaxSizeCode) {
        return -1;
    }
    const long long bytes = static_cast<long long>(common->sectors) << (7 + common->sizeCode);
    if (bytes > kMostDoubleDensityBytes) return d88::kMedia2HD;
    switch (media) {
        case d88::kMedia1D:
        case d88::kMedia1DD:
            return media;  // one side: the track count tells nothing here
        case d88::kMedia2D:
        case d88::kMedia2DD:
        case d88::kMedia2HD:
            return geometry.highestTrack >= kFirst2ddTrack ? d88::kMedia2DD : d88::kMedia2D;
        default:
            return -1;
    }
}

// Sorting (ID, position) pairs finds the repeats without comparing each
// record with every other.
void findRepeats(const d88::SectorView* records, int count, bool* repeated) {
    static std::uint64_t keys[kMaxListed];
    count = std::min(count, kMaxListed);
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

WalkPlace walkPlace(const d88::SectorView& record) {
    if (record.pastDiskEnd) return WalkPlace::kPastDiskEnd;
    return record.reached ? WalkPlace::kReached : WalkPlace::kNotReached;
}

int trackOfId(const d88::SectorView& record) {
    return 2 * record.c + record.h;
}

bool listedAlike(const d88::SectorView& a, bool aRepeated, const d88::SectorView& b,
                 bool bRepeated) {
    return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n && aRepeated == bRepeated &&
           a.density == b.density && a.deleted == b.deleted && a.status == b.status &&
           walkPlace(a) == walkPlace(b);
}

CutReading judgeCut(const cutter::Cut& cut, std::int32_t got) {
    const std::int32_t want = cut.skip + cut.length;
    d88::SectorAddress at = cut.start;
    if (at.n >= 0 && at.n <= d88::kMaxSizeCode) {
        const std::int32_t sector = 128 << at.n;
        for (std::int32_t read = 0; read <= got - sector; read += sector) {
            at = d88::nextSector(at, cutter::kFirstSector, cutter::kLastSector);
        }
    }
    CutVerdict verdict = CutVerdict::kShort;
    if (got == want) {
        verdict = CutVerdict::kComplete;
    } else if (got == 0) {
        verdict = CutVerdict::kMissing;
    }
    return {verdict, want, got, at};
}

}  // namespace d88info
