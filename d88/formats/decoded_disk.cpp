#include "decoded_disk.h"

#include <cstring>

namespace d88 {

unsigned char* decodedStore() {
    static unsigned char store[kDecodedDiskBytes];
    return store;
}

bool StoreWriter::reserve(std::size_t size) {
    if (disk.full || size > room - disk.used) {
        disk.full = true;
        return false;
    }
    return true;
}

void StoreWriter::put(const unsigned char* data, std::size_t size) {
    if (!reserve(size)) return;
    if (size > 0) std::memcpy(bytes + disk.used, data, size);
    disk.used += static_cast<std::uint32_t>(size);
}

void StoreWriter::fill(unsigned char value, std::size_t size) {
    if (!reserve(size)) return;
    std::memset(bytes + disk.used, value, size);
    disk.used += static_cast<std::uint32_t>(size);
}

void StoreWriter::putEntry(std::uint32_t offset, const unsigned char* id, unsigned char density,
                           unsigned char deleted, unsigned char status, std::uint16_t length) {
    unsigned char* e = bytes + offset;
    std::memcpy(e, id, 4);
    e[kDecodedDensityOffset] = density;
    e[kDecodedDeletedOffset] = deleted;
    e[kDecodedStatusOffset] = status;
    e[kDecodedStatusOffset + 1] = 0;
    e[kDecodedLengthOffset] = static_cast<unsigned char>(length);
    e[kDecodedLengthOffset + 1] = static_cast<unsigned char>(length >> 8);
}

}  // namespace d88
