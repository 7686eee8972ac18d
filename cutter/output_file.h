// Writing the cut files: each is written to a new temporary file in the same
// folder and renamed over its name only once it is complete and closed, so
// that whatever stood at the name is never written through (a link, a
// FIFO, another name of the same file) and is left as it was when the
// writing fails. A name that refers to the image being read is left alone.
#ifndef CUTTER_OUTPUT_FILE_H
#define CUTTER_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cutter.h"

namespace cutter {

// What tells one file from another: the device and inode, or on Windows the
// volume serial number and file index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

// The identity of the file at path, following links; false when it can't
// be had.
bool identifyFile(const PathChar* path, FileIdentity& identity);

// writeOutputFile's answer when the name refers to the image.
constexpr int kIsTheImage = -1;

// Writes length bytes as the file name, replacing whatever stands at that
// name, unless it is a folder, an existing file the user may not write, or
// (when image is given) the image itself. Yields 0 when the file was
// written, kIsTheImage, or the errno of what failed.
int writeOutputFile(const char* name, const unsigned char* bytes, std::size_t length,
                    const FileIdentity* image);

// Writes a path from the command line to stream as bytes: as it is, or on
// Windows in the ANSI code page, as the program's name is.
void printPath(std::FILE* stream, const PathChar* path);

}  // namespace cutter

#endif
