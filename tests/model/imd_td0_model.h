// The model's own reading of IMD and TD0 files, from their layouts alone:
// the whole file in memory, every sector's bytes decoded into the disk's
// own buffer. It shares nothing with the reader; a "td" file is expanded
// with the image builder's LZHUF coder, itself written apart from the
// reader's.
//
// - Tracks are 2 x cylinder + head of their header, the first of a number
//   kept, those of 164 and more dropped.
// - IMD: a record of type 0 gives no sector; even types fill the sector
//   with their byte; 3, 4, 7, 8 are deleted data, 5 to 8 a data CRC error;
//   modes 0 to 2 are FM. A size table's length gives N as the smallest
//   size code that holds it. The first thing that makes no sense, or the
//   file's end in a track, ends the disk: a sector cut short is dropped.
// - TD0: flags 0x20, or N above 7, give a sector of no data with the
//   status 0xF0; 0x10 one of 0xE5 bytes; 0x02 the status 0xB0; 0x04 the
//   deleted mark. A data block writes at most its sector's bytes, the rest
//   0; a literal run it ends in gives the bytes it holds, a repeated
//   fragment it ends in none, and a fragment wider than 8 KiB ends it.
//   "td" of a version below 2.0 is refused, as is a stream read on past
//   8 MiB and any disk whose tables and data take more than 4 MiB.
#ifndef TESTS_MODEL_IMD_TD0_MODEL_H
#define TESTS_MODEL_IMD_TD0_MODEL_H

#include <cstdint>
#include <optional>
#include <vector>

#include "container_model.h"

namespace readermodel {

// The disk an IMD or TD0 file holds, notRead where it is refused;
// none for a file of neither.
std::optional<ModelDisk> readImdOrTd0(const std::vector<std::uint8_t>& file);

}  // namespace readermodel

#endif
