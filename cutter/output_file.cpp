#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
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

// Room for a temporary file's name.
constexpr std::size_t kMaxPath = 4096;

unsigned long processId = 0;

// The temporary file being written; on POSIX systems the signal handler
// reads it too.
char temporary[kMaxPath] = "";

// Whether a file was renamed into the folder since its last flush.
bool renamedSinceFlush = false;

// A whole content held in memory, for writeOutputFile.
struct HeldContent {
    const unsigned char* bytes;
    std::size_t length;
};

int writeHeld(const OutputSink& sink, void* context) {
    const HeldContent& content = *static_cast<const HeldContent*>(context);
    return sink.write(content.bytes, content.length);
}

}  // namespace

const char* lastTemporaryName() {
    return temporary;
}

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

// What keeps the name: a folder or a read-only file stays, with the error
// that opening it for writing gives; so does the image.
int refusal(const wchar_t* wideName, const FileIdentity* image) {
    const DWORD attributes = GetFileAttributesW(wideName);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    FileIdentity there;
    if (image != nullptr && identityOf(wideName, there) && there.volume == image->volume &&
        there.index == image->index) {
        return kIsTheImage;
    }
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0 ? EACCES : 0;
}

// Appends count units of text at out[at], leaving room for a terminator;
// false when they do not fit.
bool appendWide(wchar_t* out, std::size_t& at, const wchar_t* text, std::size_t count) {
    if (count >= kMaxPath - at) return false;
    for (std::size_t i = 0; i < count; ++i) out[at++] = text[i];
    out[at] = 0;
    return true;
}

// The temporary file for path, ".NAME.cutter-PID-N" in the folder that
// holds it, in wide and, for messages, as UTF-8 in temporary. False when
// it does not fit.
bool makeTemporaryName(const wchar_t* path, int attempt, wchar_t* wide) {
    std::size_t nameAt = 0;
    std::size_t end = 0;
    for (; path[end] != 0; ++end) {
        if (path[end] == L'\\' || path[end] == L'/' || path[end] == L':') nameAt = end + 1;
    }
    char tail[48];
    const int tailLength = std::snprintf(tail, sizeof tail, ".cutter-%lu-%d", processId, attempt);
    wchar_t wideTail[48];
    for (int i = 0; i <= tailLength; ++i) wideTail[i] = static_cast<unsigned char>(tail[i]);
    std::size_t at = 0;
    wide[0] = 0;
    if (!appendWide(wide, at, path, nameAt) || !appendWide(wide, at, L".", 1) ||
        !appendWide(wide, at, path + nameAt, end - nameAt) ||
        !appendWide(wide, at, wideTail, static_cast<std::size_t>(tailLength))) {
        return false;
    }
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, temporary, static_cast<int>(kMaxPath), nullptr,
                            nullptr) == 0) {
        temporary[0] = '\0';
    }
    return true;
}

