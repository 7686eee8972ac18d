// d88info: says what is in a D88 image, and why the cutter cuts what it
// cuts from it. It only reads.
//
//   d88info [-t] [--] IMAGE...
//
// For each image: its size and disks; for each disk its place, size, name,
// media byte, tracks and geometry, whether it carries the software's disk
// signature and, for a disk A, how each of the cutter's fourteen cuts reads.
// With -t, every track's sector IDs in file order.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

#include "d88_format.h"
#include "d88_image.h"
#include "disk_geometry.h"
#include "disk_layout.h"

namespace {

const char kUsage[] =
    "usage: d88info [-t] [--] IMAGE...\n"
    "  Shows the disks in each D88 image, their tracks and geometry, whether\n"
    "  each carries the disk signature, and for a disk A how each of the\n"
    "  cutter's files reads: complete, short or missing.\n"
    "  -t  also list every track's sector IDs (C H R N) in file order\n";

// Room for the IDs of a track of up to 1024 sectors.
constexpr int kMaxListed = 1024;

D88Image image;
unsigned char ids[4 * kMaxListed];
unsigned char work[cutter::kWorkBufferSize];

// The errno of the first write to standard output that failed, or 0.
int outputError = 0;

// Flushes standard output and notes why a write to it failed. Whatever was
// printed after a failed write waits in the buffer, so the flush fails in
// its turn and says why; only at the end does a failure with nothing left
// to flush count without its reason.
void checkStandardOutput(bool atEnd) {
    if (outputError != 0) return;
    errno = 0;
    if (std::fflush(stdout) != 0) {
        outputError = errno != 0 ? errno : EIO;
    } else if (atEnd && std::ferror(stdout) != 0) {
        outputError = EIO;
    }
}

// What the disk's own header says, read beside the reader: the reader
// keeps a disk's offset, size and track table to itself.
struct Header {
    std::int64_t offset;
    std::uint32_t size;
    std::uint32_t trackOffsets[d88::kMaxTracks];
};

bool readHeader(std::FILE* file, std::int64_t offset, Header& header) {
    unsigned char bytes[d88::kHeaderSize];
    if (offset > INT32_MAX || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
        return false;
    }
    header.offset = offset;
    header.size = d88::le32(bytes + d88::kDiskSizeOffset);
    for (std::size_t t = 0; t < d88::kMaxTracks; ++t) {
        header.trackOffsets[t] = d88::le32(bytes + d88::kTrackTableOffset + 4 * t);
    }
    return true;
}

const char* mediaName(int media) {
    switch (media) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        default:
            return "unknown";
    }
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

void printSize(const Header& header, std::int64_t nextStart, bool last, std::int64_t fileSize) {
    std::printf("  size: %lu", static_cast<unsigned long>(header.size));
    const std::int64_t end = header.offset + header.size;
    if (header.size > INT32_MAX || end > INT32_MAX) {
        std::printf(" (refused: its end lies 2 GiB or more into the file)\n");
    } else if (header.size < d88::kHeaderSize) {
        std::printf(" (less than its own header)\n");
    } else if (!last) {
        std::printf(" (the next disk starts at %lld)\n", static_cast<long long>(nextStart));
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

// How many tracks have how many sectors of which size code; -1 stands for
// a track whose sectors have several size codes.
struct Shape {
    int sectors;
    int sizeCode;
    int tracks;
};

int listTrack(int track) {
    return image.listSectorIds(track, ids, sizeof ids) / 4;
}

// The C H R N of the i-th sector listed.
const unsigned char* idAt(int i) {
    return ids + 4 * static_cast<std::size_t>(i);
}

int sizeCodeOf(int sectors) {
    for (int i = 1; i < sectors; ++i) {
        if (idAt(i)[3] != idAt(0)[3]) return -1;
    }
    return idAt(0)[3];
}

void printTracks(const Header& header) {
    int inTable = 0;
    int pastSize = 0;
    for (const std::uint32_t offset : header.trackOffsets) {
        if (offset == 0) continue;
        ++inTable;
        if (offset > header.size) ++pastSize;
    }
    Shape shapes[d88::kMaxTracks] = {};
    int shapeCount = 0;
    int present = 0;
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        const int sectors = listTrack(t);
        if (sectors == 0) continue;
        ++present;
        const int sizeCode = sizeCodeOf(sectors);
        int s = 0;
        while (s < shapeCount && (shapes[s].sectors != sectors || shapes[s].sizeCode != sizeCode))
            ++s;
        if (s == shapeCount) shapes[shapeCount++] = {sectors, sizeCode, 0};
        ++shapes[s].tracks;
    }
    std::printf("  tracks: %d present (%d in the track table", present, inTable);
    if (pastSize > 0) std::printf(", %d of them past the disk's size", pastSize);
    std::printf(")\n  geometry:");
    if (shapeCount == 0) std::printf(" none");
    for (int s = 0; s < shapeCount; ++s) {
        std::printf("%s %d track%s of %d sector%s", s == 0 ? "" : ";", shapes[s].tracks,
                    shapes[s].tracks == 1 ? "" : "s", shapes[s].sectors,
                    shapes[s].sectors == 1 ? "" : "s");
        if (shapes[s].sizeCode < 0) {
            std::printf(", mixed size codes");
        } else if (shapes[s].sizeCode <= d88::kMaxSizeCode) {
            std::printf(", N %d (%lld bytes)", shapes[s].sizeCode, 128LL << shapes[s].sizeCode);
        } else {
            std::printf(", N %d", shapes[s].sizeCode);
        }
    }
    std::printf("\n");
}

void printAddress(const d88::SectorAddress& a) {
    std::printf("track %d C %d H %d R %d N %d", a.track, a.c, a.h, a.r, a.n);
}

// Reads every cut as the cutter would and says how far each run gets.
void printCuts() {
    std::printf("  cuts:\n");
    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        const std::int32_t want = cut.skip + cut.length;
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

bool sameId(int i, int j) {
    return std::memcmp(idAt(i), idAt(j), 4) == 0;
}

void printSectorIds() {
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        const int sectors = listTrack(t);
        if (sectors == 0) continue;
        std::printf("  track %3d:", t);
        for (int i = 0; i < sectors; ++i) {
            const unsigned char* id = idAt(i);
            std::printf(" %d/%d/%d/%d", id[0], id[1], id[2], id[3]);
            bool repeated = false;
            for (int j = 0; j < i && !repeated; ++j) repeated = sameId(i, j);
            if (repeated) std::printf("[repeat]");
            if (2 * id[0] + id[1] != t) std::printf("[C H say track %d]", 2 * id[0] + id[1]);
        }
        std::printf("\n");
    }
}

std::int64_t fileSize(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    return std::ftell(file);
}

// The errno of a read of the image that failed, by the reader or on file.
int readError(std::FILE* file) {
    if (image.readError() != 0) return image.readError();
    return std::ferror(file) != 0 ? EIO : 0;
}

bool showImage(const char* path, bool listIds) {
    // The reader's open first: it refuses what can't be an image, a pipe say.
    std::FILE* file = image.open(path) ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        (void)image.open();
        (void)std::fprintf(stderr, "d88info: cannot open %s\n", path);
        return false;
    }
    const std::int64_t size = fileSize(file);
    const int disks = image.diskCount();
    std::printf("image: %s\nsize: %lld bytes\ndisks: %d\n", path, static_cast<long long>(size),
                disks);

    Header header;
    bool haveHeader = disks > 0 && readHeader(file, 0, header);
    for (int d = 0; d < disks && haveHeader; ++d) {
        const std::int64_t next = header.offset + header.size;
        Header following;
        const bool last = d + 1 == disks || !readHeader(file, next, following);
        std::printf("\ndisk %d\n  offset: %lld\n", d, static_cast<long long>(header.offset));
        printSize(header, next, last, size);
        if (!image.selectDisk(d)) {
            std::printf("  (its header can't be read)\n");
            break;
        }
        printName(image.diskName());
        std::printf("  media: 0x%02X (%s)\n", image.mediaType(), mediaName(image.mediaType()));
        printTracks(header);
        printSignature();
        if (listIds) printSectorIds();
        if (readError(file) != 0) break;
        header = following;
        haveHeader = !last;
    }
    const int error = readError(file);
    (void)std::fclose(file);
    (void)image.open();
    checkStandardOutput(false);
    if (error != 0) {
        (void)std::fprintf(stderr, "d88info: cannot read %s: %s\n", path, std::strerror(error));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes as everywhere else: LF line ends, so that reports diff.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    // A reader of the report that goes away makes a write fail, which is
    // said at the end, instead of killing the program.
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
    bool listIds = false;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        }
        if (std::strcmp(argv[first], "--help") == 0) {
            (void)std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[first], "-t") != 0) {
            (void)std::fprintf(stderr, "d88info: unknown option %s\n%s", argv[first], kUsage);
            return 2;
        }
        listIds = true;
    }
    if (first == argc) {
        (void)std::fputs(kUsage, stderr);
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; ++i) {
        if (i > first) std::printf("\n");
        if (!showImage(argv[i], listIds)) status = 1;
    }
    checkStandardOutput(true);
    errno = 0;
    if (std::fclose(stdout) != 0 && outputError == 0) outputError = errno != 0 ? errno : EIO;
    if (outputError != 0) {
        (void)std::fprintf(stderr, "d88info: cannot write standard output: %s\n",
                           std::strerror(outputError));
        status = 1;
    }
    return status;
}
