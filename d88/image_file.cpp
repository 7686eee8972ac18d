#include "image_file.h"

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "flux/kryoflux_stream.h"
#include "stream_read.h"

namespace d88 {

namespace {

// Seeks and tells in 64 bits: a long, which fseek and ftell take, has 32
// on Windows.
bool seekTo(std::FILE* file, std::int64_t position, int whence) {
#ifdef _WIN32
    return _fseeki64(file, position, whence) == 0;
#else
    return fseeko(file, static_cast<off_t>(position), whence) == 0;
#endif
}

#ifndef _WIN32
// Why a file of this kind is no image: every lookup seeks, and only a
// regular file or a block device holds still for it.
int refusal(const struct stat& s) {
    if (S_ISREG(s.st_mode) || S_ISBLK(s.st_mode)) return 0;
    return S_ISDIR(s.st_mode) ? EISDIR : ESPIPE;
}
#endif

}  // namespace

#ifndef _WIN32
// The descriptor reads blocking again once it is known to be a file.
std::FILE* openForReading(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat s = {};
    int error = fstat(fd, &s) != 0 ? errno : refusal(s);
    if (error == 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
    }
    std::FILE* file = error == 0 ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        if (error == 0) error = errno;
        (void)::close(fd);
        errno = error;
    }
    return file;
}
#endif

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

#ifdef _WIN32
bool isSeparator(wchar_t c) {
    return c == L'/' || c == L'\\' || c == L':';
}
#endif

// The path of the set's file for cylinder and head: the kept path (shorter
// than kKeptPathRoom) with the digits of its name ("CC.H.raw") changed;
// false where the name has none.
template <typename Char>
bool memberPath(const Char* kept, int cylinder, int head, Char* member) {
    std::size_t length = 0;
    while (kept[length] != 0) ++length;
    std::size_t name = length;
    while (name > 0 && !isSeparator(kept[name - 1])) --name;
    int ownCylinder = 0;
    int ownHead = 0;
    const int at = kryoFluxNameDigits(kept + name, length - name, ownCylinder, ownHead);
    if (at < 0 || cylinder < 0 || cylinder > 99 || head < 0 || head > 1) return false;
    for (std::size_t i = 0; i <= length; ++i) member[i] = kept[i];
    const std::size_t digits = name + static_cast<std::size_t>(at);
    member[digits] = static_cast<Char>('0' + cylinder / 10);
    member[digits + 1] = static_cast<Char>('0' + cylinder % 10);
    member[digits + 3] = static_cast<Char>('0' + head);
    return true;
}

}  // namespace

// Opened as the image is (a FIFO or a folder of that name is no member),
// read through its own ImageFile by the format that asked, and closed by it.
std::FILE* ImageFile::openSetMember(int cylinder, int head) const {
    static char member[kKeptPathRoom];
#ifdef _WIN32
    if (widePath != nullptr && widePath[0] != 0) {
        static wchar_t wideMember[kKeptPathRoom];
        if (!memberPath(widePath, cylinder, head, wideMember)) return nullptr;
        return _wfopen(wideMember, L"rb");
    }
    if (path == nullptr || !memberPath(path, cylinder, head, member)) return nullptr;
    return std::fopen(member, "rb");
#else
    if (path == nullptr || !memberPath(path, cylinder, head, member)) return nullptr;
    return openForReading(member);
#endif
}

std::int64_t ImageFile::size() {
    streamAt = -1;
    if (!seekTo(file, 0, SEEK_END)) return -1;
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<std::int64_t>(ftello(file));
#endif
}

std::size_t ImageFile::read(std::int64_t position, unsigned char* dest, std::size_t size,
                            int& error) {
    errno = 0;
    if (streamAt != position && !seekTo(file, position, SEEK_SET)) {
        if (error == 0) error = errno != 0 ? errno : EIO;
        streamAt = -1;
        return 0;
    }
    int reason = 0;
    const std::size_t got = readStream(file, dest, size, reason);
    if (reason != 0 && error == 0) error = reason;
    // After a short read the next one seeks, which clears the end-of-file flag.
    streamAt = got == size ? position + static_cast<std::int64_t>(got) : -1;
    return got;
}

}  // namespace d88
