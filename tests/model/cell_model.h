// The model's own reading of HFE (versions 1 and 3) and HxC MFM files, the
// disk images of bit cells, for checking the reader against. The file is
// in memory; the cells of a track are a vector of 0s and 1s, and marks are
// looked for at every cell in turn, plainly, by these rules:
//
// - HFE: "HXCPICFE" (version 1, any revision) or "HXCHFEV3" (version 3)
//   at 0; its tracks are read where tracks (byte 9) are 1 or more, sides
//   (byte 10) 1 or 2, the track list's block (bytes 18-19) 1 or more, and
//   the list within the file.
//   Cylinder c's entry at 512 x block + 4c: its first block (x 512) and its
//   length (both sides' bytes). Side s takes, of each of the track's
//   ceil(length / 2 / 256) blocks, the 256 bytes from 256 x s, up to
//   length / 2 bytes in all, each byte's cells from bit 0 to bit 7, at
//   most 262,144 cells. Version 3: a byte (its bits reversed) F2 or F3
//   takes the next byte as its argument; F3's low 3 bits are cells to drop
//   from the next data byte; F4 is cells of 0 in place of a data byte;
//   any other Fx is nothing; any other byte is data.
//   The encoding is byte 11's, but on cylinder 0 side s, where byte 22 + 2s
//   is 0, byte 23 + 2s. 0 (IBM MFM), 2 (IBM FM) and 0xFF are tried as IBM;
//   any other has no records.
// - HxC MFM: "HXCMFM" and a NUL at 0; its tracks are read where tracks
//   (bytes 7-8) are 1 or more, sides (byte 9) 1 or 2, the track list
//   (bytes 15-18) at 19 or more. tracks x
//   sides descriptors of 11 bytes: cylinder (16 bits), side, length and
//   position (32 bits each); the first for a track counts. The cells are
//   the bytes from bit 7 down, at most 65,536 bytes of them.
// - A track is read as the encoding it is said to be in, then as the
//   other, then as FM at half the cells (each pair of cells one): the
//   first reading that finds a record counts.
// - A reading: an MFM mark is three A1 (4489) or C2 (5224) syncs and the
//   byte after them: A1 then FE (ID), FB (data), F8 (deleted); C2 then FC
//   (index). An FM mark is the 16 cells of F57E (ID), F56F or F56E (data),
//   F56A or F56B (deleted), F77A (index). Marks are looked for from each
//   cell on; behind an MFM mark, an ID or a data field, the looking goes on
//   after what was read. An ID (4 bytes and a CRC) whose CRC is wrong is
//   dropped; a good one waits for a data mark that starts no more than
//   1,024 cells after its end. A data field holds 128 << min(N, 7) bytes,
//   fewer where the cells or the track's 65,536 bytes of data end, and is
//   a CRC error when its CRC is wrong or not there. A track keeps 255
//   sectors at most.
#ifndef TESTS_MODEL_CELL_MODEL_H
#define TESTS_MODEL_CELL_MODEL_H

#include <cstdint>
#include <vector>

#include "container_model.h"

namespace readermodel {

// Reads the file as HFE or HxC MFM into disk; false when it is neither.
bool readCellImage(const std::vector<std::uint8_t>& file, ModelDisk& disk);

}  // namespace readermodel

#endif
