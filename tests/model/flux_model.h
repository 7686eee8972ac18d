// The model's own reading of flux dumps (SCP files and KryoFlux streams),
// for checking the reader against. Everything is in memory and in plain
// vectors; the layouts are read by offsets, straight from their
// descriptions, and each step is written out as the rule says it:
//
// - Flux times are sixteenths of a nanosecond: ticks x the tick's length,
//   the tick count taken as at most 2^30, the result as at most 2^32 - 1.
//   An SCP tick is 25 ns x (resolution + 1); a KryoFlux tick 1 / sck, from
//   the device's text where it gives an sck of 1 MHz to 1 GHz, else
//   24,027,428.571 Hz. Both are held as units x 65,536, truncated.
// - SCP: a 16-bit time of 0 adds 65,536 ticks to the next; a track holds
//   at most 2^20 times, and a revolution counting more than the room left
//   refuses the whole track; a file cut short ends a revolution there.
//   Revolutions run index to index where the flags say the flux starts at
//   the index and the first revolution's index time is not 0, else they
//   are one revolution together.
// - KryoFlux: revolutions from each index to the next (by the stream
//   positions of the flux), the flux outside them left; fewer than two
//   indexes: all the flux is one revolution. A file of more than 8 MiB is
//   refused.
// - The cell rate: a histogram of 50 ns bins from 1 us to 12.8 us over the
//   first 200,000 times of the first revolution; its first bin of at least a
//   quarter of the highest, climbed to the top of its peak; T the mean of
//   the five bins there; MFM (cells of T / 2) where the times within 1.3 T
//   to 1.7 T are at least a twentieth of those within 0.8 T to 2.2 T.
// - The loop: n = (d + phase + p / 2) / p cells, at least 1; e = d + phase
//   - n p; past 16 cells phase becomes 0 and nothing else moves; else p
//   moves by e / (16 n) within an eighth of the rate found, and phase
//   becomes e - e / 2 (all integer division, truncating).
// - Sectors: each revolution decoded on its own as IBM FM or MFM (the
//   other encoding where the first revolution holds no mark); a sector is
//   the k-th of its ID in the revolution (any read of it, without index),
//   taken from the first revolution that reads it good, else the read that
//   held most data first; sectors are in the order of their ID's cell;
//   revolutions stop once every sector is good and no revolution met an ID
//   with a bad CRC or without data, and after the fifth.
#ifndef TESTS_MODEL_FLUX_MODEL_H
#define TESTS_MODEL_FLUX_MODEL_H

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace readermodel {

struct FluxModelSector {
    std::uint8_t c, h, r, n;
    std::uint8_t density;  // 0x00 MFM, 0x40 FM
    std::uint8_t deleted;  // 0x10 for a deleted-data mark
    std::uint8_t status;   // 0x00, or 0xB0 for a data CRC error
    std::vector<std::uint8_t> data;
    std::int64_t idCell;
    int revolution;  // the revolution it was taken from
};

struct FluxModelTrack {
    std::vector<FluxModelSector> sectors;
    bool tooLong = false;
    int goodFirst = 0;
    int goodLater = 0;
    int neverGood = 0;
};

// The IBM FM or MFM sectors of cells (cell i is bit 7 - i % 8 of byte
// i / 8), as the controller reads them.
struct ModelCellRead {
    std::vector<FluxModelSector> sectors;
    int badIds = 0;
    int idsWithoutData = 0;
    bool marks = false;
};
ModelCellRead modelDecodeCells(const std::vector<std::uint8_t>& cells, std::int64_t count,
                               bool mfm);

// A track's flux, by revolution, in units.
using ModelFlux = std::vector<std::vector<std::uint32_t>>;

// The tracks of an SCP file, by track index (2 x cylinder + head), the
// tracks it stores only; none when it is no SCP file.
std::optional<std::map<int, FluxModelTrack>> readScpModel(const std::vector<std::uint8_t>& file);

// The track of one KryoFlux stream file.
FluxModelTrack readKryoFluxModel(const std::vector<std::uint8_t>& stream);

// The steps on their own.
std::optional<ModelFlux> scpModelFlux(const std::vector<std::uint8_t>& file, int entry,
                                      bool& indexed, bool& tooLong);
ModelFlux kryoFluxModelFlux(const std::vector<std::uint8_t>& stream, bool& indexed, bool& tooLong);
FluxModelTrack decodeModelFlux(const ModelFlux& flux, bool indexed);

}  // namespace readermodel

#endif
