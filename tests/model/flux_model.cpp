/*
 * Turns flux timings from SCP images and KryoFlux streams into decoded sectors. The container
 * readers convert tick counts to a common unit, one sixteenth of a nanosecond, and deliver lists
 * of intervals: one per revolution when index positions are known, otherwise a single joined list.
 * decodeModelFlux estimates the cell length from the first list, turns lists into cells with
 * cellsOf, finds marks and sectors with modelDecodeCells, and merges what up to five lists yield.
 */
#include "flux_model.h"

#include <algorithm>
#include <cstring>

namespace readermodel {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMostTimes = std::size_t{1} << 20;
constexpr std::size_t kMostRevolutions = 32;
constexpr std::int64_t kMostCells = std::int64_t{1} << 21;
constexpr std::size_t kMostSectors = 255;
constexpr std::size_t kTrackDataRoom = 65536;

// Reading past the end gives 0, so le16 and le32 can take an offset from a damaged header without
// a check first.
std::uint32_t byteAt(const Bytes& f, std::uint64_t at) {
    return at < f.size() ? f[static_cast<std::size_t>(at)] : 0;
}
bool holds(const Bytes& f, std::uint64_t at, std::uint64_t count) {
    return at + count <= f.size();
}
std::uint32_t le16(const Bytes& f, std::uint64_t at) {
    return byteAt(f, at) | byteAt(f, at + 1) << 8;
}
std::uint32_t le32(const Bytes& f, std::uint64_t at) {
    return le16(f, at) | le16(f, at + 2) << 16;
}

// perTickQ16 is units per tick with 16 fraction bits. The cap on ticks keeps the product within 64
// bits: the largest SCP factor is 102400 << 16, and 2^30 times that is about 7.2e18.
std::uint32_t units(std::uint64_t ticks, std::uint64_t perTickQ16) {
    ticks = std::min<std::uint64_t>(ticks, std::uint64_t{1} << 30);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>((ticks * perTickQ16) >> 16, 0xFFFFFFFFu));
}

// ------------------------------------------------------------- the CRC

std::uint16_t crc(std::uint16_t value, const std::uint8_t* bytes, std::size_t count) {
    // Polynomial 0x1021, high bit first. The running value is a parameter so that a mark's CRC,
    // kept in Found, can be carried on over the field behind it.
    for (std::size_t i = 0; i < count; ++i) {
        value ^= static_cast<std::uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x8000) != 0 ? static_cast<std::uint16_t>((value << 1) ^ 0x1021)
                                          : static_cast<std::uint16_t>(value << 1);
        }
    }
    return value;
}

// ------------------------------------------------------- the IBM cells

struct Cells {
    const Bytes& bits;
    std::int64_t count;
    int at(std::int64_t i) const {
        return (bits[static_cast<std::size_t>(i / 8)] >> (7 - i % 8)) & 1;
    }
    // The data bits of the 16 cells from i: the second of each pair.
    std::uint8_t byte(std::int64_t i) const {
        // For the cells 0x4489 the pairs are 01 00 01 00 10 00 10 01, and their second bits make
        // 0xA1.
        int v = 0;
        for (int k = 0; k < 8; ++k) v = v << 1 | at(i + 2 * k + 1);
        return static_cast<std::uint8_t>(v);
    }
    unsigned word(std::int64_t i) const {
        unsigned v = 0;
        for (int k = 0; k < 16; ++k) v = v << 1 | static_cast<unsigned>(at(i + k));
        return v;
    }
    bool has(std::int64_t i, std::int64_t n) const { return i >= 0 && i + n <= count; }
};

struct Found {
    std::uint8_t kind;
    std::int64_t start, field;
    std::uint16_t crc;
};

