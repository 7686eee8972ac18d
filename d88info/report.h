// The report d88info prints for one image.
#ifndef D88INFO_REPORT_H
#define D88INFO_REPORT_H

#include <cstdio>

#include "paths.h"

namespace d88info {

// What became of the report on one image.
enum class Outcome {
    kShown,
    kNotOpened,  // nothing was printed
    kNotRead,    // a read of the image failed; the report ends there
};

// Prints to out what the image at path holds: its size and disks, for each
// disk its place, header, tracks and geometry, whether it carries the disk
// signature and, for a disk A, how each of the cutter's cuts reads; with
// listIds also every track's sector records. separated puts a blank line
// before the report, which follows another. Unless the report was shown
// whole, error is the errno value that says why.
Outcome reportImage(const cutter::PathChar* path, bool listIds, bool separated, int& error,
                    std::FILE* out);

}  // namespace d88info

#endif
