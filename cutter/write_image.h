// Writing a D88 image: the image as the reader presents it, whatever its
// container (--to-d88), or that image with the fourteen files put back into
// the runs of each disk A, where a cut reads them (--put). The image itself
// is never written; the new file is written as the cut files are, streamed
// through a fixed buffer.
#ifndef CUTTER_WRITE_IMAGE_H
#define CUTTER_WRITE_IMAGE_H

#include "paths.h"

namespace cutter {

// Writes newPath, the D88 image of the disks the image at imagePath holds.
// Yields the exit status: 0 when it was written, 1 when not.
int runToD88(const PathChar* newPath, const PathChar* imagePath);

// Writes newPath, the D88 image of imagePath with the files PROG, DATA and
// MUS00 to MUS11 of folder (or of the current folder) in the runs of every
// disk A; all fourteen are checked before anything is written. Both paths
// are taken from the current folder. Yields the exit status: 0 when it was
// written, 1 when not.
int runPut(const PathChar* newPath, const PathChar* folder, const PathChar* imagePath);

}  // namespace cutter

#endif
