// The report d88info prints for one image.
#ifndef D88INFO_REPORT_H
#define D88INFO_REPORT_H

namespace d88info {

// Prints to standard output what the image at path holds: its size and
// disks, for each disk its place, header, tracks and geometry, whether it
// carries the disk signature and, for a disk A, how each of the cutter's
// cuts reads; with listIds also every track's sector records. False, with
// nothing printed, when the image can't be opened.
bool reportImage(const char* path, bool listIds);

}  // namespace d88info

#endif
