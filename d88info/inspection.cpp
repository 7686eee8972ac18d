#include "inspection.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "d88_image.h"
#include "words.h"

namespace d88info {

namespace {

D88Image image;
d88::SectorView records[kMaxListed];
unsigned char work[cutter::kWorkBufferSize];

bool isD88(const ImageFacts& facts) {
    return facts.judgement.verdict == ImageVerdict::kD88;
}

// The tracks are counted within the disk, where the lookups walk; a start
// that several tracks share is walked once.
void countTracks(DiskFacts& facts) {
    facts.table = countTrackTable(facts.view);
    facts.present = 0;
    facts.geometry = emptyGeometry();
    for (int t = 0; t < facts.view.trackEntries; ++t) {
        const int first = firstTrackAtStart(facts.view, t);
        if (first == t) {
            facts.tracks[t] = summariseTrack(records, listTrack(t, false, records));
        } else {
            facts.tracks[t] = facts.tracks[first];
        }
        if (facts.tracks[t].reached + facts.tracks[t].unreached == 0) continue;
        ++facts.present;
        addTrack(facts.geometry, t, facts.tracks[t]);
    }
    facts.mediaOfTracks = mediaOfGeometry(facts.geometry, facts.view.media);
    facts.known =
        knownGeometry(facts.tracks, facts.view.trackEntries, facts.view.media, facts.mediaOfTracks);
}

// Reads the identification sector as the cutter does, and keeps how much
// of it was read and its first bytes, which say why a signature is not
// there.
void readSignature(DiskFacts& facts) {
    image.setSectorRange(cutter::kFirstSector, cutter::kLastSector);
    facts.letter = cutter::identifyDisk(image, work);
    std::memset(work, 0, cutter::kIdSectorSize);
    facts.idRead = image.readSector(cutter::kIdTrack, cutter::kIdC, cutter::kIdH, cutter::kIdR,
                                    cutter::kIdN, work, cutter::kIdSectorSize);
    std::memcpy(facts.idBytes, work, sizeof facts.idBytes);
}

// Reads every cut as the cutter would.
void readCuts(DiskFacts& facts) {
    facts.cutCount = 0;
    cutter::Cut cut;
    for (int k = 0; facts.cutCount < kMaxCuts && cutter::cutAt(k, cut); ++k) {
        const d88::SectorAddress& at = cut.start;
        const std::int32_t got =
            image.readSectors(at.track, at.c, at.h, at.r, at.n, work, cut.length);
        // The file is what the run read, then zero up to the cut's length;
        // a cut that reads nothing writes no file.
        facts.fileSums[facts.cutCount] = {};
        if (got > 0 && got <= cut.length && cut.length <= cutter::kWorkBufferSize) {
            std::memset(work + got, 0, static_cast<std::size_t>(cut.length - got));
            facts.fileSums[facts.cutCount] =
                checksumsOf(work, static_cast<std::size_t>(cut.length));
        }
        facts.cuts[facts.cutCount++] = {cut, judgeCut(cut, got)};
    }
}

// Gathers disk index; previousOffset is where the disk before it starts.
DiskListEnd inspectDisk(std::int32_t index, std::int32_t previousOffset,
                        const ImageFacts& imageFacts, DiskFacts& facts) {
    facts = {};
    facts.index = index;
    facts.letter = -1;
    if (!image.describeDisk(index, facts.view)) return DiskListEnd::kHeaderUnreadable;
    // A size field of 0 makes the search find the same header again, up to
    // the last disk it counts.
    if (index > 0 && facts.view.offset == previousOffset) return DiskListEnd::kFoundAgain;
    facts.ofContainer = !isOwnImage(imageFacts.container);
    facts.suspectTrack = imageFacts.container.suspectTrack;
    facts.size = judgeSize(facts.view, index + 1 == imageFacts.disks, imageFacts.head.fileSize);
    facts.selected = image.selectDisk(index);
    if (!facts.selected) return DiskListEnd::kNone;
    std::memcpy(facts.name, image.diskName(), sizeof facts.name);
    if (!facts.ofContainer) {
        facts.sums = checksumsOfFile(imageFacts.path, facts.view.offset, facts.view.sizeField);
    }
    // A file that is no D88 image has no tracks worth counting: only what
    // the cutter makes of its disks is gathered.
    if (isD88(imageFacts)) countTracks(facts);
    readSignature(facts);
    if (facts.letter == 'A') readCuts(facts);
    return DiskListEnd::kNone;
}

void inspectDisks(ImageFacts& facts) {
    std::int32_t previousOffset = 0;
    // After a read of the image failed, nothing more it yields can be told
    // from a damaged image.
    for (int d = 0; d < facts.disks; ++d) {
        if (image.readError() != 0) {
            facts.end = DiskListEnd::kReadError;
            break;
        }
        facts.end = inspectDisk(d, previousOffset, facts, facts.disk[d]);
        if (facts.end != DiskListEnd::kNone) break;
        previousOffset = facts.disk[d].view.offset;
        facts.inspected = d + 1;
    }
    if (facts.end == DiskListEnd::kNone && facts.inspected == d88::kMaxDisks &&
        image.moreDisksAfterLast()) {
        facts.end = DiskListEnd::kMoreDisks;
    }
    facts.readError = image.readError();
}

}  // namespace

int signatureDisk(const ImageFacts& facts) {
    for (int d = 0; d < facts.inspected; ++d) {
        if (facts.disk[d].letter >= 0) return d;
    }
    return -1;
}

const ImageFacts* inspectImage(const cutter::PathChar* path) {
    static ImageFacts facts;
    facts.disks = 0;
    facts.inspected = 0;
    facts.end = DiskListEnd::kNone;
    facts.readError = 0;
    facts.head = {};
    errno = 0;
    if (!image.open(path) || !image.describeImage(facts.head)) {
        const int error = errno;
        closeImage();
        errno = error;
        return nullptr;
    }
    facts.container = image.container();
    facts.path = path;
    facts.sums = checksumsOfFile(path, 0, facts.container.fileSize);
    facts.disks = image.diskCount();
    d88::DiskView first = {};
    const bool firstRead = facts.disks > 0 && image.describeDisk(0, first);
    facts.judgement = judgeImage(facts.disks, facts.head, firstRead ? &first : nullptr);
    // A file of a format named and not read presents nothing: it is told
    // by its format, not by what a D88 header would lack.
    if (isNotRead(facts.container))
        facts.judgement = {ImageVerdict::kNotRead, d88::HeaderFault::kNone};
    inspectDisks(facts);
    // A disk that carries the signature is cut whatever the first header
    // says: the file is a D88 image with an odd first disk, and its disks
    // are gathered again as a D88 image's.
    if (facts.judgement.verdict == ImageVerdict::kHeaderFault && signatureDisk(facts) >= 0) {
        facts.judgement.verdict = ImageVerdict::kD88;
        facts.inspected = 0;
        facts.end = DiskListEnd::kNone;
        inspectDisks(facts);
    }
    return &facts;
}

int readError() {
    return image.readError();
}

// The reader closes its file when open is given no path.
void closeImage() {
    (void)image.open();
}

bool listDisk(std::int32_t index) {
    return image.selectDisk(index);
}

// Every listing of a track's records is made here: within the disk, or on
// past its end where a listing is printed.
int listTrack(int track, bool pastDiskEnd, d88::SectorView* dest) {
    return image.describeTrack(
        track, dest, kMaxListed,
        pastDiskEnd ? d88::ListingReach::kPastDiskEnd : d88::ListingReach::kWithinDisk);
}

}  // namespace d88info

