// D88Image: random access to the sectors of the disks inside one D88 file.
//
// The reader reads the file through a window of its own: every lookup
// walks its track's sector records from the first, in the window where it
// holds them; nothing of a track is kept but the file's bytes. A walk ends
// where the selected disk ends (its offset plus its size field), as it
// would at the end of the file. It only ever reads the image and never
// writes a message.
#ifndef D88_D88_IMAGE_H
#define D88_D88_IMAGE_H

#include <cstdint>
#include <cstdio>

#include "d88_format.h"

class D88Image {
public:
    D88Image() noexcept;
    ~D88Image();
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // Opens the image at path and finds its disks; with no path, closes the
    // image. False only when a path is given and the file can't be read or
    // can't be positioned (a pipe, say); errno then says why.
    bool open(const char* path = nullptr);
#ifdef _WIN32
    // The same for a path that the ANSI code page cannot spell.
    bool open(const wchar_t* path);
#endif

    std::int32_t diskCount() const {
        return disksFound;
    }
    // The errno of the first read of the image that failed since it was
    // opened, rather than met the end of the file; 0 when none did. A lookup
    // during which a read fails ends there, as at the end of the file, and
    // yields what it had counted before that read.
    int readError() const {
        return failure;
    }
    bool selectDisk(std::int32_t index);
    const char* diskName() const {
        return name;
    }
    std::int32_t mediaType() const {
        return mediaByte;
    }
    void setSectorRange(std::int32_t first, std::int32_t last);

    // Copies at most max bytes of the sector with this address into dest and
    // yields how many arrived; 0 when the sector is not found.
    std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                            std::int32_t n, unsigned char* dest, std::int32_t max);

    // Writes the C, H, R, N of the track's records, 4 bytes each, in file
    // order while they fit into capacity bytes; yields the bytes written.
    std::int32_t listSectorIds(std::int32_t track, unsigned char* dest, std::int32_t capacity);

    // Reads total bytes of consecutive sectors from the given first sector
    // on, stepping to the next track after lastSector; yields the bytes of
    // the whole sectors (or final part sector) that were read.
    std::int32_t readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                             std::int32_t n, unsigned char* dest, std::int32_t total);

private:
    bool openStream(std::FILE* opened);
    bool scanDisks();
    bool close();
    void clearSelection();
    void forgetWindow();
    std::int32_t bytesAt(std::int64_t position, std::int32_t need, const unsigned char*& bytes,
                         std::int64_t from, std::size_t size);
    bool fill(std::int64_t position, std::size_t size);
    void noteFailure(int error);
    std::int64_t trackStart(std::int32_t track) const;
    std::int64_t diskEnd() const;
    const unsigned char* recordAt(std::int64_t position, std::int64_t start, std::int64_t end,
                                  std::int64_t skipped);

    std::FILE* file = nullptr;
    std::int32_t disksFound = 0;
    std::int32_t firstSector = 1;
    std::int32_t lastSector = 16;
    std::int32_t diskOffsets[d88::kMaxDisks] = {};
    std::int32_t diskSize = 0;
    std::int32_t diskOffset = 0;
    std::int32_t trackOffsets[d88::kMaxTracks] = {};
    std::int32_t mediaByte = -1;
    char name[d88::kNameFieldSize] = {};
    int failure = 0;

    // A window of the file's bytes, many tracks long, read in one piece
    // from windowStart on: most lookups and their walks are served from it
    // without a system call, and a walk steps over a record's data without
    // reading it. windowAtEnd says the file ends where the window does;
    // streamAt is where the stream stands, or -1 when it must seek.
    static constexpr std::size_t kWindowSize = 65536;
    unsigned char window[kWindowSize] = {};
    std::int64_t windowStart = 0;
    std::int32_t windowLength = 0;
    bool windowAtEnd = false;
    std::int64_t streamAt = -1;
};

#endif
