// D88Image: random access to the sectors of the disks inside one D88 file.
//
// The reader works straight on a buffered file stream: every lookup seeks
// to the start of its track and walks the sector records; nothing of a track
// is kept. A walk ends where the selected disk ends (its offset plus its size
// field), as it would at the end of the file. It only ever reads the image
// and never writes a message.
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
    // image. False only when a path is given and the file can't be read.
    bool open(const char* path = nullptr);
#ifdef _WIN32
    // The same for a path that the ANSI code page cannot spell.
    bool open(const wchar_t* path);
#endif

    std::int32_t diskCount() const {
        return disksFound;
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
    std::int64_t seekToTrack(std::int32_t track);
    std::int64_t diskEnd() const;
    bool readRecord(unsigned char* record);
    bool skip(std::uint32_t length);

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

    // The stream's buffer, many tracks long, so that most lookups and their
    // walks are served from memory. It lives as long as the reader, longer
    // than any stream that uses it.
    static constexpr std::size_t kStreamBufferSize = 65536;
    char streamBuffer[kStreamBufferSize] = {};
};

#endif
