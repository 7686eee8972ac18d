// d88info: says what is in a D88 image, and why the cutter cuts what it
// cuts from it. It only reads.
//
//   d88info [-t] [--] IMAGE...
//
// For each image: its size and disks; for each disk its place, size, name,
// media byte, tracks and geometry, whether it carries the software's disk
// signature and, for a disk A, how each of the cutter's fourteen cuts reads.
// With -t, every track's sector records in file order, with what is unusual
// about them and where the lookup stops reaching them.
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "report.h"

namespace {

const char kUsage[] =
    "usage: d88info [-t] [--] IMAGE...\n"
    "  Shows the disks in each D88 image, their tracks and geometry, whether\n"
    "  each carries the disk signature, and for a disk A how each of the\n"
    "  cutter's files reads: complete, short or missing.\n"
    "  -t  also list every track's sector IDs (C H R N) in file order\n";

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes as everywhere else: LF line ends, so that reports diff.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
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
        if (!d88info::reportImage(argv[i], listIds)) {
            (void)std::fprintf(stderr, "d88info: cannot open %s\n", argv[i]);
            status = 1;
        }
    }
    return status;
}