namespace d88info {

namespace {

// The disk being mapped: its facts, its cut sectors, and the records of
// each track start inside it, walked when first asked for.
const DiskFacts* mapped = nullptr;
CutSector mappedSectors[kMaxCutSectors];
int mappedSectorCount = 0;
std::vector<d88::SectorView> startRecords[d88::kMaxTracks];
bool startListed[d88::kMaxTracks];

}  // namespace

bool cutIsSuspect(const DiskFacts& disk, int k) {
    return disk.suspectTrack >= 0 && k >= 0 && k < disk.cutCount &&
           cutReadsFrom(disk.cuts[k], disk.suspectTrack);
}

int mapDisk(const DiskFacts& disk) {
    mapped = &disk;
    mappedSectorCount = cutSectors(disk.cuts, disk.cutCount, mappedSectors, kMaxCutSectors);
    for (bool& listed : startListed) listed = false;
    if (!listDisk(disk.index)) return 0;
    return mapTrackCount(disk.tracks, disk.view.trackEntries, disk.known, disk.letter == 'A');
}

int mapRow(int track, MapCell* cells, bool& present, int& c, int& h) {
    present = false;
    c = track >> 1;
    h = track & 1;
    if (mapped == nullptr || track < 0 || track >= mapped->view.trackEntries) return 0;
    const int first = firstTrackAtStart(mapped->view, track);
    std::vector<d88::SectorView>& inside = startRecords[first];
    if (!startListed[first]) {
        const int count = listTrack(first, false, records);
        inside.assign(records, records + count);
        startListed[first] = true;
    }
    present = !inside.empty();
    if (present) {
        c = inside[0].c;
        h = inside[0].h;
    }
    // A flux dump's tracks each start on their own: its records are the
    // presented track's sectors, in order.
    const d88::TrackQuality& quality = image.container().quality[track];
    return mapTrack(track, inside.data(), static_cast<int>(inside.size()), mappedSectors,
                    mappedSectorCount, cells, quality.stored ? &quality : nullptr,
                    mapped->suspectTrack >= 0 && track >= mapped->suspectTrack);
}

}  // namespace d88info
