// The cutter's one pass: recognise the software's disks in a D88 file and
// cut the files of disk A into the current directory.
#ifndef CUTTER_CUTTER_H
#define CUTTER_CUTTER_H

#include <cstdint>

namespace cutter {

// Reads the run of sectors from the given first sector into the work
// buffer and writes length bytes of it, from offset skip on, to the file
// name. False when not even the first sector could be read, or a read of
// the image failed: then nothing is written.
bool cutFile(const char* name, std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
             std::int32_t n, std::int32_t skip, std::int32_t length);

// Paths from the command line: wide on Windows, where the ANSI code page
// can't spell every folder name a user has.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// The whole program. argc counts the arguments as main got them,
// programName is argument 0 (or null), and imagePath argument 1 when there
// are exactly two. Yields the exit status.
int runCutter(int argc, const char* programName, const PathChar* imagePath);

}  // namespace cutter

#endif
