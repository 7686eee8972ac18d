// The report d88info prints for one image.
#ifndef D88INFO_REPORT_H
#define D88INFO_REPORT_H

#include "paths.h"

namespace d88info {

// Prints to standard output what the image at path holds: its size and
// disks, for each disk its place, header, tracks and geometry, whether it
// carries the disk signature and, for a disk A, how each of the cutter's
// cuts reads; with listIds also every track's sector records. separated
// puts a blank line before the report, which follows another. False, with
// nothing printed and errno telling why, when the image can't be opened.
bool reportImage(const cutter::PathChar* path, bool listIds, bool separated);

}  // namespace d88info

#endif