// last is the newest cell in the window, so the window began 15 cells earlier. The match is made
// on the first of three equal sync words; the other two and the kind byte are read ahead, 64 cells
// in all.
bool mfmMark(const Cells& c, unsigned window, std::int64_t last, Found& f) {
    if (window != 0x4489 && window != 0x5224) return false;
    const std::int64_t start = last - 15;
    if (!c.has(start, 64)) return false;
    if (c.word(start + 16) != window || c.word(start + 32) != window) return false;
    const std::uint8_t kind = c.byte(start + 48);
    const bool index = window == 0x5224 && kind == 0xFC;
    const bool field = window == 0x4489 && (kind == 0xFE || kind == 0xFB || kind == 0xF8);
    if (!index && !field) return false;
    const std::uint8_t head[4] = {0xA1, 0xA1, 0xA1, kind};
    f = {kind, start, start + 64, crc(0xFFFF, head, 4)};
    return true;
}

bool fmMark(unsigned window, std::int64_t last, Found& f) {
    struct Mark {
        unsigned cells;
        std::uint8_t kind;
        std::uint8_t data;
    };
    // kind folds 0xFA into 0xFB and 0xF9 into 0xF8, but the CRC runs over data, the byte really on
    // the disk.
    const Mark marks[] = {{0xF57E, 0xFE, 0xFE}, {0xF56F, 0xFB, 0xFB}, {0xF56E, 0xFB, 0xFA},
                          {0xF56A, 0xF8, 0xF8}, {0xF56B, 0xF8, 0xF9}, {0xF77A, 0xFC, 0xFC}};
    for (const Mark& m : marks) {
        if (m.cells != window) continue;
        f = {m.kind, last - 15, last + 1, crc(0xFFFF, &m.data, 1)};
        return true;
    }
    return false;
}

// ------------------------------------------------------ the flux steps

struct Rate {
    bool found = false;
    bool mfm = false;
    std::int64_t cell = 0;
};

// Estimates the cell length from a histogram of the intervals. Bins are 800 units wide, or 50 ns,
// and bins 20 to 255 count, from 1 to 12.8 microseconds; fewer than 256 usable intervals leave
// found false.
Rate rateOf(const std::vector<std::uint32_t>& all) {
    const std::vector<std::uint32_t> times(all.begin(),
                                           all.begin() + std::min<std::size_t>(all.size(), 200000));
    std::vector<std::int64_t> bins(256, 0);
    std::int64_t binned = 0;
    for (std::uint32_t t : times) {
        const std::int64_t b = t / 800;
        if (b >= 20 && b < 256) {
            ++bins[static_cast<std::size_t>(b)];
            ++binned;
        }
    }
    Rate rate;
    if (binned < 256) return rate;
    const std::int64_t highest = *std::max_element(bins.begin() + 20, bins.end());
    // Looks for the shortest common interval, even when a longer one is more frequent. With a
    // highest count of 1000, a bin of 240 is passed over and one of 250 stops the search; the next
    // loop climbs to the local top.
    std::size_t peak = 20;
    while (bins[peak] * 4 < highest) ++peak;
    while (peak + 1 < 256 && bins[peak + 1] >= bins[peak]) ++peak;
    std::int64_t weight = 0;
    std::int64_t sum = 0;
    for (std::int64_t b = static_cast<std::int64_t>(peak) - 2;
         b <= static_cast<std::int64_t>(peak) + 2; ++b) {
        if (b < 0 || b >= 256) continue;
        weight += bins[static_cast<std::size_t>(b)];
        sum += bins[static_cast<std::size_t>(b)] * (2 * b + 1) * 400;
    }
    const std::int64_t t = weight > 0 ? sum / weight : 0;
    if (t <= 0) return rate;
    auto within = [&](std::int64_t from, std::int64_t to) {
        std::int64_t n = 0;
        for (std::uint32_t v : times) n += v >= from && v < to ? 1 : 0;
        return n;
    };
    const std::int64_t near1 = within(t * 8 / 10, t * 12 / 10);
    const std::int64_t near15 = within(t * 13 / 10, t * 17 / 10);
    const std::int64_t near2 = within(t * 18 / 10, t * 22 / 10);
    rate.found = true;
    // MFM has intervals of 1, 1.5 and 2 times the shortest, FM only 1 and 2, so a share of 5% near
    // 1.5 decides for MFM. MFM's shortest interval spans two cells, FM's one: t = 64000 gives a
    // cell of 32000 or 64000.
    rate.mfm = near15 * 20 >= near1 + near15 + near2;
    rate.cell = rate.mfm ? t / 2 : t;
    return rate;
}

