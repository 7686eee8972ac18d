// From flux transitions to bit cells: the cell rate of a track found from
// its intervals, and a phase-locked loop that places each transition in
// its cell.
//
// The cell rate. A histogram of the intervals (50 ns bins from 1 us to
// 12.8 us) has its first strong peak at the shortest interval the encoding
// writes: two cells in MFM, one in FM. MFM also writes intervals of three
// cells, half way between that peak and its double; FM never does. So the
// peak's weighted centre T and the share of intervals near 1.5 T say both:
// MFM with cells of T / 2, or FM with cells of T. This covers FM and MFM at
// 250, 300 and 500 kbit/s on spindles of 300 and 360 rpm alike, and a drive
// that turns a little fast or slow.
//
// The loop. It holds a cell period p and the phase of the last transition
// against its cell's edge. Each interval d, with the phase carried, spans
// n = round((d + phase) / p) cells (at least one); the error e between the
// transition and the edge of its cell moves the period by e / (16 n) and
// the edge half way to the transition: phase = e - e / 2. The period stays
// within an eighth of the rate found. An interval of more than 16 cells is
// a stretch without flux (an unformatted area, a weak area): its cells are
// counted, but it moves neither the period nor the phase. Every step is
// integer arithmetic, so any platform places every cell alike.
#ifndef D88_FLUX_CLOCK_RECOVERY_H
#define D88_FLUX_CLOCK_RECOVERY_H

#include <cstdint>

namespace d88 {

struct CellRate {
    bool found = false;     // false: too few intervals in the range to tell
    bool mfm = false;       // MFM, else FM
    std::int64_t cell = 0;  // the cell's length, in flux units (1/16 ns)
};

// The cell rate of count intervals.
CellRate findCellRate(const std::uint32_t* flux, std::int32_t count);

// The cells of a track's revolution or whole track: 2,097,152 cells, over
// twelve revolutions of a 2HD track.
constexpr std::int64_t kMaxTrackCells = std::int64_t{1} << 21;

// Cells packed as the IBM decoder reads them: cell i is bit 7 - (i & 7) of
// byte i >> 3.
struct CellBuffer {
    unsigned char bits[kMaxTrackCells / 8];
    std::int64_t count = 0;
    bool full = false;  // the flux ran on past the buffer's end
};

// The cells of count intervals, from a cell of rate.cell; an interval that
// would run past the buffer's end ends the cells there.
void recoverCells(const std::uint32_t* flux, std::int32_t count, std::int64_t cell,
                  CellBuffer& cells);

}  // namespace d88

#endif
