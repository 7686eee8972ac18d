// The reader's one read of its file, in a file of its own so that a test
// build of the reader can put a read that fails in its place.
#ifndef D88_STREAM_READ_H
#define D88_STREAM_READ_H

#include <cstddef>
#include <cstdio>

namespace d88 {

// Reads up to size bytes of the stream into dest and yields how many
// arrived. error becomes 0 when they all arrived or the stream met the end
// of its file, and the errno of the failure when a read failed; the stream's
// error flag is then cleared, so that the next read is judged on its own.
std::size_t readStream(std::FILE* stream, unsigned char* dest, std::size_t size, int& error);

}  // namespace d88

#endif
