// ImageFile: the open image file, and the one place its bytes are read.
//
// The byte source owns it; a container's recognition and its sector
// listings read the container's own bytes through it too, so that every
// seek is 64 bits wide and every read is the reader's one read of a stream.
#ifndef D88_IMAGE_FILE_H
#define D88_IMAGE_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace d88 {

// The longest path kept for finding the other files of an image's set,
// with its NUL.
constexpr std::size_t kKeptPathRoom = 4096;

// Opens path for reading as an image is opened: without blocking, so that
// a FIFO with no writer is looked at and refused rather than waited on;
// null, with errno saying why, for anything but a regular file or a block
// device (EISDIR for a folder, ESPIPE for a pipe, a FIFO or a terminal).
#ifndef _WIN32
std::FILE* openForReading(const char* path);
#endif

class ImageFile {
public:
    ImageFile() noexcept = default;
    explicit ImageFile(std::FILE* opened) noexcept : file(opened) {}

    std::FILE* stream() const { return file; }
    void adopt(std::FILE* opened) {
        file = opened;
        streamAt = -1;
    }

    // Reads up to size bytes from position on into dest and yields how
    // many arrived; fewer at the file's end, or when the seek or the read
    // fails: error then becomes its errno (EIO when none is told), and is
    // left as it was otherwise.
    std::size_t read(std::int64_t position, unsigned char* dest, std::size_t size, int& error);

    // The file's size, told by a seek to its end; -1 when it can't be told.
    std::int64_t size();

    // The path the image was opened by, which its owner keeps, so that the
    // other files of its set are found beside it: a KryoFlux stream set is
    // one file for each side of each track, named trackCC.H.raw, and the
    // image opened is any one of them. Null where none is kept.
    void keepPath(const char* kept) { path = kept; }
#ifdef _WIN32
    void keepPath(const wchar_t* kept) {
        widePath = kept;
    }
#endif
    // Opens the file of the image's set for cylinder and head as the image
    // was opened, by the image's path with the digits of its name changed;
    // null where there is none. The caller closes it.
    std::FILE* openSetMember(int cylinder, int head) const;

private:
    std::FILE* file = nullptr;
    const char* path = nullptr;
#ifdef _WIN32
    const wchar_t* widePath = nullptr;
#endif
    // Where the stream stands, or -1 when the next read must seek.
    std::int64_t streamAt = -1;
};

}  // namespace d88

#endif
