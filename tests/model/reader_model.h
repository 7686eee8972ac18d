// A plain model of the image reader, for checking the reader against.
//
// It holds the whole image in memory and answers every question by walking
// byte offsets in it: no stream, no buffer, no seek. What the reader does
// through its stream, the model does by arithmetic on positions, written
// from the format's rules:
//
// - Disk k + 1 starts where disk k's size field says disk k ends; the scan
//   stops at a header cut short by the end of the file, after 64 disks, or
//   after a disk that ends at 2^31 or beyond.
// - A track is usable when its table entry is not 0, is at most the disk's
//   size, and neither the entry nor the size is 2^31 or more; a disk that
//   starts plus an entry that reaches 2^31 is refused too.
// - A walk through a track ends at the end of the disk (its start plus its
//   size field) or of the file, whichever comes first: a record that does
//   not fit before it ends the walk, and a sector's data is read only up to
//   it.
// - Each record's count field says whether it is the track's last (its
//   position is count - 1); a count of 0 ends a sector lookup there, but not
//   a listing. The data length field, not the size code, finds the next
//   record.
//
// A file of another container (container_model.h) holds one disk, read by
// the model's own reading of that container: each lookup looks through
// the sectors of its track in order, and the image the reader presents
// has the size of a D88 image of those sectors.
#ifndef TESTS_MODEL_READER_MODEL_H
#define TESTS_MODEL_READER_MODEL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "container_model.h"

class ReaderModel {
public:
    // The image file's bytes, as opening a path reads them; any earlier
    // image and selection are forgotten. members: the other files of a
    // KryoFlux stream set, by track index.
    void open(const std::vector<std::uint8_t>& bytes,
              const std::map<int, std::vector<std::uint8_t>>& members = {});
    // Opening with no path: the image is closed, the name of the disk
    // selected last is kept.
    void close();

    std::int32_t diskCount() const;
    bool selectDisk(std::int32_t index);
    const std::string& diskName() const { return name; }
    std::int32_t mediaType() const;
    void setSectorRange(std::int32_t first, std::int32_t last);

    std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                            std::int32_t n, unsigned char* dest, std::int32_t max) const;
    std::int32_t listSectorIds(std::int32_t track, unsigned char* dest,
                               std::int32_t capacity) const;
    // written, when given, receives how far into dest the run wrote: its
    // result, plus what arrived of the short sector that ended it.
    std::int32_t readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                             std::int32_t n, unsigned char* dest, std::int32_t total,
                             std::int32_t* written = nullptr) const;

    // Of a D88 file: where in the file readSector finds the sector's data
    // (in data) and how many of at most max bytes it copies from there; 0
    // when it is not found, and always for another container.
    std::int32_t locateSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                              std::int32_t n, std::int32_t max, std::size_t& data) const;

    // The disk of another container, or nullptr for a D88 file.
    const readermodel::ModelDisk* otherContainer() const {
        return container ? &*container : nullptr;
    }
    // The size and the first bytes of the image the reader presents: the
    // file's, or those of the D88 image of another container's sectors.
    std::int64_t imageSize() const;
    std::vector<std::uint8_t> imageStart(std::size_t count) const;

private:
    bool trackStart(std::int32_t track, std::size_t& start) const;
    std::size_t walkEnd() const;
    const std::vector<readermodel::ModelSector>* containerTrack(std::int32_t track) const;

    std::vector<std::uint8_t> file;
    std::optional<readermodel::ModelDisk> container;
    bool isOpen = false;
    std::vector<std::size_t> diskStarts;

    bool selected = false;
    std::size_t diskStart = 0;
    std::uint32_t diskSize = 0;
    std::vector<std::uint32_t> trackTable;
    std::int32_t media = -1;
    std::string name;

    std::int32_t firstSector = 1;
    std::int32_t lastSector = 16;
};

#endif
