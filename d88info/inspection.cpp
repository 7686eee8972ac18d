#include "inspection.h"

#include <cerrno>
#include <cstring>

#include "d88_image.h"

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
    static TrackSummary summaries[d88::kMaxTracks];
    facts.table = countTrackTable(facts.view);
    facts.present = 0;
    facts.geometry = emptyGeometry();
    for (int t = 0; t < facts.view.trackEntries; ++t) {
        const int first = firstTrackAtStart(facts.view, t);
        if (first == t) {
            summaries[t] = summariseTrack(records, listTrack(t, false, records));
        } else {
            summaries[t] = summaries[first];
        }
        if (summaries[t].reached + summaries[t].unreached == 0) continue;
        ++facts.present;
        addTrack(facts.geometry, t, summaries[t]);
    }
    facts.mediaOfTracks = mediaOfGeometry(facts.geometry, facts.view.media);
}

// Reads every cut as the cutter would.
void readCuts(DiskFacts& facts) {
    facts.cutCount = 0;
    cutter::Cut cut;
    for (int k = 0; facts.cutCount < kMaxCuts && cutter::cutAt(k, cut); ++k) {
        const d88::SectorAddress& at = cut.start;
        const std::int32_t got =
            image.readSectors(at.track, at.c, at.h, at.r, at.n, work, cut.skip + cut.length);
        CutFacts& entry = facts.cuts[facts.cutCount++];
        std::memcpy(entry.name, cut.name, sizeof entry.name);
        entry.reading = judgeCut(cut, got);
    }
}

}  // namespace

bool openImage(const cutter::PathChar* path, ImageFacts& facts) {
    facts = {};
    errno = 0;
    if (!image.open(path) || !image.describeImage(facts.head)) {
        const int error = errno;
        closeImage();
        errno = error;
        return false;
    }
    facts.disks = image.diskCount();
    d88::DiskView first = {};
    const bool firstRead = facts.disks > 0 && image.describeDisk(0, first);
    facts.judgement = judgeImage(facts.disks, facts.head, firstRead ? &first : nullptr);
    return true;
}

int readError() {
    return image.readError();
}

// The reader closes its file when open is given no path.
void closeImage() {
    (void)image.open();
}

DiskLook inspectDisk(std::int32_t index, std::int32_t previousOffset, const ImageFacts& imageFacts,
                     DiskFacts& facts) {
    facts = {};
    facts.index = index;
    facts.letter = -1;
    if (!image.describeDisk(index, facts.view)) return DiskLook::kHeaderUnreadable;
    // A size field of 0 makes the search find the same header again, up to
    // the last disk it counts.
    if (index > 0 && facts.view.offset == previousOffset) return DiskLook::kFoundAgain;
    facts.size = judgeSize(facts.view, index + 1 == imageFacts.disks, imageFacts.head.fileSize);
    facts.selected = image.selectDisk(index);
    if (!facts.selected) return DiskLook::kSeen;
    std::memcpy(facts.name, image.diskName(), sizeof facts.name);
    if (isD88(imageFacts)) countTracks(facts);
    image.setSectorRange(cutter::kFirstSector, cutter::kLastSector);
    facts.letter = cutter::identifyDisk(image, work);
    if (facts.letter == 'A') readCuts(facts);
    return DiskLook::kSeen;
}

// Every listing of a track's records is made here. Within the disk, the
// listing ends before the first record past the disk's end, as the reader's
// walk does when told so.
int listTrack(int track, bool pastDiskEnd, d88::SectorView* dest) {
    // The reach goes here: pastDiskEnd ? d88::ListingReach::kPastDiskEnd
    // : d88::ListingReach::kWithinDisk, as describeTrack's last argument.
    int listed = image.describeTrack(track, dest, kMaxListed);
    if (!pastDiskEnd) {
        int within = 0;
        while (within < listed && !dest[within].pastDiskEnd) ++within;
        listed = within;
    }
    return listed;
}

}  // namespace d88info
