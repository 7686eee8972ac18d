// The model's own reading of the other containers PC-98 disk images come
// in (NFD r0 and r1, FDD, FDI, DCP/DCU, DIM and raw images), for checking
// the reader against. The whole file is in memory; each layout is read by
// offsets into it, straight from the containers' descriptions, and yields
// the disk the container holds as the sectors of each track, in the order
// the reader's lookups must meet them.
//
// - What a file is: a D88 file when its first header agrees with the file
//   (its table starting right after the header and going on into the
//   disk); else the signatures "T98FDDIMAGE.R0", "T98FDDIMAGE.R1",
//   "VFD1.0" (at 0) and "DIFC HEADER" (at 0xAB, with a known media type),
//   then IMD's and TD0's (imd_td0_model.h), then those of the formats
//   named and not read, then an FDI header whose
//   fields agree, then a D88 header that could be one, then a raw image's
//   or a DCP/DCU file's exact size, then a DMK header that agrees with the
//   size. Anything else is a D88 file. A format named and not read holds
//   no disk at all.
// - A field that the file does not hold whole (cut by its end) is 0.
// - A sector is stored at a position of the file: it is there when the file
//   holds at least its first byte, and holds what the file has of its
//   128 << N bytes. An N above 8 is no sector, and in NFD no later data
//   has a place.
// - The disk's name is the NFD comment or FDD memo when a NUL ends it within
//   17 bytes; its media byte follows the geometry: 2HD when the sectors of
//   the track size most tracks have add up to more than 6,144 bytes, else
//   2DD when a track beyond cylinder 41 holds any, else 2D.
#ifndef TESTS_MODEL_CONTAINER_MODEL_H
#define TESTS_MODEL_CONTAINER_MODEL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "d88_format.h"

namespace readermodel {

struct ModelSector {
    std::uint8_t c, h, r, n;
    std::uint8_t density;  // as a D88 record says it: 0x00 double, 0x40 single
    std::uint8_t deleted;  // 0x00, or 0x10 for a deleted-data mark
    std::uint8_t status;
    std::size_t data;      // where its bytes lie in the file
    std::size_t length;    // how many of them it holds
    int fill;              // -1, or the byte each of its bytes is (an FDD fill sector)
    bool decoded = false;  // IMD, TD0, HFE, HxC MFM: its bytes lie in the disk's decoded
                           // bytes, not the file
};

struct ModelDisk {
    std::string name;
    std::uint8_t writeProtect = 0;  // 0x10 for a protected disk
    std::uint8_t media = 0;
    std::vector<ModelSector> tracks[d88::kMaxTracks];
    bool notRead = false;  // a format named and not read, or a file refused: no disk at all
    std::vector<std::uint8_t> decoded;  // IMD, TD0, HFE, HxC MFM: every sector's bytes, decoded
    // NFD, FDI, DIM, whose data positions follow from a table, header or
    // map that does not match the file: how ("the table accounts for ...
    // can be read from the wrong place"); empty where it matches.
    std::string mismatch;
};

// The disk a file of another container holds; none for a D88 file. A
// KryoFlux stream's set is members, its files by track index; a stream
// opened alone has none, and presents a disk of no tracks.
std::optional<ModelDisk> readOtherContainer(
    const std::vector<std::uint8_t>& file,
    const std::map<int, std::vector<std::uint8_t>>& members = {});

}  // namespace readermodel

#endif
