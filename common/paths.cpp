#include "paths.h"

#include <cerrno>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>

#include "win32_errno.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cutter {

bool argumentIs(const PathChar* argument, const char* text) {
    const PathChar* rest = afterPrefix(argument, text);
    return rest != nullptr && *rest == 0;
}

const PathChar* afterPrefix(const PathChar* argument, const char* prefix) {
    for (; *prefix != '\0'; ++argument, ++prefix) {
        if (*argument != static_cast<PathChar>(static_cast<unsigned char>(*prefix))) return nullptr;
    }
    return argument;
}

bool isOption(const PathChar* argument) {
    return argument[0] == '-' && argument[1] != 0;
}

#ifdef _WIN32

namespace {

// A path of the longest length Windows allows, each UTF-16 unit taking at
// most three bytes of UTF-8.
char printable[3 * 32768 + 1];

}  // namespace

const char* printablePath(const PathChar* path) {
    if (WideCharToMultiByte(CP_UTF8, 0, path, -1, printable, sizeof printable, nullptr, nullptr) ==
        0) {
        return "?";
    }
    return printable;
}

// GetFileAttributesW, unlike the C runtime's stat, takes a folder's path
// with a trailing backslash as users type it.
int folderError(const PathChar* path) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return errnoOfWin32(GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

int enterFolder(const PathChar* path) {
    return _wchdir(path) == 0 ? 0 : errno;
}

#else

const char* printablePath(const PathChar* path) {
    return path;
}

// A folder the user may not enter is refused here too, before the image is
// read, rather than when the pass changes into it.
int folderError(const PathChar* path) {
    struct stat status;
    if (stat(path, &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    return access(path, X_OK) == 0 ? 0 : errno;
}

int enterFolder(const PathChar* path) {
    return chdir(path) == 0 ? 0 : errno;
}

#endif

}  // namespace cutter
