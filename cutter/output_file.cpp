#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "win32_errno.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cutter {

namespace {

// Room for the temporary file's path: the output name with a folder before
// it, a dot, and a suffix.
constexpr std::size_t kMaxPath = 4096;
// How many temporary names are tried before giving up.
constexpr int kTemporaryAttempts = 100;

// The temporary file for name: ".NAME.cutter-PID-N" in the folder name is
// in. False when the path does not fit.
bool temporaryName(const char* name, unsigned long process, int attempt, char* out) {
    const char* base = name;
    for (const char* p = name; *p != '\0'; ++p) {
#ifdef _WIN32
        if (*p == '\\') base = p + 1;
#endif
        if (*p == '/') base = p + 1;
    }
    const int folder = static_cast<int>(base - name);
    const int length =
        std::snprintf(out, kMaxPath, "%.*s.%s.cutter-%lu-%d", folder, name, base, process, attempt);
    return length > 0 && static_cast<std::size_t>(length) < kMaxPath;
}

}  // namespace

#ifdef _WIN32

namespace {

bool widen(const char* narrow, wchar_t* wide, int room) {
    return MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, room) != 0;
}

bool identityOf(const wchar_t* path, FileIdentity& identity) {
    const HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known) return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

int writeAll(HANDLE file, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {
        const DWORD step = length < 0x40000000u ? static_cast<DWORD>(length) : 0x40000000u;
        DWORD written = 0;
        if (!WriteFile(file, bytes, step, &written, nullptr)) return errnoOfWin32(GetLastError());
        if (written == 0) return EIO;
        bytes += written;
        length -= written;
    }
    return 0;
}

}  // namespace

bool identifyFile(const wchar_t* path, FileIdentity& identity) {
    return identityOf(path, identity);
}

int writeOutputFile(const char* name, const unsigned char* bytes, std::size_t length,
                    const FileIdentity* image) {
    wchar_t wideName[kMaxPath];
    if (!widen(name, wideName, static_cast<int>(kMaxPath))) return ENAMETOOLONG;
    FileIdentity there;
    if (image != nullptr && identityOf(wideName, there) && there.volume == image->volume &&
        there.index == image->index) {
        return kIsTheImage;
    }
    // A folder or a read-only file at the name stays, with the error that
    // opening it for writing gives.
    const DWORD attributes = GetFileAttributesW(wideName);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return EACCES;
    }

    char temporary[kMaxPath];
    wchar_t wideTemporary[kMaxPath];
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
        if (attempt == kTemporaryAttempts ||
            !temporaryName(name, GetCurrentProcessId(), attempt, temporary) ||
            !widen(temporary, wideTemporary, static_cast<int>(kMaxPath))) {
            return attempt == kTemporaryAttempts ? EEXIST : ENAMETOOLONG;
        }
        file = CreateFileW(wideTemporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        const int error = file == INVALID_HANDLE_VALUE ? errnoOfWin32(GetLastError()) : 0;
        if (error != 0 && error != EEXIST) return error;
    }
    int error = writeAll(file, bytes, length);
    if (!CloseHandle(file) && error == 0) error = errnoOfWin32(GetLastError());
    if (error == 0 && !MoveFileExW(wideTemporary, wideName, MOVEFILE_REPLACE_EXISTING)) {
        error = errnoOfWin32(GetLastError());
    }
    if (error != 0) DeleteFileW(wideTemporary);
    return error;
}

#else

namespace {

bool sameFile(const struct stat& s, const FileIdentity& identity) {
    return static_cast<std::uint64_t>(s.st_dev) == identity.volume &&
           static_cast<std::uint64_t>(s.st_ino) == identity.index;
}

int writeAll(int file, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(file, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Creates a temporary file next to name that did not exist before, so that
// nothing at that path is ever written through; its path lands in path.
// Yields the file, or -1 with errno set.
int createTemporary(const char* name, char* path) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        if (!temporaryName(name, static_cast<unsigned long>(getpid()), attempt, path)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int file = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0 || errno != EEXIST) return file;
    }
    return -1;
}

}  // namespace

bool identifyFile(const char* path, FileIdentity& identity) {
    struct stat s;
    if (::stat(path, &s) != 0) return false;
    identity.volume = static_cast<std::uint64_t>(s.st_dev);
    identity.index = static_cast<std::uint64_t>(s.st_ino);
    return true;
}

int writeOutputFile(const char* name, const unsigned char* bytes, std::size_t length,
                    const FileIdentity* image) {
    struct stat there;
    // A link that leads to the image counts as the image.
    if (image != nullptr && ::stat(name, &there) == 0 && sameFile(there, *image)) {
        return kIsTheImage;
    }
    // What stands at the name itself, a link not followed.
    const bool exists = ::lstat(name, &there) == 0;
    if (exists && S_ISDIR(there.st_mode)) return EISDIR;
    const bool replacesFile = exists && S_ISREG(there.st_mode);
    if (replacesFile && ::access(name, W_OK) != 0) return errno;

    char temporary[kMaxPath];
    const int file = createTemporary(name, temporary);
    if (file < 0) return errno;
    // The new file keeps the permissions of the one it replaces.
    if (replacesFile) (void)::fchmod(file, there.st_mode & 0777);
    int error = writeAll(file, bytes, length);
    if (::close(file) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary, name) != 0) error = errno;
    if (error != 0) (void)::unlink(temporary);
    return error;
}

#endif

}  // namespace cutter