// A new file at a temporary name, or INVALID_HANDLE_VALUE with error set.
HANDLE createTemporary(const wchar_t* path, wchar_t* wideTemporary, int& error) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        if (!makeTemporaryName(path, attempt, wideTemporary)) {
            error = ENAMETOOLONG;
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE file = CreateFileW(wideTemporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        error = errnoOfWin32(GetLastError());
        if (error != EEXIST) return INVALID_HANDLE_VALUE;
    }
    error = kTemporaryNamesTaken;
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool identifyFile(const wchar_t* path, FileIdentity& identity) {
    return identityOf(path, identity);
}

void startOutput() {
    processId = GetCurrentProcessId();
}

// NTFS keeps its own journal of renames, and a folder can't be flushed
// without privileges: only each file's data is flushed.
int flushOutputFolder() {
    renamedSinceFlush = false;
    return 0;
}

void removeTemporaryOnSignals() {}

int flushFolderOf(const wchar_t*) {
    return 0;
}

int OutputSink::write(const unsigned char* bytes, std::size_t length) const {
    return writeAll(static_cast<HANDLE>(handle), bytes, length);
}

WriteOutcome writeStreamedFile(const wchar_t* path, ContentWriter writer, void* context,
                               const FileIdentity* image) {
    const int refused = refusal(path, image);
    if (refused != 0) return {refused, 0};

    wchar_t wideTemporary[kMaxPath];
    int error = 0;
    const HANDLE file = createTemporary(path, wideTemporary, error);
    if (file == INVALID_HANDLE_VALUE) return {error, 0};
    error = writer(OutputSink(file), context);
    if (error == 0 && !FlushFileBuffers(file)) error = errnoOfWin32(GetLastError());
    if (!CloseHandle(file) && error == 0) error = errnoOfWin32(GetLastError());
    if (error == 0 && !MoveFileExW(wideTemporary, path, MOVEFILE_REPLACE_EXISTING)) {
        error = errnoOfWin32(GetLastError());
    }
    WriteOutcome outcome{error, 0};
    if (error != 0 && !DeleteFileW(wideTemporary)) {
        const int removeError = errnoOfWin32(GetLastError());
        if (removeError != ENOENT) outcome.removeError = removeError;
    }
    return outcome;
}

WriteOutcome writeOutputFile(const char* name, const unsigned char* bytes, std::size_t length,
                             const FileIdentity* image) {
    wchar_t wideName[kMaxPath];
    if (!widen(name, wideName, static_cast<int>(kMaxPath))) return {ENAMETOOLONG, 0};
    HeldContent content{bytes, length};
    const WriteOutcome outcome = writeStreamedFile(wideName, writeHeld, &content, image);
    if (outcome.error == 0) renamedSinceFlush = true;
    return outcome;
}

#else

namespace {

// What every file of a pass needs to know, asked once.
mode_t creationMask = 022;
uid_t newFileOwner = 0;
gid_t newFileGroup = 0;

// 1 while temporary names a file that a signal is to remove. It is 0
// whenever the name is being changed.
volatile std::sig_atomic_t temporaryInFlight = 0;

// From here until the file is renamed or removed, a signal removes what
// stands at the temporary name: the file this process is creating or, if
// the create finds the name taken, a file that a cutter of the same process
// id left there.
void markInFlight() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporaryInFlight = 1;
}

void clearInFlight() {
    temporaryInFlight = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool sameFile(const struct stat& s, const FileIdentity& identity) {
    return static_cast<std::uint64_t>(s.st_dev) == identity.volume &&
           static_cast<std::uint64_t>(s.st_ino) == identity.index;
}

// Whether the user may write the file: the mode bits answer for its owner
// when they let the owner write; anyone else, and an owner they forbid (who
// may still write with privileges), asks the system, which also knows
// groups, access lists and privileges.
bool mayWrite(const char* name, const struct stat& there) {
    if (there.st_uid == newFileOwner && (there.st_mode & S_IWUSR) != 0) return true;
    return ::access(name, W_OK) == 0;
}

// What keeps the name, told by what lstat found there: the image (or a
// link to it), a folder, or a file the user may not write; 0 for nothing.
int refusal(const char* name, const struct stat& there, const FileIdentity* image) {
    if (S_ISLNK(there.st_mode)) {
        struct stat target;
        const bool toImage =
            image != nullptr && ::stat(name, &target) == 0 && sameFile(target, *image);
        return toImage ? kIsTheImage : 0;
    }
    if (image != nullptr && sameFile(there, *image)) return kIsTheImage;
    if (S_ISDIR(there.st_mode)) return EISDIR;
    if (S_ISREG(there.st_mode) && !mayWrite(name, there)) return errno;
    return 0;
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

// Waits until the file's data is on the disk. On macOS fsync leaves it in
// the drive's cache, and only F_FULLFSYNC sends it on.
int flushFile(int file) {
#ifdef __APPLE__
    if (::fcntl(file, F_FULLFSYNC) == 0) return 0;
    return ::fsync(file) == 0 ? 0 : errno;
#else
    while (::fdatasync(file) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
#endif
}

// The temporary file for path, ".NAME.cutter-PID-N" in the folder that
// holds it. False when it does not fit.
bool makeTemporaryName(const char* path, int attempt) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    const int folderLength = static_cast<int>(name - path);
    const int length = std::snprintf(temporary, kMaxPath, "%.*s.%s.cutter-%lu-%d", folderLength,
                                     path, name, processId, attempt);
    return length > 0 && static_cast<std::size_t>(length) < kMaxPath;
}

// Creates a temporary file next to path that did not exist before, so that
// nothing at that path is ever written through. Yields the file, or -1
// with error set.
int createTemporary(const char* path, mode_t mode, int& error) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        if (!makeTemporaryName(path, attempt)) {
            error = ENAMETOOLONG;
            return -1;
        }
        markInFlight();
        const int file = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (file >= 0) return file;
        error = errno;
        clearInFlight();
        if (error != EEXIST) return -1;
    }
    error = kTemporaryNamesTaken;
    return -1;
}

// Gives the new file the owner and group of the one there, as far as the
// system lets this user; yields whether the group is the old one.
bool keepOwnerAndGroup(int file, const struct stat& there) {
    if (there.st_uid == newFileOwner && there.st_gid == newFileGroup) return true;
    if (::fchown(file, there.st_uid, there.st_gid) == 0) return true;
    // Only a privileged user gives a file away; the group alone may still be kept.
    return there.st_uid != newFileOwner &&
           ::fchown(file, static_cast<uid_t>(-1), there.st_gid) == 0;
}

// The new file that replaces the one there takes its owner and group, and
// its permission bits, which the file-creation mask may have taken some of
// at the create.
void keepOwnerAndMode(int file, const struct stat& there, mode_t mode) {
    (void)keepOwnerAndGroup(file, there);
    if ((mode & ~creationMask) != mode) (void)::fchmod(file, mode);
}

// The signal's own action comes back on entry (SA_RESETHAND), and the
// signal stays blocked while the handler runs: sent again (kill to itself,
// as raise does in a program of one thread), it ends the program as soon
// as it is unblocked. The kernel drops a signal that process 1 of its PID
// namespace (the entry program of a container) sends itself with the
// default action: then the program ends here, with the status a shell
// gives an end by that signal.
extern "C" void removeTemporaryAndEnd(int signal) {
    if (temporaryInFlight != 0) (void)::unlink(temporary);
    (void)::kill(::getpid(), signal);
    sigset_t raised;
    sigemptyset(&raised);
    (void)sigaddset(&raised, signal);
    (void)::sigprocmask(SIG_UNBLOCK, &raised, nullptr);
    ::_exit(128 + signal);
}

}  // namespace

