#include "clock_recovery.h"

namespace d88 {

namespace {

// The histogram: 50 ns bins; intervals under 1 us are noise to every
// encoding read here, those of 12.8 us or more are no data at all.
constexpr std::int64_t kBinUnits = std::int64_t{50} * 16;
constexpr int kBins = 256;
constexpr int kFirstBin = 20;
// Enough intervals to tell a rate by: a sector's worth.
constexpr std::int32_t kFewestIntervals = 256;
// The intervals looked at: some two revolutions of a 2HD track.
constexpr std::int32_t kSampled = 200000;

// The loop's gains and limits.
constexpr std::int64_t kFrequencyDivisor = 16;
constexpr std::int64_t kLongestLockedRun = 16;

// The weighted centre of the bins around peak, in units.
std::int64_t centreOf(const std::int32_t* bins, int peak) {
    std::int64_t weight = 0;
    std::int64_t sum = 0;
    for (int b = peak - 2; b <= peak + 2; ++b) {
        if (b < 0 || b >= kBins) continue;
        weight += bins[b];
        sum += static_cast<std::int64_t>(bins[b]) * (2 * b + 1) * kBinUnits / 2;
    }
    return weight > 0 ? sum / weight : 0;
}

// How many of the intervals lie within [from, to) units.
std::int32_t countWithin(const std::uint32_t* flux, std::int32_t count, std::int64_t from,
                         std::int64_t to) {
    std::int32_t within = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (flux[i] >= from && flux[i] < to) ++within;
    }
    return within;
}

// Zeroes every byte up to the one that holds cell last, so that the cells
// between are empty, and sets that cell.
void setCell(CellBuffer& cells, std::int64_t& cleared, std::int64_t last) {
    const std::int64_t byte = last >> 3;
    while (cleared <= byte) cells.bits[cleared++] = 0;
    cells.bits[byte] = static_cast<unsigned char>(cells.bits[byte] | (0x80 >> (last & 7)));
}

// round(x / period), at least 1: the cells an interval spans. The usual
// few are counted off, a long gap is divided.
std::int64_t cellsSpanned(std::int64_t x, std::int64_t period) {
    std::int64_t rest = x + period / 2;
    std::int64_t n = 0;
    if (rest >= period * (kLongestLockedRun + 1)) {
        n = rest / period;
    } else {
        while (rest >= period) {
            rest -= period;
            ++n;
        }
    }
    return n < 1 ? 1 : n;
}

}  // namespace

CellRate findCellRate(const std::uint32_t* flux, std::int32_t count) {
    if (count > kSampled) count = kSampled;
    std::int32_t bins[kBins] = {};
    std::int32_t binned = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int64_t bin = flux[i] / kBinUnits;
        if (bin < kFirstBin || bin >= kBins) continue;
        ++bins[bin];
        ++binned;
    }
    CellRate rate;
    if (binned < kFewestIntervals) return rate;
    std::int32_t highest = 0;
    for (int b = kFirstBin; b < kBins; ++b) {
        if (bins[b] > highest) highest = bins[b];
    }
    // The first bin of a quarter of the highest count, climbed to its top.
    int peak = kFirstBin;
    while (bins[peak] * 4 < highest) ++peak;
    while (peak + 1 < kBins && bins[peak + 1] >= bins[peak]) ++peak;
    const std::int64_t t = centreOf(bins, peak);
    if (t <= 0) return rate;
    const std::int32_t near1 = countWithin(flux, count, t * 8 / 10, t * 12 / 10);
    const std::int32_t near15 = countWithin(flux, count, t * 13 / 10, t * 17 / 10);
    const std::int32_t near2 = countWithin(flux, count, t * 18 / 10, t * 22 / 10);
    rate.found = true;
    rate.mfm = std::int64_t{near15} * 20 >= std::int64_t{near1} + near15 + near2;
    rate.cell = rate.mfm ? t / 2 : t;
    return rate;
}

void recoverCells(const std::uint32_t* flux, std::int32_t count, std::int64_t cell,
                  CellBuffer& cells) {
    cells.count = 0;
    cells.full = false;
    if (cell <= 0) return;
    const std::int64_t slowest = cell + cell / 8;
    const std::int64_t fastest = cell - cell / 8;
    std::int64_t period = cell;
    std::int64_t phase = 0;
    std::int64_t cleared = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int64_t x = flux[i] + phase;
        const std::int64_t n = cellsSpanned(x, period);
        if (cells.count + n > kMaxTrackCells) {
            cells.full = true;
            break;
        }
        setCell(cells, cleared, cells.count + n - 1);
        cells.count += n;
        if (n > kLongestLockedRun) {
            phase = 0;
            continue;
        }
        // Within a locked run the error is under two periods, which 32
        // bits hold; their division is the quicker, and each step waits on
        // it.
        const auto error = static_cast<std::int32_t>(x - n * period);
        period += error / static_cast<std::int32_t>(kFrequencyDivisor * n);
        if (period > slowest) period = slowest;
        if (period < fastest) period = fastest;
        phase = error - error / 2;
    }
}

}  // namespace d88
