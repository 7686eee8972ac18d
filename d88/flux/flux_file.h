// The bytes of a flux file, as the reader holds it open: the parsers of
// flux formats ask for bytes at a position and never see the file.
#ifndef D88_FLUX_FLUX_FILE_H
#define D88_FLUX_FLUX_FILE_H

#include <cstddef>
#include <cstdint>

namespace d88 {

// A plain value: the function that reads the bytes, what it reads them
// from (a container's stored bytes, another file of its set, memory in the
// tests) and their length.
struct FluxFile {
    using ReadFunction = std::size_t (*)(const void* from, std::int64_t position,
                                         unsigned char* dest, std::size_t size, int& error);
    ReadFunction readFrom;
    const void* from;
    std::int64_t length;

    // Up to size bytes from position on into dest; yields how many arrived.
    // Fewer arrive at the file's end, or when a read fails: error is then
    // its errno, else 0.
    std::size_t read(std::int64_t position, unsigned char* dest, std::size_t size,
                     int& error) const {
        if (position < 0 || position >= length) return 0;
        return readFrom(from, position, dest, size, error);
    }
    std::int64_t size() const { return length; }
};

// A window on a flux file for a parser that reads it byte by byte, refilled
// a chunk at a time into the track's scratch room.
class FluxCursor {
public:
    FluxCursor(const FluxFile& file, unsigned char* room, std::size_t roomSize)
        : source(file), chunk(room), chunkSize(roomSize) {}

    // Whether the bytes from position to position + count are there; they
    // are then held, and at() reads them.
    bool hold(std::int64_t position, std::size_t count, int& error) {
        if (position >= start && position + static_cast<std::int64_t>(count) <= start + length) {
            return true;
        }
        if (count > chunkSize || position < 0) return false;
        start = position;
        length = static_cast<std::int64_t>(source.read(position, chunk, chunkSize, error));
        return error == 0 && static_cast<std::int64_t>(count) <= length;
    }
    unsigned char at(std::int64_t position) const { return chunk[position - start]; }
    // How many bytes from position on are held already, and where they are.
    std::int64_t heldFrom(std::int64_t position) const {
        return position >= start && position < start + length ? start + length - position : 0;
    }
    const unsigned char* pointer(std::int64_t position) const { return chunk + (position - start); }

private:
    const FluxFile& source;
    unsigned char* chunk;
    std::size_t chunkSize;
    std::int64_t start = 0;
    std::int64_t length = 0;
};

}  // namespace d88

#endif
