// d88info: says what is in a D88 image, and why the cutter cuts what it
// cuts from it. It only reads.
//
//   d88info [-t] [-h] [-V] [--] IMAGE...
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
#endif

#include "d88_format.h"
#include "d88_image.h"
#include "disk_geometry.h"
#include "disk_layout.h"
#include "paths.h"

namespace {

using cutter::argumentIs;
using cutter::PathChar;

const char kUsage[] =
    "usage: d88info [-t] [-h] [-V] [--] IMAGE...\n"
    "  Shows the disks in each D88 image, their tracks and geometry, whether\n"
    "  each carries the disk signature, and for a disk A how each of the\n"
    "  cutter's files reads: complete, short or missing.\n"
    "  -t             also list every track's sector IDs (C H R N) in file order\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end the options, for an IMAGE whose name starts with -\n"
    "  Options may follow the images. The reports go to standard output, one\n"
    "  blank line between two; an image that can't be opened is named on\n"
    "  standard error. Exit status: 0 when every image was read, 1 when one\n"
    "  could not be opened, 2 for a wrong command line.\n";

// Room for the IDs of a track of up to 1024 sectors.
constexpr int kMaxListed = 1024;

D88Image image;
unsigned char ids[4 * kMaxListed];
unsigned char work[cutter::kWorkBufferSize];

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

std::FILE* openToRead(const PathChar* path) {
#ifdef _WIN32
    return _wfopen(path, L"rb");
#else
    return std::fopen(path, "rb");
#endif
}

// error is the errno value that the failing open left.
void reportCannotOpen(const char* path, int error) {
    (void)std::fprintf(stderr, "d88info: cannot open %s: %s\n", path,
                       std::strerror(error != 0 ? error : EIO));
}

// Reports on the image; separated puts a blank line before the report,
// which follows another.
bool showImage(const PathChar* imagePath, bool listIds, bool separated) {
    errno = 0;
    std::FILE* file = openToRead(imagePath);
    if (file == nullptr || !image.open(imagePath)) {
        const int error = errno;
        if (file != nullptr) (void)std::fclose(file);
        reportCannotOpen(cutter::printablePath(imagePath), error);
        return false;
    }
    const char* path = cutter::printablePath(imagePath);
    if (separated) std::printf("\n");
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
        header = following;
        haveHeader = !last;
    }
    (void)std::fclose(file);
    (void)image.open();
    return true;
}

// Options may stand anywhere before "--", as GNU tools take them; all are
// read before the first image is shown.
int runProgram(int argc, PathChar** argv) {
    bool listIds = false;
    int images = 0;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const PathChar* argument = argv[i];
        if (!options || !cutter::isOption(argument)) {
            ++images;
        } else if (argumentIs(argument, "--")) {
            options = false;
        } else if (argumentIs(argument, "-h") || argumentIs(argument, "--help")) {
            (void)std::fputs(kUsage, stdout);
            return 0;
        } else if (argumentIs(argument, "-V") || argumentIs(argument, "--version")) {
            (void)std::printf("d88info %s\n", CUTTER_VERSION);
            return 0;
        } else if (argumentIs(argument, "-t")) {
            listIds = true;
        } else {
            (void)std::fprintf(stderr, "d88info: unknown option %s\n%s",
                               cutter::printablePath(argument), kUsage);
            return 2;
        }
    }
    if (images == 0) {
        (void)std::fputs(kUsage, stderr);
        return 2;
    }
    int status = 0;
    int shown = 0;
    options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && cutter::isOption(argv[i])) {
            options = !argumentIs(argv[i], "--");
        } else if (showImage(argv[i], listIds, shown > 0)) {
            ++shown;
        } else {
            status = 1;
        }
    }
    return status;
}

}  // namespace

#ifdef _WIN32
// The same bytes as everywhere else: LF line ends, so that reports diff. The
// arguments come as wide strings, so that an image in a folder whose name
// the ANSI code page can't spell still opens.
int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return runProgram(argc, argv);
}
#else
int main(int argc, char** argv) {
    return runProgram(argc, argv);
}
#endif
