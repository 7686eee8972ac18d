/*
 * Tells a short fread at the file's end from a failed one.
 */
#include "stream_read.h"

#include <cerrno>
#include <cstdio>

namespace d88 {

std::size_t readStream(std::FILE* stream, unsigned char* dest, std::size_t size, int& error) {
    // A stale errno would otherwise pass for this read's failure.
    errno = 0;
    const std::size_t got = std::fread(dest, 1, size, stream);
    error = 0;
    if (got < size && std::ferror(stream) != 0) {
        error = errno != 0 ? errno : EIO;
        std::clearerr(stream);
    }
    return got;
}

}  // namespace d88
