// The least a cut pass can cost, to measure the cutter against: for each
// disk A of a regular image (every track present, records in order, 26
// sectors of 256 bytes), one read of each group of tracks the cuts run over,
// then per file an open, a write, a flush, a close and a rename; and one
// flush of the folder at the end, as the cutter makes. It trusts the image
// and checks nothing, so it is for the benchmark's own images only.
//
//   minimal_cut IMAGE      writes the files into the current folder
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "disk_layout.h"

namespace {

constexpr std::int64_t kHeaderSize = 0x2B0;
constexpr std::int64_t kRecord = 16 + 256;
constexpr int kSectorsPerTrack = 26;
constexpr int kMaxGroups = 8;

struct Group {
    int first;
    int last;
};

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

int lastTrackOf(const cutter::Cut& cut) {
    const int sectors = cut.length / 256;
    return cut.start.track + (cut.start.r - 1 + sectors - 1) / kSectorsPerTrack;
}

// The runs of tracks the cuts read, neighbours joined.
int trackGroups(Group* groups) {
    int count = 0;
    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        const Group g = {cut.start.track, lastTrackOf(cut)};
        int i = 0;
        while (i < count && (g.first > groups[i].last + 1 || g.last + 1 < groups[i].first)) ++i;
        if (i == count) {
            groups[count++] = g;
        } else {
            if (g.first < groups[i].first) groups[i].first = g.first;
            if (g.last > groups[i].last) groups[i].last = g.last;
        }
    }
    return count;
}

unsigned char groupBytes[kMaxGroups][8 * kSectorsPerTrack * kRecord];
unsigned char fileBytes[cutter::kWorkBufferSize];

bool writeFile(const char* name, const unsigned char* bytes, std::size_t length) {
    char temporary[64];
    (void)std::snprintf(temporary, sizeof temporary, ".%s.minimal", name);
    const int file = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) return false;
    const bool written =
        ::write(file, bytes, length) == static_cast<ssize_t>(length) && ::fdatasync(file) == 0;
    return ::close(file) == 0 && written && std::rename(temporary, name) == 0;
}

// The data of a cut's sectors, taken from its group in record order.
void gather(const cutter::Cut& cut, const Group& group, const unsigned char* bytes) {
    const std::int64_t first =
        (cut.start.track - group.first) * kSectorsPerTrack + (cut.start.r - 1);
    for (std::int32_t at = 0; at < cut.length; at += 256) {
        std::memcpy(fileBytes + at, bytes + (first + at / 256) * kRecord + 16, 256);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int image = ::open(argv[1], O_RDONLY);
    if (image < 0) return 1;
    Group groups[kMaxGroups];
    const int groupCount = trackGroups(groups);
    unsigned char header[kHeaderSize];
    for (std::int64_t disk = 0;
         ::pread(image, header, sizeof header, disk) == static_cast<ssize_t>(sizeof header) &&
         le32(header + 0x1C) != 0;
         disk += le32(header + 0x1C)) {
        // The benchmark's disks A are named so; no identification sector is read.
        if (std::memcmp(header, "DISK A", 7) != 0) continue;
        for (int g = 0; g < groupCount; ++g) {
            const std::int64_t start = le32(header + 0x20 + 4 * groups[g].first);
            const std::size_t size =
                static_cast<std::size_t>(groups[g].last - groups[g].first + 1) * kSectorsPerTrack *
                kRecord;
            if (::pread(image, groupBytes[g], size, disk + start) != static_cast<ssize_t>(size))
                return 1;
        }
        cutter::Cut cut;
        for (int k = 0; cutter::cutAt(k, cut); ++k) {
            int g = 0;
            while (cut.start.track < groups[g].first || cut.start.track > groups[g].last) ++g;
            gather(cut, groups[g], groupBytes[g]);
            if (!writeFile(cut.name, fileBytes, static_cast<std::size_t>(cut.length))) return 1;
        }
    }
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder >= 0 && ::fsync(folder) == 0 && ::close(folder) == 0 ? 0 : 1;
}
