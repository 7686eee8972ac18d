// Writing the cut files: each is written to a new temporary file in the same
// folder, flushed to the disk, and renamed over its name only once it is
// complete and closed, so that whatever stood at the name is never written
// through (a link, a FIFO, another name of the same file), is left as it
// was when the writing fails, and after a power cut the name holds either
// the old file or the whole new one. A name that refers to the image being
// read is left alone.
#ifndef CUTTER_OUTPUT_FILE_H
#define CUTTER_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>

#include "paths.h"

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

// writeOutputFile's answers beside an errno value: the name refers to the
// image, or every one of the temporary names it tries is taken.
constexpr int kIsTheImage = -1;
constexpr int kTemporaryNamesTaken = -2;
// How many temporary names are tried: ".NAME.cutter-PID-0" and on.
constexpr int kTemporaryAttempts = 100;

struct WriteOutcome {
    // 0 when the file was written, kIsTheImage, kTemporaryNamesTaken, or the
    // errno of what failed.
    int error = 0;
    // The errno of a temporary file that was left behind because it could
    // not be removed, or 0.
    int removeError = 0;
};

// Gets ready to write files into the current folder; asks the system once
// for what every file needs (the process id, the file-creation mask, the
// owner and group new files get).
void startOutput();

// Writes length bytes as the file name, a name without a folder, replacing
// whatever stands at that name, unless it is a folder, an existing file the
// user may not write, or (when image is given) the image itself. A file
// that is replaced keeps its permissions and, where the system allows, its
// owner and group.
WriteOutcome writeOutputFile(const char* name, const unsigned char* bytes, std::size_t length,
                             const FileIdentity* image);

// A file being written, for a writer that streams its content: each write
// goes on where the last one ended.
class OutputSink {
public:
#ifdef _WIN32
    explicit OutputSink(void* handle) : handle(handle) {}
#else
    explicit OutputSink(int descriptor) : descriptor(descriptor) {}
#endif
    // Writes length bytes; 0, or the errno of what failed.
    int write(const unsigned char* bytes, std::size_t length) const;

private:
#ifdef _WIN32
    void* handle;
#else
    int descriptor;
#endif
};

// Writes a streamed file's content into sink; yields 0, or the errno (or
// another nonzero value of the caller's) of what failed, which makes the
// file not written.
using ContentWriter = int (*)(const OutputSink& sink, void* context);

// As writeOutputFile, for a file at path (taken from the current folder,
// its temporary file made in the same folder) whose content writer
// streams, so that it may be far larger than any buffer.
WriteOutcome writeStreamedFile(const PathChar* path, ContentWriter writer, void* context,
                               const FileIdentity* image);

// The temporary name that the last writeOutputFile or writeStreamedFile
// tried last.
const char* lastTemporaryName();

// Flushes the folder's own record of the names, once files were renamed
// into it since the last call; 0, or the errno of what failed.
int flushOutputFolder();

// Flushes the record of the names of the folder that holds path, after a
// file was renamed there; 0, or the errno of what failed.
int flushFolderOf(const PathChar* path);

// Makes SIGINT, SIGTERM and SIGHUP, unless they are ignored, remove the
// temporary file being written before they end the program. Does nothing on
// Windows.
void removeTemporaryOnSignals();

}  // namespace cutter

#endif
