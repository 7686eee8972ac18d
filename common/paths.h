// Paths as the command line gives them, and what the programs do with them
// besides opening an image: compare an argument with an option, show a
// path in a message, and use a folder for the output files.
#ifndef CUTTER_PATHS_H
#define CUTTER_PATHS_H

#include <cstddef>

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

// What a text is, for escapeText.
enum class TextKind {
    kPath,      // UTF-8 as a rule; shown as it is, in no quotes
    kDiskName,  // any bytes, Shift_JIS as a rule; shown in double quotes
};

// The text's length bytes as a message shows them, in out (capacity bytes,
// the NUL included), so that no byte of it can steer a terminal or start a
// line of its own. Printable ASCII stays; each control byte (0x00 to 0x1F,
// 0x7F), a backslash that comes before an 'x' (so that every \xHH is an
// escape) and, in a disk name, a double quote become \xHH. A path keeps its
// UTF-8 characters but the C1 controls, the bidi controls (U+061C,
// U+202A to U+202E, U+2066 to U+2069) and the zero-width and invisible
// characters (U+200B to U+200F, U+2060, U+FEFF), whose bytes it escapes,
// and escapes every byte that is not UTF-8; a disk name escapes every byte
// from 0x80 on. A text too long for
// out ends in "...". Yields out.
char* escapeText(const char* text, std::size_t length, TextKind kind, char* out,
                 std::size_t capacity);

// The path escaped for a message, from its bytes on POSIX systems and from
// UTF-8 on Windows, so that a message has the same bytes everywhere. Valid
// until the next call.
const char* printablePath(const PathChar* path);

// 0 when the path names an existing folder that can be entered, else the
// errno value that says why not (ENOTDIR for a file).
int folderError(const PathChar* path);

// Makes the folder the current one; 0 on success, else the errno value.
int enterFolder(const PathChar* path);

}  // namespace cutter

#endif
