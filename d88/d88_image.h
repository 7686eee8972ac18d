// D88Image: random access to the sectors of the disks inside one D88 file.
//
// The image's bytes come from a ByteSource, and every lookup is a walk
// through its track's records from the first (TrackWalk): nothing of a
// track is kept but the bytes the source holds and, for each track, how far
// its lookups walked and which addresses they passed (TrackMemo), which
// spares a lookup the records that can't hold its sector. A walk ends where the
// selected disk ends (its offset plus its size field), as it would at the
// end of the file. The reader only ever reads the image and never writes a
// message.
#ifndef D88_D88_IMAGE_H
#define D88_D88_IMAGE_H

#include <cstdint>

#include "byte_source.h"
#include "d88_format.h"
#include "disk_geometry.h"
#include "disk_view.h"
#include "track_walk.h"

class D88Image {
public:
    D88Image() noexcept = default;

    // Opens the image at path and finds its disks; with no path, closes the
    // image and yields true. False when the file can't be opened, is no
    // regular file or block device (a folder, a pipe, a FIFO, which is
    // refused without waiting for a writer), or a read of it fails; errno
    // then says why.
    bool open(const char* path = nullptr);
#ifdef _WIN32
    // The same for a path that the ANSI code page cannot spell.
    bool open(const wchar_t* path);
#endif

    std::int32_t diskCount() const {
        return disksFound;
    }
    // Whether a whole disk header follows the last of the 64 disks that
    // are read, which are all that diskCount counts.
    bool moreDisksAfterLast() const {
        return moreDisks;
    }
    // The errno of the first read of the image that failed since it was
    // opened, rather than met the end of the file; 0 when none did. A lookup
    // during which a read fails ends there, as at the end of the file, and
    // yields what it had counted before that read.
    int readError() const {
        return source.readError();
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

    // The bytes of the image as it is read: the file of a D88 image, the
    // D88 image that holds the sectors of another container. imageSize is
    // its length (0 when no file is open); imageBytes holds up to need
    // bytes (at most d88::ByteSource::kWindowSize) from position on, fewer
    // where the image ends or a read fails, valid until the reader is next
    // asked for bytes.
    std::int64_t imageSize() const {
        return source.size();
    }
    d88::HeldBytes imageBytes(std::int64_t position, std::int32_t need) {
        return source.bytesAt(position, need, position);
    }

    // Where readSector finds the sector in the image: the position of its
    // data, and how many of at most max bytes readSector copies from there
    // (0 when the sector is not found). A writer puts a sector's bytes
    // back at that very place.
    d88::SectorPlace locateSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                  std::int32_t r, std::int32_t n, std::int32_t max);

    // A read-only view for tools that explain an image, beside the
    // operations above, whose results it never changes.

    // The header of disk index as stored, whichever disk is selected.
    // False when no file is open, the index is out of range or the header
    // can't be read.
    bool describeDisk(std::int32_t index, d88::DiskView& view);

    // The size of the image and its first bytes: those of the D88 image
    // that holds another container's sectors, which container() tells
    // apart from the file. False when no file is open.
    bool describeImage(d88::ImageHead& head);

    // What the file is beside the D88 image it is read as: its container's
    // kind and name ("NFD r0"), the file's size and the image's, the
    // geometry a container without sector IDs stores, the NFD comment or
    // FDD memo, FDD's fill sectors and NFD r1's retry copies and
    // diagnostic entries (see d88::ContainerInfo). Of a D88 file, and of
    // any file of no other kind, the kind is d88 and both sizes are the
    // file's; when no file is open, both are 0. Nothing is read to tell it.
    const d88::ContainerInfo& container() const {
        return source.containerInfo();
    }

    // Lists the track's sector records of the selected disk in file order,
    // as listSectorIds finds them, while they fit into capacity entries,
    // and tells of each whether readSector's walk reaches it. With
    // kPastDiskEnd the listing goes on past the disk's end, by at most
    // d88::kListingPastDiskEnd bytes. Yields the entries written.
    std::int32_t describeTrack(std::int32_t track, d88::SectorView* dest, std::int32_t capacity,
                               d88::ListingReach reach = d88::ListingReach::kPastDiskEnd);

private:
    void close();
    bool scanDisks();
    void clearSelection();
    std::int64_t trackStart(std::int32_t track) const;
    d88::TrackWalk walk(std::int64_t start, d88::ListingReach reach);

    d88::ByteSource source;
    std::int32_t disksFound = 0;
    bool moreDisks = false;
    std::int32_t firstSector = 1;
    std::int32_t lastSector = 16;
    std::int32_t diskOffsets[d88::kMaxDisks] = {};
    std::int32_t diskSize = 0;
    std::int32_t diskOffset = 0;
    std::int32_t trackOffsets[d88::kMaxTracks] = {};
    // What the lookups learned of each track's walk: 164 x 160 bytes.
    d88::TrackMemo memos[d88::kMaxTracks];
    std::int32_t mediaByte = -1;
    char name[d88::kNameFieldSize] = {};
};

#endif
