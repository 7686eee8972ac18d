// Fuzzes the reader against its plain model: the input is an image file of
// any container; every disk found is selected, its name and media byte
// read, and a spread of tracks listed and read with sectors and runs of
// many sizes, under several sector ranges, each question put to the reader
// and to the model. The first answer that differs stops the run with both
// answers. Then the read-only view is checked against the lookups it
// explains.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d88_image.h"
#include "fuzz_support.h"
#include "reader_comparison.h"

using fuzzsupport::check;

namespace {

const int kTracks[] = {0, 1, 2, 12, 13, 21, 91, 150, 153, 163, 164, -1};
constexpr int kMaxListed = 256;

unsigned char ids[4 * kMaxListed];
unsigned char sector[65536];
d88::SectorView records[kMaxListed];

// The view of a track lists what listSectorIds lists, and more only past
// the disk's end; a record it marks reached that is the first with its ID
// is what readSector finds.
void checkTrackView(D88Image& image, int track) {
    const int listed = image.listSectorIds(track, ids, sizeof ids) / 4;
    const int count = image.describeTrack(track, records, kMaxListed);
    check(count >= listed, "describeTrack lists what listSectorIds lists");
    for (int i = listed; i < count; ++i) {
        check(records[i].pastDiskEnd && !records[i].reached,
              "describeTrack lists more only past the disk's end");
    }
    for (int i = 0; i < listed && i < 8; ++i) {
        const d88::SectorView& s = records[i];
        check(ids[4 * i] == s.c && ids[4 * i + 1] == s.h && ids[4 * i + 2] == s.r &&
                  ids[4 * i + 3] == s.n,
              "describeTrack gives the IDs listSectorIds gives");
        bool first = true;
        for (int j = 0; j < i && first; ++j) {
            first = std::memcmp(ids + 4 * j, ids + 4 * i, 4) != 0;
        }
        if (!first) continue;
        const int got = image.readSector(track, s.c, s.h, s.r, s.n, sector, 65535);
        // A reached record's data may be cut short by the end of the disk.
        check(s.reached ? got <= s.dataLength : got == 0,
              "a record is reached exactly when readSector finds it");
    }
}

void checkViews(D88Image& image, const std::string& path) {
    check(image.open(path.c_str()), "a regular file opens");
    const int disks = image.diskCount();
    for (int d = -1; d <= disks && d < 8; ++d) {
        const bool selected = image.selectDisk(d);
        d88::DiskView view;
        check(image.describeDisk(d, view) == selected, "a disk that can be selected is described");
        check(!selected || view.media == image.mediaType(),
              "the view gives the media byte the selection has");
        check(!selected || view.trackEntries == 160 || view.trackEntries == 164,
              "a table has 160 or 164 entries");
        if (!selected) continue;
        for (int track : kTracks) checkTrackView(image, track);
    }
    check(image.open(), "closing succeeds");
    d88::ImageHead head;
    check(!image.describeImage(head), "a closed reader describes no image");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::keepStandardError();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Named as the first file of a KryoFlux stream set, so that a stream
    // is read as its own track 0; any other format ignores the name.
    static const std::string path = fuzzsupport::scratchDir() + "/track00.0.raw";
    static D88Image image;  // one reader for every input: each open replaces the last
    fuzzsupport::writeImage(path, data, size);
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::string difference =
        readermodel::compareReaderWithModel(image, path, bytes, {{0, bytes}});
    if (!difference.empty()) fuzzsupport::fail("the reader and its model differ: " + difference);
    checkViews(image, path);
    return 0;
}
