// Paths as the command line gives them, and what the programs do with them
// besides opening an image: compare an argument with an option, show a
// path in a message, and use a folder for the output files.
#ifndef CUTTER_PATHS_H
#define CUTTER_PATHS_H

namespace cutter {

// Paths from the command line: wide on Windows, where the ANSI code page
// can't spell every folder name a user has.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// Whether the argument is exactly the ASCII text.
bool argumentIs(const PathChar* argument, const char* text);

// What follows the ASCII prefix in the argument, or null when it does not
// start with it.
const PathChar* afterPrefix(const PathChar* argument, const char* prefix);

// Whether the argument is an option: it starts with '-' and is not "-"
// alone, which names a file as any other word does.
bool isOption(const PathChar* argument);

// The path as bytes for a message: as given on POSIX systems, UTF-8 on
// Windows, so that a message has the same bytes everywhere. Valid until
// the next call.
const char* printablePath(const PathChar* path);

// 0 when the path names an existing folder that can be entered, else the
// errno value that says why not (ENOTDIR for a file).
int folderError(const PathChar* path);

// Makes the folder the current one; 0 on success, else the errno value.
int enterFolder(const PathChar* path);

}  // namespace cutter

#endif
