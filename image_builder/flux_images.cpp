/*
 * Turns a disk's tracks into flux transition times and packs them in two dump formats. trackFlux
 * encodes a track anew for each revolution and lists transitions and indexes in ns; buildScp and
 * kryoFluxStream round those absolute times to ticks and store the differences. Each builder
 * passes one seeded random generator through its tracks in index order, so skipping or reordering
 * tracks changes the jitter of those after. SCP data starts at the index, whereas a stream needs
 * flux on both sides of its indexes, hence trackFlux's lead and tail.
 */
#include "flux_images.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "cell_encoder.h"

namespace imagebuilder {

namespace {

constexpr double kScpTickNs = 25;
// The device's sample clock: its master clock, 18,432,000 x 73 / 14 / 2 Hz, halved.
constexpr double kKryoFluxSampleHz = 18432000.0 * 73 / 14 / 2 / 2;
// An eighth of the sample clock: about 3.003 MHz against 24.027 MHz.
constexpr double kKryoFluxIndexHz = 18432000.0 * 73 / 14 / 2 / 16;

// The times of a track's flux transitions, in ns from the first index, and
// the time of each index.
struct TrackFlux {
    std::vector<double> transitions;
    std::vector<double> indexes;  // revolutions + 1 of them
};

// One single-density sector makes the whole track FM, since a track is encoded in one way
// throughout; an empty track counts as MFM.
bool isFm(const Track& track) {
    for (const Sector& s : track.sectors) {
        if (s.density == d88::kDensitySingle) return true;
    }
    return false;
}

// The times ascend as long as the jitter stays below half a cell, and the writers, which subtract
// neighbours, rely on that. lead and tail count cells and must not exceed a revolution.
TrackFlux trackFlux(int index, const Track& track, const FluxOptions& o, std::mt19937& random,
                    int lead, int tail) {
    const bool fm = isFm(track);
    const std::int64_t realCells = fm ? kCellsFm2hd : kCells2hd;
    // A short track keeps the cell of a real one and turns the faster.
    const std::int64_t cellsPerRevolution = o.cellsPerRevolution <= 0 ? realCells
                                            : fm                      ? o.cellsPerRevolution / 2
                                                                      : o.cellsPerRevolution;
    // At 360 rpm, 60e9 / 360 / 166,666 gives about 1,000 ns a cell in MFM, and FM's 83,333 cells
    // give 2,000 ns.
    const double cellNs = 60e9 / o.rpm / static_cast<double>(realCells);
    const double revolutionNs = cellNs * static_cast<double>(cellsPerRevolution);
    std::uniform_real_distribution<double> jitter(-o.jitter, o.jitter);
    TrackFlux flux;
    // Revolutions -1 (the lead before the first index, of which the last
    // `lead` cells are kept) to revolutions (the tail, its first `tail`).
    for (int r = -1; r <= o.revolutions; ++r) {
        // Built afresh for each pass because the flags depend on r: a weak sector is marked at r 0
        // alone, not in the lead or later.
        std::vector<CellSector> sectors = cellSectorsOf(track);
        for (CellSector& s : sectors) {
            if (r == 0 && o.weak.count({index, s.r}) != 0) s.badDataCrc = true;
            s.badIdCrc = o.everyIdBad;
        }
        const Cells cells = encodeTrackCells(
            sectors, fm ? d88::CellEncoding::fm : d88::CellEncoding::mfm, cellsPerRevolution);
        std::int64_t from = 0;
        std::int64_t to = cells.count;
        // A lead or tail of 0 leaves its pass without cells, but the last pass must still run to
        // add the closing index.
        if (r < 0) from = cells.count - lead;
        if (r == o.revolutions) to = tail;
        for (std::int64_t i = from; i < to; ++i) {
            // Cells are packed from the high bit down: cell 10 is bit 5 of byte 1. Only a 1 is a
            // transition.
            if (((cells.bits[static_cast<std::size_t>(i >> 3)] >> (7 - (i & 7))) & 1) == 0) {
                continue;
            }
            const double at = static_cast<double>(r) * revolutionNs +
                              (static_cast<double>(i) + 0.5 + jitter(random)) * cellNs;
            flux.transitions.push_back(at);
        }
        if (r >= 0) flux.indexes.push_back(static_cast<double>(r) * revolutionNs);
    }
    return flux;
}

// Rounding absolute times rather than intervals keeps rounding errors from adding up along the
// track.
std::uint32_t ticksAt(double ns, double tickNs) {
    return static_cast<std::uint32_t>(std::llround(ns / tickNs));
}

}  // namespace

Bytes buildScp(const Disk& disk, const FluxOptions& o) {
    std::mt19937 random(o.seed);
    // 16 bytes of fields and 168 track offsets of 4 bytes: 16 + 672 = 688. A track the disk lacks
    // keeps offset 0.
    constexpr std::size_t kHeader = 0x2B0;
    Bytes b(kHeader, 0);
    b[0] = 'S';
    b[1] = 'C';
    b[2] = 'P';
    b[3] = 0x24;
    b[4] = 0x80;  // other: a PC-98 disk has no type of its own
    b[5] = static_cast<std::uint8_t>(o.revolutions);
    b[6] = 0;
    b[7] = static_cast<std::uint8_t>(disk.tracks.empty() ? 0 : disk.tracks.rbegin()->first);
    b[8] = 0x01 | 0x04;  // the flux starts at the index; a 360 rpm drive
    b[9] = 0;            // 16-bit times
    b[10] = 0;           // both heads
    b[11] = 0;           // 25 ns
    for (const auto& [index, track] : disk.tracks) {
        if (index >= 168) continue;
        const TrackFlux flux = trackFlux(index, track, o, random, 0, 0);
        const std::size_t at = b.size();
        put32(b, 0x10 + 4 * static_cast<std::size_t>(index), static_cast<std::uint32_t>(at));
        b.insert(b.end(), {'T', 'R', 'K', static_cast<std::uint8_t>(index)});
        // The revolution entries precede the flux, so their room is reserved now and filled by
        // offset; b may reallocate as it grows.
        const std::size_t table = b.size();
        b.resize(table + 12 * static_cast<std::size_t>(o.revolutions));
        std::size_t next = 0;
        std::uint32_t lastTick = 0;
        for (int r = 0; r < o.revolutions; ++r) {
            const std::size_t entry = table + 12 * static_cast<std::size_t>(r);
            const double end = flux.indexes[static_cast<std::size_t>(r) + 1];
            const std::uint32_t endTick = ticksAt(end, kScpTickNs);
            const std::uint32_t startTick =
                ticksAt(flux.indexes[static_cast<std::size_t>(r)], kScpTickNs);
            put32(b, entry, index == o.trackWithoutIndex ? 0 : endTick - startTick);
            // Counted from the track's own TRK mark, not from the start of the file.
            put32(b, entry + 8, static_cast<std::uint32_t>(b.size() - at));
            std::uint32_t count = 0;
            if (r == 0) lastTick = 0;
            // next and lastTick carry over between revolutions, so the first interval after an
            // index still runs from the transition before it.
            while (next < flux.transitions.size() && flux.transitions[next] < end) {
                const std::uint32_t tick = ticksAt(flux.transitions[next++], kScpTickNs);
                std::uint32_t interval = tick - lastTick;
                lastTick = tick;
                // A zero word stands for 65,536 ticks with more to come: 70,000 is written as 0
                // and then 4,464, two words in the count.
                while (interval >= 65536) {
                    b.insert(b.end(), {0, 0});
                    interval -= 65536;
                    ++count;
                }
                // A final zero would read as another carry, so an exact multiple of 65,536 ends in
                // 1.
                if (interval == 0) interval = 1;
                b.push_back(static_cast<std::uint8_t>(interval >> 8));
                b.push_back(static_cast<std::uint8_t>(interval));
                ++count;
            }
            put32(b, entry + 4, count);
        }
    }
    // The checksum covers the offset table and all track data, so it must come after the last
    // write to them.
    std::uint32_t sum = 0;
    for (std::size_t i = 0x10; i < b.size(); ++i) sum += b[i];
    put32(b, 12, sum);
    return b;
}

namespace {

void outOfBand(Bytes& s, std::uint8_t type, const Bytes& payload) {
    s.push_back(0x0D);
    s.push_back(type);
    s.push_back(static_cast<std::uint8_t>(payload.size()));
    s.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    s.insert(s.end(), payload.begin(), payload.end());
}

// The first byte tells the form: 200 is C8 alone, 5 is 00 05, 0x300 is 03 00 and 0x900 is 0C 09
// 00. Values below 0x0E need two bytes because those codes are taken; 0x0B adds 65,536 to what
// follows.
void fluxBlock(Bytes& isb, std::uint32_t v) {
    while (v >= 0x10000) {
        isb.push_back(0x0B);
        v -= 0x10000;
    }
    if (v >= 0x0E && v <= 0xFF) {
        isb.push_back(static_cast<std::uint8_t>(v));
    } else if (v < 0x800) {
        isb.push_back(static_cast<std::uint8_t>(v >> 8));
        isb.push_back(static_cast<std::uint8_t>(v));
    } else {
        isb.push_back(0x0C);
        isb.push_back(static_cast<std::uint8_t>(v >> 8));
        isb.push_back(static_cast<std::uint8_t>(v));
    }
}

Bytes kryoFluxStream(const TrackFlux& flux, bool withIndex) {
    const double tickNs = 1e9 / kKryoFluxSampleHz;
    Bytes s;
    char info[160];
    std::snprintf(info, sizeof info, "sck=%.7f, ick=%.7f", kKryoFluxSampleHz, kKryoFluxIndexHz);
    // The payload includes the terminating NUL.
    Bytes text(info, info + std::char_traits<char>::length(info) + 1);
    outOfBand(s, 4, text);
    Bytes isb;
    Bytes indexBlocks;
    // The times are counted from the lead's first transition.
    const double origin = flux.transitions.empty() ? 0 : flux.transitions.front();
    std::int64_t lastTick = 0;
    std::size_t nextIndex = 0;
    for (std::size_t i = 1; i < flux.transitions.size(); ++i) {
        const std::int64_t tick = std::llround((flux.transitions[i] - origin) / tickNs);
        while (nextIndex < flux.indexes.size() && flux.indexes[nextIndex] < flux.transitions[i]) {
            const std::int64_t indexTick =
                std::llround((flux.indexes[nextIndex] - origin) / tickNs);
            Bytes p(12, 0);
            // The position counts flux bytes only, without out-of-band blocks, and names the block
            // about to be added, the one whose interval contains the index.
            put32(p, 0, static_cast<std::uint32_t>(isb.size()));
            put32(p, 4, static_cast<std::uint32_t>(indexTick - lastTick));
            put32(p, 8,
                  static_cast<std::uint32_t>(
                      std::llround((flux.indexes[nextIndex] - origin) * kKryoFluxIndexHz / 1e9)));
            if (withIndex) outOfBand(indexBlocks, 2, p);
            ++nextIndex;
        }
        std::int64_t interval = tick - lastTick;
        if (interval < 1) interval = 1;
        fluxBlock(isb, static_cast<std::uint32_t>(interval));
        lastTick = tick;
    }
    // The index blocks come after the flux they point into, as the device
    // sends them whenever it can.
    s.insert(s.end(), isb.begin(), isb.end());
    s.insert(s.end(), indexBlocks.begin(), indexBlocks.end());
    // The end block repeats the flux byte count, for the reader to check its position; the other
    // four bytes, the result code, stay 0 for success.
    Bytes end(8, 0);
    put32(end, 0, static_cast<std::uint32_t>(isb.size()));
    outOfBand(s, 3, end);
    s.insert(s.end(), {0x0D, 0x0D, 0x0D, 0x0D});
    return s;
}

}  // namespace

std::map<std::string, Bytes> buildKryoFlux(const Disk& disk, const FluxOptions& o,
                                           const std::string& prefix) {
    std::mt19937 random(o.seed);
    std::map<std::string, Bytes> files;
    for (const auto& [index, track] : disk.tracks) {
        // kryoFluxStream writes an index only once a later transition turns up, so without the
        // tail the last index would be lost.
        const TrackFlux flux = trackFlux(index, track, o, random, 5000, 5000);
        const std::string cylinder = std::to_string(index / 2);
        // Track 5 becomes 02.1.raw after the prefix.
        const std::string name =
            (cylinder.size() < 2 ? "0" : "") + cylinder + "." + std::to_string(index % 2) + ".raw";
        files[prefix + name] = kryoFluxStream(flux, index != o.trackWithoutIndex);
    }
    return files;
}

// The folder must exist already. A disk without tracks writes nothing and yields an empty path.
std::filesystem::path writeKryoFlux(const std::filesystem::path& folder, const Disk& disk,
                                    const FluxOptions& options, const std::string& prefix) {
    std::filesystem::path first;
    for (const auto& [name, bytes] : buildKryoFlux(disk, options, prefix)) {
        writeFile(folder / name, bytes);
        if (first.empty()) first = folder / name;
    }
    return first;
}

}  // namespace imagebuilder