bool identifyFile(const char* path, FileIdentity& identity) {
    struct stat s;
    if (::stat(path, &s) != 0) return false;
    identity.volume = static_cast<std::uint64_t>(s.st_dev);
    identity.index = static_cast<std::uint64_t>(s.st_ino);
    return true;
}

void startOutput() {
    processId = static_cast<unsigned long>(::getpid());
    creationMask = ::umask(0);
    (void)::umask(creationMask);
    newFileOwner = ::geteuid();
    newFileGroup = ::getegid();
    // In a folder with the set-group-ID bit, and always on the BSDs, a new
    // file takes the folder's group.
    struct stat folder;
    if (::stat(".", &folder) == 0) {
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
        newFileGroup = folder.st_gid;
#else
        if ((folder.st_mode & S_ISGID) != 0) newFileGroup = folder.st_gid;
#endif
    }
    renamedSinceFlush = false;
}

// A file system that can't flush a folder at all says EINVAL: there is
// nothing more to be done, and it is not taken for a failure.
int flushOutputFolder() {
    if (!renamedSinceFlush) return 0;
    renamedSinceFlush = false;
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    int error = ::fsync(folder) == 0 || errno == EINVAL ? 0 : errno;
    if (::close(folder) != 0 && error == 0) error = errno;
    return error;
}

int flushFolderOf(const char* path) {
    char folder[kMaxPath];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        // The folder "/" of "/NEW" keeps its slash.
        const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
        if (length >= kMaxPath) return ENAMETOOLONG;
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    const int file = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file < 0) return errno;
    int error = ::fsync(file) == 0 || errno == EINVAL ? 0 : errno;
    if (::close(file) != 0 && error == 0) error = errno;
    return error;
}

void removeTemporaryOnSignals() {
    struct sigaction action = {};
    action.sa_handler = removeTemporaryAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (const int s : signals) (void)sigaddset(&action.sa_mask, s);
    for (const int s : signals) {
        struct sigaction before = {};
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            (void)::sigaction(s, &action, nullptr);
        }
    }
}

int OutputSink::write(const unsigned char* bytes, std::size_t length) const {
    return writeAll(descriptor, bytes, length);
}

WriteOutcome writeStreamedFile(const char* path, ContentWriter writer, void* context,
                               const FileIdentity* image) {
    // One look at what stands at the name itself, a link not followed.
    struct stat there;
    const bool exists = ::lstat(path, &there) == 0;
    if (exists) {
        const int refused = refusal(path, there, image);
        if (refused != 0) return {refused, 0};
    }
    const bool replacesFile = exists && S_ISREG(there.st_mode);
    const mode_t mode = replacesFile ? there.st_mode & 0777 : 0666;

    int error = 0;
    const int file = createTemporary(path, mode, error);
    if (file < 0) return {error, 0};
    if (replacesFile) keepOwnerAndMode(file, there, mode);
    error = writer(OutputSink(file), context);
    if (error == 0) error = flushFile(file);
    // On NFS or under a quota the close is where a failed write shows.
    if (::close(file) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary, path) != 0) error = errno;
    WriteOutcome outcome{error, 0};
    // A temporary that is already gone (its folder removed meanwhile) is
    // not left behind.
    if (error != 0 && ::unlink(temporary) != 0 && errno != ENOENT) outcome.removeError = errno;
    clearInFlight();
    return outcome;
}

WriteOutcome writeOutputFile(const char* name, const unsigned char* bytes, std::size_t length,
                             const FileIdentity* image) {
    HeldContent content{bytes, length};
    const WriteOutcome outcome = writeStreamedFile(name, writeHeld, &content, image);
    if (outcome.error == 0) renamedSinceFlush = true;
    return outcome;
}

#endif

}  // namespace cutter