// The cells of the times, packed; count set.
Bytes cellsOf(const std::vector<std::uint32_t>& times, std::int64_t cell, std::int64_t& count) {
    std::vector<int> cells;
    std::int64_t p = cell;
    std::int64_t phase = 0;
    for (std::uint32_t d : times) {
        const std::int64_t x = d + phase;
        // Rounds to the nearest whole number of cells, at least one. With p = 32000 and no phase,
        // an interval of 66000 gives n = 2, cells 01 and e = 2000; p then grows by 2000 / 32 = 62
        // and phase becomes 1000.
        const std::int64_t n = std::max<std::int64_t>(1, (x + p / 2) / p);
        if (static_cast<std::int64_t>(cells.size()) + n > kMostCells) break;
        cells.insert(cells.end(), static_cast<std::size_t>(n - 1), 0);
        cells.push_back(1);
        if (n > 16) {
            phase = 0;
            continue;
        }
        const std::int64_t e = x - n * p;
        p = std::clamp(p + e / (16 * n), cell - cell / 8, cell + cell / 8);
        phase = e - e / 2;
    }
    count = static_cast<std::int64_t>(cells.size());
    Bytes packed((cells.size() + 7) / 8 + 1, 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] != 0)
            packed[i / 8] = static_cast<std::uint8_t>(packed[i / 8] | 0x80 >> (i % 8));
    }
    return packed;
}

bool same(const FluxModelSector& a, const FluxModelSector& b) {
    return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n;
}

}  // namespace

ModelCellRead modelDecodeCells(const std::vector<std::uint8_t>& bits, std::int64_t count,
                               bool mfm) {
    ModelCellRead out;
    const Cells c{bits, count};
    std::size_t used = 0;
    // pending means a good ID waits for its data mark; id, idCell and searchEnd have meaning only
    // while it is set.
    bool pending = false;
    std::uint8_t id[4] = {};
    std::int64_t idCell = 0;
    std::int64_t searchEnd = 0;
    unsigned window = 0;
    int filled = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        window = (window << 1 | static_cast<unsigned>(c.at(i))) & 0xFFFF;
        // i - 15 is where the window starts. A data mark that starts more than 1024 cells, or 64
        // bytes, behind the ID field is too late, and the ID counts as one without data.
        if (pending && i - 15 > searchEnd) {
            ++out.idsWithoutData;
            pending = false;
        }
        if (++filled < 16) continue;
        Found f{};
        if (!(mfm ? mfmMark(c, window, i, f) : fmMark(window, i, f))) continue;
        out.marks = true;
        std::int64_t next = f.field;
        if (f.kind == 0xFE) {
            if (pending) ++out.idsWithoutData;
            pending = false;
            // The field is C, H, R, N and two CRC bytes: 6 * 16 = 96 cells. One cut off by the end
            // finishes the scan without counting as a bad ID.
            if (!c.has(f.field, 96)) {
                next = count;
            } else {
                std::uint8_t field[6];
                for (int k = 0; k < 6; ++k) field[k] = c.byte(f.field + 16 * k);
                next = f.field + 96;
                if (crc(f.crc, field, 4) != (field[4] << 8 | field[5])) {
                    ++out.badIds;
                } else {
                    pending = true;
                    std::memcpy(id, field, 4);
                    idCell = f.start;
                    searchEnd = next + 64 * 16;
                }
            }
        } else if (f.kind != 0xFC && pending) {
            // A data mark uses up the ID in front of it; a second one behind the same ID, or one
            // behind a bad ID, yields no sector.
            pending = false;
            if (out.sectors.size() < kMostSectors) {
                const std::int64_t size = std::int64_t{128} << std::min<int>(id[3], 7);
                // held falls below size when cells or track room run out; the sector is kept with
                // the bytes there are, but its status becomes 0xB0.
                const std::int64_t held =
                    std::min({size, (count - f.field) / 16,
                              static_cast<std::int64_t>(kTrackDataRoom - used)});
                FluxModelSector s{id[0],
                                  id[1],
                                  id[2],
                                  id[3],
                                  static_cast<std::uint8_t>(mfm ? 0x00 : 0x40),
                                  static_cast<std::uint8_t>(f.kind == 0xF8 ? 0x10 : 0x00),
                                  0,
                                  {},
                                  idCell,
                                  0};
                for (std::int64_t k = 0; k < held; ++k) s.data.push_back(c.byte(f.field + 16 * k));
                used += static_cast<std::size_t>(held);
                const std::int64_t crcAt = f.field + size * 16;
                const bool good = held == size && c.has(crcAt, 32) &&
                                  crc(f.crc, s.data.data(), s.data.size()) ==
                                      (c.byte(crcAt) << 8 | c.byte(crcAt + 16));
                s.status = good ? 0x00 : 0xB0;
                out.sectors.push_back(s);
                // The scan resumes behind the full size and CRC, not behind the bytes held, so a
                // sector's contents aren't searched for marks.
                next = std::min(crcAt + 32, count);
            }
        }
        // An FM mark's field starts at i + 1, so when nothing more is consumed the window runs on;
        // an MFM mark is skipped whole.
        if (next > i + 1) {
            i = next - 1;
            filled = 0;
            window = 0;
        }
    }
    if (pending) ++out.idsWithoutData;
    return out;
}

