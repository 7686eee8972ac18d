// The report d88info prints for one image.
#ifndef D88INFO_REPORT_H
#define D88INFO_REPORT_H

#include <cstdio>

#include "inspection.h"
#include "paths.h"

namespace d88info {

struct ReportOptions {
    bool listIds;  // every track's sector records
    bool map;      // the map of every disk
};

// What became of the report on one image.
enum class Outcome {
    kShown,
    kNoDiskImage,  // shown, of a file that is no disk image
    kNotOpened,    // nothing was printed
    kNotRead,      // a read of the image failed; the report ends there
};

// The outcome of an image that could be opened.
Outcome outcomeOf(const ImageFacts& facts);

// Prints to out what the image at path holds: its size and disks, what
// the cutter writes of it, for each disk its place, header, tracks and
// geometry, whether it carries the disk signature and, for a disk A, how
// each of the cutter's cuts reads; as options say also the map of its
// sectors and every track's sector records. separated puts a blank line
// before the report, which follows another. When the image could not be
// opened or read, error is the errno value that says why.
Outcome reportImage(const cutter::PathChar* path, const ReportOptions& options, bool separated,
                    int& error, std::FILE* out);

}  // namespace d88info

#endif
