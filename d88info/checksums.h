// The CRC32 and SHA-1 of a run of bytes, as catalogues of images and files
// give them: zlib's crc32, and libcrypto's SHA-1 (Windows' own CNG's in the
// Windows build). A build without those libraries has no checksums
// (checksumsBuilt says so), and each sum comes back unavailable.
#ifndef D88INFO_CHECKSUMS_H
#define D88INFO_CHECKSUMS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "paths.h"

namespace d88info {

struct Checksums {
    bool available;  // false where this build has no checksums, or a read failed
    std::uint32_t crc32;
    unsigned char sha1[20];
};

// Whether this build of d88info was linked with the libraries.
bool checksumsBuilt();

// The checksums of bytes.
Checksums checksumsOf(const unsigned char* bytes, std::size_t length);

// The checksums of length bytes of the file at path from offset on, or of
// fewer where the file ends first; unavailable when it can't be read.
Checksums checksumsOfFile(const cutter::PathChar* path, std::int64_t offset, std::int64_t length);

// "CRC32 1234ABCD, SHA-1 0123...": lowercase hex for the SHA-1, as sha1sum
// prints it, and uppercase for the CRC32, as catalogues print it.
std::string crc32Text(const Checksums& sums);
std::string sha1Text(const Checksums& sums);

}  // namespace d88info

#endif