FluxModelTrack decodeModelFlux(const ModelFlux& flux, bool indexed) {
    FluxModelTrack track;
    if (flux.empty()) return track;
    const Rate rate = rateOf(flux[0]);
    if (!rate.found) return track;
    bool mfm = rate.mfm;
    std::int64_t cell = rate.cell;
    std::size_t used = 0;
    int missed = 0;
    for (std::size_t r = 0; r < flux.size() && r < 5; ++r) {
        std::int64_t count = 0;
        Bytes bits = cellsOf(flux[r], cell, count);
        ModelCellRead read = modelDecodeCells(bits, count, mfm);
        if (r == 0 && !read.marks) {
            // The shortest interval stays the same when the other encoding is tried, so a cell of
            // 32000 for MFM becomes 64000 for FM. Later revolutions keep the switch only if it
            // found marks.
            const std::int64_t otherCell = !mfm ? cell / 2 : cell * 2;
            bits = cellsOf(flux[r], otherCell, count);
            ModelCellRead other = modelDecodeCells(bits, count, !mfm);
            if (other.marks) {
                mfm = !mfm;
                cell = otherCell;
            }
            read = other;
        }
        for (std::size_t i = 0; i < read.sectors.size(); ++i) {
            FluxModelSector s = read.sectors[i];
            s.revolution = static_cast<int>(r);
            std::size_t k = 0;
            if (indexed) {
                // Equal IDs in one revolution are told apart by order: the second one has k = 1
                // and is matched with the second one held. Without an index the list can span
                // several turns, so k stays 0 and repeats count as new reads of one sector.
                for (std::size_t j = 0; j < i; ++j) k += same(read.sectors[j], s) ? 1 : 0;
            }
            FluxModelSector* held = nullptr;
            for (FluxModelSector& m : track.sectors) {
                if (same(m, s) && k-- == 0) {
                    held = &m;
                    break;
                }
            }
            if (held == nullptr) {
                if (track.sectors.size() >= kMostSectors || s.data.size() > kTrackDataRoom - used) {
                    continue;
                }
                used += s.data.size();
                // Sectors are ordered by the cell of their ID within its own revolution, so one
                // first seen in a later revolution slots in between its neighbours.
                auto at = track.sectors.begin();
                while (at != track.sectors.end() && at->idCell <= s.idCell) ++at;
                track.sectors.insert(at, s);
                continue;
            }
            // A good copy is final. A bad one gives way to a good copy, or to a bad copy with more
            // data.
            if (held->status == 0) continue;
            if (s.status != 0 && s.data.size() <= held->data.size()) continue;
            if (s.data.size() > held->data.size()) {
                if (s.data.size() > kTrackDataRoom - used) continue;
                used += s.data.size();
            }
            s.idCell = held->idCell;
            *held = s;
        }
        missed += read.badIds + read.idsWithoutData;
        const bool good = std::all_of(track.sectors.begin(), track.sectors.end(),
                                      [](const FluxModelSector& s) { return s.status == 0; });
        // missed isn't reset, so one bad or orphaned ID in an earlier revolution keeps the loop
        // going to its limit. With no sectors and no misses all_of is true, and reading stops
        // after the first revolution.
        if (good && missed == 0) break;
    }
    for (const FluxModelSector& s : track.sectors) {
        if (s.status != 0) {
            ++track.neverGood;
        } else if (s.revolution == 0) {
            ++track.goodFirst;
        } else {
            ++track.goodLater;
        }
    }
    return track;
}

