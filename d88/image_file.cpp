#include "image_file.h"

#include <cerrno>

#ifndef _WIN32
#include <sys/types.h>
#endif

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

}  // namespace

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
