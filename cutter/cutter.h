// The cutter's one pass: recognise the software's disks in a D88 file and
// cut the files of disk A into the current directory or a folder given.
#ifndef CUTTER_CUTTER_H
#define CUTTER_CUTTER_H

#include <cstdint>

#include "paths.h"

namespace cutter {

// Reads the run of sectors from the given first sector into the work
// buffer and writes length bytes of it, from offset skip on, to the file
// name. False when not even the first sector could be read (a warning then
// says so), or a read of the image failed: then nothing is written.
bool cutFile(const char* name, std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
             std::int32_t n, std::int32_t skip, std::int32_t length);

// The exit status of --strict for a pass that cut a file short, found not
// even the first sector of one, read a disk A from a table that does not
// match the file, or found no disk A to cut.
constexpr int kStatusIncomplete = 4;

// What the command line asks of a pass beside the image.
struct CutOptions {
    // The folder for the files, or null for the current directory.
    const PathChar* outputFolder = nullptr;
    // The one disk (counted from 0 in file order) whose files are cut, or
    // -1 for every disk A.
    std::int32_t onlyDisk = -1;
    // Whether a file cut short or not cut, a disk A read from a table that
    // does not match the file, or no disk A, ends the pass with
    // kStatusIncomplete.
    bool strict = false;
};

// The pass over the image at imagePath, a path taken from the current
// directory. With an outputFolder, the files go there instead: the folder
// must exist, and the pass changes into it once the image is open. Yields
// the exit status.
int runCutter(const PathChar* imagePath, const CutOptions& options);
int runCutter(const PathChar* imagePath, const PathChar* outputFolder = nullptr);

}  // namespace cutter

#endif