// ------------------------------------------------------------------ SCP

namespace {

int scpEntryOf(const Bytes& f, int cylinder, int head) {
    const std::uint32_t heads = byteAt(f, 10);
    int entry = 2 * cylinder + head;
    // A heads value of 1 or 2 means a single side. Its entries are taken to sit at 2 * cylinder +
    // head, unless an entry in the other side's places shows a table packed by cylinder: with
    // heads = 1 and entry 1 in use, cylinder 5 is entry 5, not 10.
    if (heads == 1 || heads == 2) {
        const int side = static_cast<int>(heads) - 1;
        if (head != side) return -1;
        for (int e = 1 - side; e < 168; e += 2) {
            if (le32(f, 0x10 + 4 * static_cast<std::uint64_t>(e)) != 0) {
                entry = cylinder;
                break;
            }
        }
    }
    if (entry >= 168 || le32(f, 0x10 + 4 * static_cast<std::uint64_t>(entry)) == 0) return -1;
    return entry;
}

}  // namespace

std::optional<ModelFlux> scpModelFlux(const Bytes& f, int entry, bool& indexed, bool& tooLong) {
    indexed = false;
    tooLong = false;
    const std::uint64_t at = le32(f, 0x10 + 4 * static_cast<std::uint64_t>(entry));
    const std::uint32_t width = byteAt(f, 9);
    if (width != 0 && width != 16) return std::nullopt;
    if (!holds(f, at, 4) || f[at] != 'T' || f[at + 1] != 'R' || f[at + 2] != 'K' ||
        f[at + 3] != entry) {
        return std::nullopt;
    }
    std::uint64_t revolutions = std::min<std::uint64_t>(byteAt(f, 5), kMostRevolutions);
    // holds above ensures f.size() >= at + 4, so the subtraction can't wrap; a revolution's record
    // takes 12 bytes.
    revolutions = std::min<std::uint64_t>(revolutions, (f.size() - at - 4) / 12);
    indexed = (byteAt(f, 8) & 1) != 0 && revolutions > 0 && le32(f, at + 4) != 0;
    const std::uint64_t perTick = (std::uint64_t{400} * (byteAt(f, 11) + 1)) << 16;
    ModelFlux flux;
    std::vector<std::uint32_t> all;
    std::size_t total = 0;
    for (std::uint64_t r = 0; r < revolutions; ++r) {
        const std::uint64_t e = at + 4 + 12 * r;
        const std::uint64_t count = le32(f, e + 4);
        const std::uint64_t data = at + le32(f, e + 8);
        if (count > kMostTimes - total) {
            tooLong = true;
            return ModelFlux{};
        }
        std::vector<std::uint32_t> times;
        std::uint64_t carried = 0;
        for (std::uint64_t k = 0; k < count && holds(f, data + 2 * k, 2); ++k) {
            const std::uint32_t ticks = byteAt(f, data + 2 * k) << 8 | byteAt(f, data + 2 * k + 1);
            // A zero word stands for 65536 ticks without a flux change and is added to the next
            // interval: 0 then 256 gives 65792 ticks. A carry at the end of a revolution is
            // dropped.
            if (ticks == 0) {
                carried += 65536;
                continue;
            }
            times.push_back(units(carried + ticks, perTick));
            carried = 0;
        }
        total += times.size();
        if (indexed) {
            flux.push_back(times);
        } else {
            all.insert(all.end(), times.begin(), times.end());
        }
    }
    if (!indexed) flux.push_back(all);
    return flux;
}

