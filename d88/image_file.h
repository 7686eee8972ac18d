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

// The files that belong with an image: a KryoFlux stream set is one file
// for each side of each track, named trackCC.H.raw, and the image opened
// is any one of them. The byte source, which knows the image's path, finds
// the others beside it by their names.
class FileSet {
public:
    // Opens the set's file of cylinder and head for reading; null where
    // there is none.
    virtual std::FILE* openMember(int cylinder, int head) = 0;

protected:
    FileSet() = default;
    FileSet(const FileSet&) = default;
    FileSet& operator=(const FileSet&) = default;
    ~FileSet() = default;
};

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

    // The set the image belongs to, null where it belongs to none.
    FileSet* fileSet() const { return set; }
    void setFileSet(FileSet* files) { set = files; }

private:
    std::FILE* file = nullptr;
    FileSet* set = nullptr;
    // Where the stream stands, or -1 when the next read must seek.
    std::int64_t streamAt = -1;
};

}  // namespace d88

#endif
