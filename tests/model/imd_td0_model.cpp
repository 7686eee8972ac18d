/*
 * Decodes a whole IMD or TD0 file into a ModelDisk, picking the format by its first bytes. A
 * Cursor walks the file, or the expanded stream of a "td" file, while a Building gathers the
 * sectors by track and counts the store they would take. Sectors are added as they are read, so
 * input that stops making sense ends the walk and keeps what came before it. A refusal for size or
 * version sets notRead in the disk instead.
 */
#include "imd_td0_model.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "td_compress.h"

namespace readermodel {

namespace {

constexpr std::size_t kStore = std::size_t{4} << 20;
// Charged for each sector of a kept track, on top of its data: 18 sectors of 512 bytes cost 180 +
// 9,216.
constexpr std::size_t kEntry = 10;

using Byteses = std::vector<std::uint8_t>;

// Bytes read one after another; past the end, nothing.
struct Cursor {
    const Byteses& bytes;
    std::size_t at = 0;
    bool get(std::uint8_t& b) {
        if (at >= bytes.size()) return false;
        b = bytes[at++];
        return true;
    }
    // All n bytes or none. A short read leaves out as it was and moves the cursor to the end, by
    // which readTd0 can tell that the stream was run through. An n of 0 succeeds even at the end.
    bool get(Byteses& out, std::size_t n) {
        if (bytes.size() - std::min(at, bytes.size()) < n) {
            at = bytes.size();
            return false;
        }
        out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return true;
    }
};

// The disk being read, with the room its tables and data would take.
struct Building {
    ModelDisk disk;
    std::size_t used = 16;  // the reader keeps the store's first 16 bytes back
    // A refusal leaves used alone and marks the disk; the callers then return at once, so sectors
    // added earlier stay beside the flag.
    bool room(std::size_t n) {
        if (used + n > kStore) {
            disk.notRead = true;
            return false;
        }
        used += n;
        return true;
    }
    // track must be below d88::kMaxTracks, which the callers' keep tests see to, and the data must
    // have been charged with room() first.
    void add(int track, std::uint8_t c, std::uint8_t h, std::uint8_t r, std::uint8_t n,
             std::uint8_t density, std::uint8_t deleted, std::uint8_t status, const Byteses& data) {
        ModelSector s = {};
        s.c = c;
        s.h = h;
        s.r = r;
        s.n = n;
        s.density = density;
        s.deleted = deleted;
        s.status = status;
        // Taken before the bytes are appended, and an offset because decoded may move as it grows.
        s.data = disk.decoded.size();
        s.length = data.size();
        s.fill = -1;
        s.decoded = true;
        disk.decoded.insert(disk.decoded.end(), data.begin(), data.end());
        disk.tracks[track].push_back(s);
    }
};

// At least one digit or dot must stand before the colon: "IMD 7:" passes, "IMD :" does not.
bool isImd(const Byteses& f) {
    if (f.size() < 6 || !std::equal(f.begin(), f.begin() + 4, "IMD ")) return false;
    std::size_t i = 4;
    while (i < f.size() && (std::isdigit(f[i]) != 0 || f[i] == '.')) ++i;
    return i > 4 && i < f.size() && f[i] == ':';
}

void readImd(const Byteses& f, Building& b) {
    // Without a 0x1A, find returns the end of the span searched, which is the file's end only for
    // a file of up to 1 MiB; hence the two tests below.
    const auto end = std::find(
        f.begin(),
        f.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(f.size(), 1 << 20)), 0x1A);
    if (end == f.end() || end - f.begin() >= (1 << 20)) return;
    Cursor in{f, static_cast<std::size_t>(end - f.begin()) + 1};
    for (;;) {
        Byteses head;
        if (!in.get(head, 5)) return;
        const int mode = head[0], cylinder = head[1], headByte = head[2], count = head[3],
                  size = head[4];
        if (mode > 5 || (headByte & 0x3F) > 1 || (size > 6 && size != 0xFF)) return;
        // The maps start out filled with the header's own cylinder and side and are replaced only
        // where the file brings its own. The reads below keep the order in which the tables lie in
        // the file.
        Byteses numbers,
            cylinders(static_cast<std::size_t>(count), static_cast<std::uint8_t>(cylinder)),
            heads(static_cast<std::size_t>(count), static_cast<std::uint8_t>(headByte & 1)), table;
        if (!in.get(numbers, static_cast<std::size_t>(count))) return;
        if ((headByte & 0x80) != 0 && !in.get(cylinders, static_cast<std::size_t>(count))) return;
        if ((headByte & 0x40) != 0 && !in.get(heads, static_cast<std::size_t>(count))) return;
        if (size == 0xFF && !in.get(table, 2 * static_cast<std::size_t>(count))) return;
        const int track = 2 * cylinder + (headByte & 1);
        // A track not kept is still read through, to bring the cursor to the next header.
        // Emptiness goes by sectors, so a track whose records were all of type 0 leaves its number
        // free for a later one.
        const bool keep = track < d88::kMaxTracks && b.disk.tracks[track].empty();
        if (keep && !b.room(kEntry * static_cast<std::size_t>(count))) return;
        const bool fm = mode < 3;
        for (std::size_t s = 0; s < static_cast<std::size_t>(count); ++s) {
            std::uint8_t type = 0;
            if (!in.get(type) || type > 8) return;
            if (type == 0) continue;
            const std::size_t length =
                size == 0xFF ? (table[2 * s] | table[2 * s + 1] << 8) : std::size_t{128} << size;
            Byteses data;
            if (type % 2 == 0) {
                std::uint8_t fill = 0;
                if (!in.get(fill)) return;
                data.assign(length, fill);
            } else if (!in.get(data, length)) {
                return;
            }
            if (!keep) continue;
            if (!b.room(length)) return;
            std::uint8_t n = static_cast<std::uint8_t>(size);
            // A length of 300 passes 128 and 256 and stops at n = 2, for 512 bytes; n goes no
            // higher than 8.
            if (size == 0xFF) {
                n = 0;
                while (n < 8 && (std::size_t{128} << n) < length) ++n;
            }
            // Types 1-2, 3-4, 5-6 and 7-8 become kinds 0 to 3. Type 7 is kind 3, with both bits
            // set, and gets 0x10 and 0xB0.
            const int kind = (type - 1) / 2;
            b.add(track, cylinders[s], heads[s], numbers[s], n, fm ? 0x40 : 0x00,
                  (kind & 1) != 0 ? 0x10 : 0, kind >= 2 ? 0xB0 : 0x00, data);
        }
    }
}

bool isTd0(const Byteses& f) {
    if (f.size() < 12) return false;
    const bool signature = (f[0] == 'T' && f[1] == 'D') || (f[0] == 't' && f[1] == 'd');
    return signature && f[2] == 0 && f[4] >= 10 && f[4] <= 21;
}

// A data block's coded bytes decoded to a sector of size bytes.
Byteses decodeTd0Block(int encoding, const Byteses& coded, std::size_t size) {
    Byteses out;
    std::size_t i = 0;
    auto left = [&]() { return coded.size() - i; };
    // One more step may run once out is full, and a run may overshoot; the resize at the end cuts
    // the surplus or pads with zeros. An unknown encoding breaks out at once and so gives zeros
    // only.
    while (i < coded.size() && out.size() <= size) {
        if (encoding == 0) {
            out.push_back(coded[i++]);
        } else if (encoding == 1) {
            if (left() < 4) break;
            // A little-endian count, then the two bytes to repeat: 04 00 12 34 gives 12 34 four
            // times, eight bytes.
            const std::size_t count = coded[i] | coded[i + 1] << 8;
            for (std::size_t k = 0; k < count && out.size() <= size; ++k) {
                out.push_back(coded[i + 2]);
                out.push_back(coded[i + 3]);
            }
            i += 4;
        } else if (encoding == 2) {
            if (left() < 2) break;
            const std::size_t type = coded[i], n = coded[i + 1];
            i += 2;
            if (type == 0) {
                const std::size_t take = std::min(n, left());
                out.insert(out.end(), coded.begin() + static_cast<std::ptrdiff_t>(i),
                           coded.begin() + static_cast<std::ptrdiff_t>(i + take));
                i += take;
            } else {
                // The type is the exponent of the width: 01 03 E5 00 repeats the two bytes E5 00
                // three times. A type above 13 gets width 0, which moves i to the end and so stops
                // the loop.
                const std::size_t width = type <= 13 ? std::size_t{1} << type : 0;
                if (width == 0 || width > left()) {
                    i += std::min(width == 0 ? left() : width, left());
                    continue;
                }
                for (std::size_t r = 0; r < n && out.size() <= size; ++r) {
                    out.insert(out.end(), coded.begin() + static_cast<std::ptrdiff_t>(i),
                               coded.begin() + static_cast<std::ptrdiff_t>(i + width));
                }
                i += width;
            }
        } else {
            break;
        }
    }
    out.resize(size, 0);
    return out;
}

void readTd0Tracks(const Byteses& f, Cursor& in, Building& b);

void readTd0(const Byteses& f, Building& b) {
    const bool compressed = f[0] == 't';
    if (compressed && f[4] < 20) {
        b.disk.notRead = true;
        return;
    }
    const Byteses rest(f.begin() + 12, f.end());
    Byteses stream = compressed ? imagebuilder::lzhufExpand(rest) : rest;
    // No more than 8 MiB of the stream is read; a file that runs on past
    // them is refused.
    const bool tooLong = stream.size() > 2 * kStore;
    if (tooLong) stream.resize(2 * kStore);
    Cursor in{stream, 0};
    readTd0Tracks(f, in, b);
    // The reader refuses a stream it read on past 8 MiB.
    if (tooLong && in.at >= stream.size()) {
        // This replaces the flag along with the sectors decoded so far, so notRead has to be set
        // after it.
        b.disk = ModelDisk();
        b.disk.notRead = true;
    }
}

void readTd0Tracks(const Byteses& f, Cursor& in, Building& b) {
    if ((f[7] & 0x80) != 0) {
        Byteses comment;
        if (!in.get(comment, 10)) return;
        Byteses text;
        if (!in.get(text, static_cast<std::size_t>(comment[2] | comment[3] << 8))) return;
    }
    for (int headers = 0;; ++headers) {
        std::uint8_t count = 0;
        // 0xFF in the place of a sector count ends the disk. At most 1024 track headers are taken,
        // and reaching that limit is no refusal.
        if (!in.get(count) || count == 0xFF || headers == 1024) return;
        Byteses head;
        if (!in.get(head, 3)) return;
        const bool fm = (f[5] & 0x80) != 0 || (head[1] & 0x80) != 0;
        const int track = 2 * head[0] + (head[1] & 1);
        const bool keep = track < d88::kMaxTracks && b.disk.tracks[track].empty() && count > 0;
        if (keep && !b.room(kEntry * count)) return;
        for (int s = 0; s < count; ++s) {
            Byteses id;
            if (!in.get(id, 6)) return;
            const int flags = id[4];
            const bool noData = (flags & 0x20) != 0 || id[3] > 7;
            const bool stored = !noData && (flags & 0x10) == 0;
            const std::size_t length = noData ? 0 : std::size_t{128} << id[3];
            Byteses data(length, 0xE5);
            if (stored) {
                Byteses block;
                if (!in.get(block, 3)) return;
                // The size counts the encoding byte, already read as block[2]: 01 02 is 513, so
                // 512 coded bytes follow. A size of 0 leaves nothing to take 1 from and gives
                // zeros.
                const std::size_t blockSize = block[0] | block[1] << 8;
                Byteses coded;
                if (blockSize > 0 && !in.get(coded, blockSize - 1)) return;
                data =
                    blockSize == 0 ? Byteses(length, 0) : decodeTd0Block(block[2], coded, length);
            }
            if (!keep) continue;
            if (!b.room(length)) return;
            // No data outranks a CRC error: flags of 0x22 give 0xF0.
            b.add(track, id[0], id[1], id[2], id[3], fm ? 0x40 : 0x00,
                  (flags & 0x04) != 0 ? 0x10 : 0,
                  noData                ? 0xF0
                  : (flags & 0x02) != 0 ? 0xB0
                                        : 0x00,
                  data);
        }
    }
}

}  // namespace

std::optional<ModelDisk> readImdOrTd0(const std::vector<std::uint8_t>& file) {
    Building b;
    if (isTd0(file)) {
        readTd0(file, b);
    } else if (isImd(file)) {
        readImd(file, b);
    } else {
        return std::nullopt;
    }
    return b.disk;
}

}  // namespace readermodel