std::optional<std::map<int, FluxModelTrack>> readScpModel(const Bytes& f) {
    if (f.size() < 3 || f[0] != 'S' || f[1] != 'C' || f[2] != 'P') return std::nullopt;
    std::map<int, FluxModelTrack> tracks;
    // t is 2 * cylinder + head whatever the table layout. A track without an entry is left out of
    // the map, while one whose header is rejected gets an empty track.
    for (int t = 0; t < 164; ++t) {
        const int entry = scpEntryOf(f, t / 2, t % 2);
        if (entry < 0) continue;
        bool indexed = false;
        bool tooLong = false;
        const std::optional<ModelFlux> flux = scpModelFlux(f, entry, indexed, tooLong);
        FluxModelTrack track;
        if (flux) track = decodeModelFlux(*flux, indexed);
        track.tooLong = tooLong;
        tracks[t] = track;
    }
    return tracks;
}

// ------------------------------------------------------------- KryoFlux

namespace {

// The value of name= in text[from, end) in mHz, as the device writes it.
std::int64_t clockValue(const Bytes& s, std::size_t from, std::size_t end, const char* name) {
    for (std::size_t at = from; at + 4 <= end; ++at) {
        if (at != from && s[at - 1] != ' ' && s[at - 1] != ',') continue;
        if (std::memcmp(s.data() + at, name, 4) != 0) continue;
        std::int64_t value = 0;
        int whole = 0;
        int fraction = -1;
        for (std::size_t p = at + 4; p < end; ++p) {
            const int ch = s[p];
            const bool digit = ch >= '0' && ch <= '9';
            if (ch == '.' && fraction < 0) {
                fraction = 0;
            } else if (!digit) {
                break;
            } else if (fraction < 3 && whole < 12) {
                value = value * 10 + (ch - '0');
                if (fraction >= 0) {
                    ++fraction;
                } else {
                    ++whole;
                }
            }
        }
        if (whole == 0) return 0;
        // Scales to three fraction digits: "24.5" gives 245, then 24500, while "24027428.5714" has
        // its fourth fraction digit passed over and gives 24027428571.
        for (int d = std::max(fraction, 0); d < 3; ++d) value *= 10;
        return value;
    }
    return 0;
}

struct Block {
    int kind;  // 0 flux, 1 other in-stream bytes, 2 out of band, 3 the end
    std::uint64_t ticks;
    std::size_t length;
};

// The block at at; the end where it is not whole in the file.
Block blockAt(const Bytes& s, std::size_t at) {
    const std::uint32_t b = s[at];
    auto whole = [&](std::size_t n) { return at + n <= s.size(); };
    if (b <= 7) return whole(2) ? Block{0, (b << 8) | s[at + 1], 2} : Block{3, 0, 0};
    if (b >= 8 && b <= 10) return {1, 0, b - 7};
    if (b == 11) return {1, 0x10000, 1};
    if (b == 12)
        return whole(3) ? Block{0, static_cast<std::uint64_t>(s[at + 1] << 8 | s[at + 2]), 3}
                        : Block{3, 0, 0};
    if (b == 13) {
        if (!whole(4) || s[at + 1] == 0x0D) return {3, 0, 0};
        // The length includes the 4-byte header. The body isn't checked against the file here, so
        // a caller has to do that before reading it.
        return {2, 0, 4 + static_cast<std::size_t>(s[at + 2] | s[at + 3] << 8)};
    }
    return {0, b, 1};
}

}  // namespace

