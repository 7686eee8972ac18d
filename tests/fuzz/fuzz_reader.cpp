// Fuzzes the reader: the input is an image file; every disk found is
// selected, its name and media byte read, and a spread of tracks listed
// and read with sectors and runs of many sizes, under several sector ranges.
// The read-only view is checked against the lookups on the way.
#include <cstdint>
#include <cstring>
#include <string>

#include "d88_image.h"
#include "fuzz_support.h"

using fuzzsupport::check;

namespace {

constexpr std::size_t kGuard = 64;
constexpr unsigned char kFill = 0xA5;

// Destinations with room for the largest call plus a guard. Only a window
// past what a call may write is filled and checked: a write beyond the
// arrays themselves is AddressSanitizer's to catch.
unsigned char sector[65536 + kGuard];
unsigned char run[(1 << 20) + kGuard];
unsigned char ids[1024 + kGuard];

void fill(unsigned char* bytes, std::size_t from, std::size_t to) {
    std::memset(bytes + from, kFill, to - from);
}

void checkUntouched(const unsigned char* bytes, std::size_t from, std::size_t to,
                    const char* what) {
    for (std::size_t i = from; i < to; ++i) check(bytes[i] == kFill, what);
}

std::size_t clampSize(int value, std::size_t limit) {
    if (value <= 0) return 0;
    return static_cast<std::size_t>(value) < limit ? static_cast<std::size_t>(value) : limit;
}

const int kTracks[] = {0, 1, 2, 12, 13, 21, 91, 150, 153, 163, 164, -1};
const int kCapacities[] = {-4, 0, 3, 10, 1024};
const int kMaxima[] = {-1, 0, 1, 255, 256, 65535, INT32_MAX};
const int kSizeCodes[] = {-1, 0, 1, 2, 3, 8, 23, 24, 255};
const int kTotals[] = {INT32_MIN, -1, 0, 1, 255, 256, 300, 22528, 1 << 20};
const int kRanges[][2] = {{1, 26}, {1, 16}, {0, 255}, {5, 3}, {-1, 300}};

int listTrack(D88Image& image, int track) {
    int listed = 0;
    for (int capacity : kCapacities) {
        const std::size_t room = clampSize(capacity, 1024);
        fill(ids, 0, room + kGuard);
        listed = image.listSectorIds(track, ids, capacity);
        check(listed >= 0 && listed % 4 == 0 && static_cast<std::size_t>(listed) <= room,
              "listSectorIds stays within its capacity");
        checkUntouched(ids, static_cast<std::size_t>(listed), room + kGuard,
                       "listSectorIds writes no more than it says");
    }
    return listed;
}

void readListedSectors(D88Image& image, int track, int listed) {
    for (int i = 0; i < listed && i < 8 * 4; i += 4) {
        const int c = ids[i], h = ids[i + 1], r = ids[i + 2], n = ids[i + 3];
        for (int max : kMaxima) {
            const std::size_t probe = clampSize(max, 1024) + kGuard;
            fill(sector, 0, probe);
            const int got = image.readSector(track, c, h, r, n, sector, max);
            check(got >= 0 && got <= (max > 0 ? max : 0) && got <= 65535,
                  "readSector yields what fits");
            if (static_cast<std::size_t>(got) < probe) {
                checkUntouched(sector, static_cast<std::size_t>(got), probe,
                               "readSector writes no more than it says");
            }
        }
    }
}

void readRuns(D88Image& image, int track, int c, int h, int r) {
    for (int size : kSizeCodes) {
        for (int total : kTotals) {
            const std::size_t end = clampSize(total, 1 << 20);
            fill(run, end, end + kGuard);
            const int got = image.readSectors(track, c, h, r, size, run, total);
            check(got >= 0 && static_cast<std::size_t>(got) <= end,
                  "readSectors yields at most the total");
            checkUntouched(run, end, end + kGuard, "readSectors writes inside its total");
        }
    }
}

// The view of a track lists what listSectorIds lists, and a record it
// marks reached that is the first with its ID is what readSector finds.
void describeTrack(D88Image& image, int track, int listed) {
    static d88::SectorView records[256];
    const int count = image.describeTrack(track, records, 256);
    // The listing goes on past the disk's end, where listSectorIds stops.
    check(count * 4 >= listed, "describeTrack lists what listSectorIds lists");
    for (int i = listed / 4; i < count; ++i) {
        check(records[i].pastDiskEnd && !records[i].reached,
              "describeTrack lists more only past the disk's end");
    }
    for (int i = 0; i < listed / 4 && i < 8; ++i) {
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
        // A reached record's data may be cut short by the end of the file.
        check(s.reached ? got <= s.dataLength : got == 0,
              "a record is reached exactly when readSector finds it");
    }
}

void readTrack(D88Image& image, int track) {
    const int listed = listTrack(image, track);
    describeTrack(image, track, listed);
    readListedSectors(image, track, listed);
    fill(sector, 0, 256);
    check(image.readSector(track, 256, -1, 300, 1, sector, 256) == 0,
          "bytes never match 256, -1, 300");
    // Runs from the first sector the track lists, under every sector range.
    if (listed == 0) return;
    const int c = ids[0], h = ids[1], r = ids[2];
    for (const auto& range : kRanges) {
        image.setSectorRange(range[0], range[1]);
        readRuns(image, track, c, h, r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzzsupport::scratchDir() + "/image.d88";
    static D88Image image;  // one reader for every input: each open replaces the last
    fuzzsupport::writeImage(path, data, size);

    check(image.open(path.c_str()), "a regular file opens");
    const int disks = image.diskCount();
    check(disks >= 0 && disks <= 64, "at most 64 disks");
    d88::ImageHead head;
    check(image.describeImage(head) && head.fileSize == static_cast<std::int64_t>(size) &&
              head.length == static_cast<std::int32_t>(size < 16 ? size : 16) &&
              std::memcmp(head.bytes, data, static_cast<std::size_t>(head.length)) == 0,
          "the image's size and first bytes are the input's");
    check(size >= 688 || disks == 0, "no disk in less than a header");

    for (int d = -1; d <= disks; ++d) {
        const bool selected = image.selectDisk(d);
        check(selected == (d >= 0 && d < disks), "only a disk that was found can be selected");
        check(std::strlen(image.diskName()) <= 16, "the name has at most 16 bytes");
        const int media = image.mediaType();
        check(selected ? media >= 0 && media <= 255 : media == -1, "the media byte is a byte");
        d88::DiskView view;
        check(image.describeDisk(d, view) == selected, "a disk that can be selected is described");
        check(!selected || view.media == media, "the view gives the media byte the selection has");
        check(!selected || view.trackEntries == 160 || view.trackEntries == 164,
              "a table has 160 or 164 entries");
        if (d >= 8) {
            listTrack(image, 1);
            continue;  // the later disks of a long file get a lighter pass
        }
        for (int track : kTracks) readTrack(image, track);
    }

    check(image.open(), "closing succeeds");
    check(image.diskCount() == 0 && image.mediaType() == -1, "a closed reader has no disks");
    check(image.readSector(1, 0, 1, 1, 1, sector, 256) == 0, "a closed reader reads nothing");
    check(!image.describeImage(head), "a closed reader describes no image");
    return 0;
}
