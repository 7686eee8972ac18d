// ByteSource: the bytes of one image, the only way they enter the reader.
//
// It owns the open file, knows the image's size, keeps a window of the
// image's bytes and remembers the first read that failed. Everything above
// it asks for "these bytes at this position" and never sees the file. The
// image of a D88 file is the file; that of another container is the D88
// image of the same sectors, which the container presents.
#ifndef D88_BYTE_SOURCE_H
#define D88_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "container.h"
#include "image_file.h"

namespace d88 {

// Bytes held in the window: valid until the next request to the source.
struct HeldBytes {
    const unsigned char* data;
    std::int32_t length;
};

// The byte source keeps the path the image was opened by, for the image
// file to find the other files of its set beside it (a KryoFlux stream
// set, a file for each track side), by the image's own path with the
// track's digits in its name changed; each is read through an ImageFile
// like the image itself. At most kPathRoom characters are kept: the members
// of an image of a longer path are not found.
class ByteSource {
public:
    static constexpr std::size_t kPathRoom = kKeptPathRoom;

    // The window's size: the most one request may ask for.
    static constexpr std::int32_t kWindowSize = 65536;

    ByteSource() noexcept = default;
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Opens the file at path, closing any file open before. False, with
    // errno saying why, when it can't be opened for reading, is a folder
    // (EISDIR) or anything else but a regular file or a block device
    // (ESPIPE: a pipe, a FIFO, a terminal), or its size can't be told. A
    // FIFO is refused without waiting for a writer.
    bool open(const char* path);
#ifdef _WIN32
    bool open(const wchar_t* path);
#endif
    // Closes the file; the read error stays told until the next open.
    void close();

    bool isOpen() const {
        return file.stream() != nullptr;
    }
    // The image's size in bytes, told when it was opened; 0 when closed.
    std::int64_t size() const {
        return imageSize;
    }
    // The errno of the first read that failed since the image was opened,
    // rather than met its end; 0 when none did.
    int readError() const {
        return failure;
    }
    // What the file's container says of itself; no format and sizes of 0
    // when closed.
    const ContainerInfo& containerInfo() const {
        return container.info;
    }

    // The bytes from position on, need of them (at most kWindowSize), or
    // fewer where the image ends; none when a read fails or nothing is
    // there. anchor is where the caller's walk started (its position, for
    // a lone request): a refill then starts there when the request fits a
    // window from it, so that one read serves a whole track and the lookups
    // that follow on it.
    HeldBytes bytesAt(std::int64_t position, std::int32_t need, std::int64_t anchor) {
        if (need > 0 && position >= windowStart && position + need <= windowStart + windowLength) {
            requestEnd = position + need;
            return {window + (position - windowStart), need};
        }
        return bytesNotHeld(position, need, anchor);
    }

private:
    template <typename Char>
    void keepPath(const Char* given, Char* into);

    HeldBytes bytesNotHeld(std::int64_t position, std::int32_t need, std::int64_t anchor);
    bool adopt(std::FILE* opened);
    bool refill(std::int64_t position, std::int64_t end, std::int64_t anchor, bool afterJump);
    std::size_t readImage(std::int64_t position, unsigned char* dest, std::size_t count,
                          int& error);
    void noteFailure(int error);

    ImageFile file;
    // The image's path, for its set's other files; empty when too long.
    char kept[kPathRoom] = {};
#ifdef _WIN32
    wchar_t wideKept[kPathRoom] = {};
#endif
    Layout container;
    TrackCache presentedTrack;  // of another container: the track presented last
    std::int64_t imageSize = 0;
    int failure = 0;

    // The window holds the image's bytes from windowStart on; most requests
    // are served from it without a system call. requestEnd is where the
    // last request ended.
    unsigned char window[kWindowSize] = {};
    std::int64_t windowStart = 0;
    std::int32_t windowLength = 0;
    std::int64_t requestEnd = 0;
};

}  // namespace d88

#endif