ModelFlux kryoFluxModelFlux(const Bytes& s, bool& indexed, bool& tooLong) {
    indexed = false;
    tooLong = s.size() > (std::size_t{8} << 20);
    if (tooLong) return {};
    std::int64_t sck = std::int64_t{18432000} * 73 * 1000 / 56;
    std::vector<std::uint64_t> indexes;
    for (std::size_t at = 0; at < s.size();) {
        const Block b = blockAt(s, at);
        if (b.kind == 3) break;
        if (b.kind == 2) {
            const std::size_t from = at + 4;
            const std::size_t size = b.length - 4;
            const std::uint32_t type = s[at + 1];
            if (size > 0 && from + size <= s.size()) {
                if (type == 2 && size >= 12) {
                    const std::uint64_t p = le32(s, from);
                    if ((indexes.empty() || p > indexes.back()) &&
                        indexes.size() <= kMostRevolutions) {
                        indexes.push_back(p);
                    }
                } else if (type == 4) {
                    const std::int64_t v = clockValue(s, from, from + size, "sck=");
                    // Accepts 1 MHz to 1 GHz, so the 0 that clockValue returns when it finds no
                    // value leaves the default in place.
                    if (v >= std::int64_t{1000000000} && v <= std::int64_t{1000000000000}) sck = v;
                }
            }
        }
        at += b.length;
    }
    indexed = indexes.size() >= 2;
    // A second has 16e9 units and the factor 1000 cancels the mHz, so at the default clock a tick
    // is about 666 units. The numerator, about 1.05e18, fits a signed 64-bit value.
    const std::uint64_t perTick =
        static_cast<std::uint64_t>(std::int64_t{1000000000} * 16 * 65536 * 1000 / sck);
    ModelFlux flux(1);
    std::size_t total = 0;
    std::size_t next = 0;
    std::uint64_t position = 0;
    std::uint64_t overflow = 0;
    for (std::size_t at = 0; at < s.size();) {
        const Block b = blockAt(s, at);
        if (b.kind == 3) break;
        if (b.kind == 2) {
            // Out-of-band blocks don't advance position, because index positions count in-stream
            // bytes alone.
            at += b.length;
            continue;
        }
        if (b.kind == 1) {
            overflow += b.ticks;
        } else {
            if (indexed) {
                bool passed = false;
                // The first index starts recording into the list already there, and later ones
                // open a new list. Flux before the first index is dropped.
                while (next < indexes.size() && position >= indexes[next]) {
                    if (next > 0) flux.emplace_back();
                    ++next;
                }
                passed = next >= indexes.size();
                if (passed) break;
            }
            if (!indexed || next > 0) {
                if (total == kMostTimes) {
                    tooLong = true;
                    return {};
                }
                flux.back().push_back(units(overflow + b.ticks, perTick));
                ++total;
            }
            overflow = 0;
        }
        at += b.length;
        position += b.length;
    }
    // The revolutions end at the indexes; what follows the last is not one.
    if (indexed && !flux.back().empty() && next < indexes.size()) {
        // The stream ended before its last index: that revolution ends there.
    } else if (indexed) {
        // Takes away the list opened at the last index: three indexes, all reached, open three
        // lists and leave two revolutions.
        flux.pop_back();
    }
    return flux;
}

FluxModelTrack readKryoFluxModel(const Bytes& stream) {
    bool indexed = false;
    bool tooLong = false;
    const ModelFlux flux = kryoFluxModelFlux(stream, indexed, tooLong);
    FluxModelTrack track = decodeModelFlux(flux, indexed);
    // decodeModelFlux returns a fresh track, so the flag is set after it; an oversized stream
    // gives an empty track with tooLong set.
    track.tooLong = tooLong;
    return track;
}

}  // namespace readermodel
