/*
 * Replaces the reader's read with one that counts its calls and, at the call chosen through
 * failRead, delivers a capped number of bytes and reports the given error.
 */
#include "failing_stream_read.h"

#include <cerrno>
#include <cstdio>

#include "stream_read.h"

namespace failingread {

namespace {

long reads = 0;
long failing = 0;  // the number of the read that fails, 0 for none
int failingError = 0;
std::size_t failingDelivery = 0;

}  // namespace

void failRead(int error, long after, std::size_t delivered) {
    // Reads are numbered from 1, so with 5 made and after 0 the 6th fails. It fails once, since
    // the counter then moves past it.
    failing = reads + after + 1;
    failingError = error;
    failingDelivery = delivered;
}

long readsMade() {
    return reads;
}

}  // namespace failingread

namespace d88 {

std::size_t readStream(std::FILE* stream, unsigned char* dest, std::size_t size, int& error) {
    using namespace failingread;
    if (++reads == failing) {
        const std::size_t want = failingDelivery < size ? failingDelivery : size;
        const std::size_t got = std::fread(dest, 1, want, stream);
        error = failingError;
        return got;
    }
    // Otherwise as the real read does it.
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
