// The IMD and TD0 writers of the image builder.
#include <algorithm>
#include <stdexcept>

#include "image_builder.h"
#include "td_compress.h"

namespace imagebuilder {

namespace {

// Serialises a disk held in memory into the bytes of an IMD or a TD0 image. Both writers go
// through the track map, leave out tracks that are empty or have too many sectors for the count
// byte, and take a sector's bytes through dataOf, so the length they record and the data they
// store agree. IMD marks a sector's state in its record type; TD0 uses flags and guards its
// headers and data with td0Crc. TD0's body is built whole before it may be compressed, and its
// header is added last.
constexpr std::uint8_t kSingleDensity = 0x40;
constexpr std::uint8_t kDataCrcError = 0xB0;

bool isUniform(const Bytes& data) {
    return !data.empty() &&
           std::all_of(data.begin(), data.end(), [&](std::uint8_t b) { return b == data[0]; });
}

// The data a sector is written with: its bytes, as long as its length
// says (a sector's data is not padded: IMD and TD0 store what it holds).
Bytes dataOf(const Sector& s) {
    // A stated length wins over the bytes held: 256 bytes with a length of 300 gain 44 bytes of
    // 0xE5, and with a length of 100 they are cut to 100.
    Bytes data = s.data;
    data.resize(s.dataLength.value_or(static_cast<std::uint16_t>(s.data.size())), 0xE5);
    return data;
}

// The first sector speaks for the whole track, so a track of mixed densities gets a single mode: 0
// or 2 for FM, 3 or 5 for MFM, the lower of each pair for media 0x20.
std::uint8_t imdMode(const Disk& disk, const Track& track) {
    const bool fm = !track.sectors.empty() && track.sectors[0].density == kSingleDensity;
    const bool fast = disk.media == 0x20;
    if (fm) return fast ? 0 : 2;
    return fast ? 3 : 5;
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

Bytes buildImd(const Disk& disk, const ImdOptions& options) {
    const std::string text =
        "IMD " + options.version + ": 24/12/2026 12:00:00\r\n" + options.comment;
    Bytes out(text.begin(), text.end());
    out.push_back(0x1A);
    for (const auto& [t, track] : disk.tracks) {
        // The sector count is stored in one byte, and the code below reads sectors[0].
        if (track.sectors.empty() || track.sectors.size() > 255) continue;
        const auto count = track.sectors.size();
        bool cylinderMap = false;
        bool headMap = false;
        bool sizeTable = false;
        for (const Sector& s : track.sectors) {
            // Track numbers interleave the sides: track 151 is cylinder 75, head 1. A map is
            // written only if some sector's ID disagrees with that.
            cylinderMap = cylinderMap || s.c != t / 2;
            headMap = headMap || s.h != t % 2;
            sizeTable = sizeTable || dataOf(s).size() != (std::size_t{128} << track.sectors[0].n) ||
                        s.n != track.sectors[0].n;
        }
        out.push_back(imdMode(disk, track));
        out.push_back(static_cast<std::uint8_t>(t / 2));
        // The map flags share the head byte, so a reader knows which optional tables follow the
        // sector numbers.
        out.push_back(
            static_cast<std::uint8_t>(t % 2 | (cylinderMap ? 0x80 : 0) | (headMap ? 0x40 : 0)));
        out.push_back(static_cast<std::uint8_t>(count));
        // 0xFF stands in for the size code and announces a table of byte lengths, needed when
        // sizes vary or a length is not 128 << N.
        out.push_back(sizeTable ? 0xFF : track.sectors[0].n);
        for (const Sector& s : track.sectors) out.push_back(s.r);
        if (cylinderMap) {
            for (const Sector& s : track.sectors) out.push_back(s.c);
        }
        if (headMap) {
            for (const Sector& s : track.sectors) out.push_back(s.h);
        }
        if (sizeTable) {
            for (const Sector& s : track.sectors) {
                const auto length = dataOf(s).size();
                out.push_back(static_cast<std::uint8_t>(length));
                out.push_back(static_cast<std::uint8_t>(length >> 8));
            }
        }
        for (const Sector& s : track.sectors) {
            const Bytes data = dataOf(s);
            if (data.empty()) {
                // Type 0 has no data after it, not even a fill byte.
                out.push_back(0);
                continue;
            }
            const int kind = (s.deleted != 0 ? 1 : 0) + (s.status == kDataCrcError ? 2 : 0);
            const bool fill = options.compressFills && isUniform(data);
            // Types run in pairs, stored then filled: a good sector is 1 or 2, a deleted one 3 or
            // 4, one with a data CRC error 5 or 6, and one with both 7 or 8.
            out.push_back(static_cast<std::uint8_t>(1 + 2 * kind + (fill ? 1 : 0)));
            if (fill) {
                out.push_back(data[0]);
            } else {
                append(out, data);
            }
        }
    }
    return out;
}

// Bitwise CRC, high bit first, starting from 0 with polynomial 0xA097. The caller must keep from +
// size within bytes, as nothing here checks it.
std::uint16_t td0Crc(const Bytes& bytes, std::size_t from, std::size_t size) {
    unsigned crc = 0;
    for (std::size_t i = from; i < from + size; ++i) {
        crc ^= static_cast<unsigned>(bytes[i]) << 8;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) != 0 ? (crc << 1 ^ 0xA097) : crc << 1;
        // Shifts leave bits above the sixteenth, but the test looks only at 0x8000, so clearing
        // them once a byte is enough.
        crc &= 0xFFFF;
    }
    return static_cast<std::uint16_t>(crc);
}

namespace {

// Encoding 2: runs of a repeated 2-byte fragment where one repeats, the
// bytes between as literal blocks.
Bytes runsOf(const Bytes& data) {
    Bytes out;
    Bytes literal;
    auto flush = [&]() {
        // A block's length is one byte, so 600 literal bytes become blocks of 255, 255 and 90.
        // With nothing pending, no block is written.
        for (std::size_t i = 0; i < literal.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, literal.size() - i);
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), literal.begin() + static_cast<std::ptrdiff_t>(i),
                       literal.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        literal.clear();
    };
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t repeats = 1;
        // The bounds test comes first, so the two reads after it stay inside data. The limit of
        // 255 keeps the count in one byte.
        while (i + 2 * (repeats + 1) <= data.size() && repeats < 255 &&
               data[i + 2 * repeats] == data[i] && data[i + 2 * repeats + 1] == data[i + 1]) {
            ++repeats;
        }
        // A run costs 4 bytes, so two repeats would save nothing. 256 equal bytes become 1, 128
        // and the byte twice.
        if (i + 1 < data.size() && repeats >= 3) {
            // Pending literals must go out before the run, or the bytes would decode out of order.
            flush();
            out.push_back(1);
            out.push_back(static_cast<std::uint8_t>(repeats));
            out.push_back(data[i]);
            out.push_back(data[i + 1]);
            i += 2 * repeats;
        } else {
            literal.push_back(data[i]);
            ++i;
        }
    }
    flush();
    return out;
}

bool isPattern(const Bytes& data) {
    // An odd length cannot be told as a count of whole pairs.
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    for (std::size_t i = 2; i < data.size(); ++i) {
        if (data[i] != data[i - 2]) return false;
    }
    return true;
}

}  // namespace

Bytes buildTd0(const Disk& disk, const Td0Options& options) {
    Bytes head(12, 0);
    head[0] = options.compressed ? 't' : 'T';
    head[1] = options.compressed ? 'd' : 'D';
    head[4] = static_cast<std::uint8_t>(options.version);
    head[5] = disk.media == 0x20 ? 2 : 0;
    head[6] = disk.media == 0x20 ? 2 : 1;
    head[7] = options.comment.empty() ? 0 : 0x80;
    head[9] = 2;
    // The CRC covers the ten bytes before it, so they must all be set by now.
    put16(head, 10, td0Crc(head, 0, 10));
    Bytes body;
    if (!options.comment.empty()) {
        Bytes block(10, 0);
        // The length counts the closing zero: "disk" gives 5.
        put16(block, 2, static_cast<std::uint32_t>(options.comment.size() + 1));
        block[4] = 126;  // 2026
        block[5] = 11;
        block[6] = 24;
        block[7] = 12;
        append(block, Bytes(options.comment.begin(), options.comment.end()));
        block.push_back(0);
        put16(block, 0, td0Crc(block, 2, block.size() - 2));
        append(body, block);
    }
    for (const auto& [t, track] : disk.tracks) {
        // A count of 255 would read as the 0xFF that ends the track list.
        if (track.sectors.empty() || track.sectors.size() > 254) continue;
        const bool fm = track.sectors[0].density == kSingleDensity;
        Bytes th = {static_cast<std::uint8_t>(track.sectors.size()),
                    static_cast<std::uint8_t>(t / 2),
                    static_cast<std::uint8_t>(t % 2 | (fm ? 0x80 : 0)), 0};
        // Only the low byte of the CRC is kept, here and in the sector check.
        th[3] = static_cast<std::uint8_t>(td0Crc(th, 0, 3));
        append(body, th);
        for (const Sector& s : track.sectors) {
            const Bytes data = dataOf(s);
            if (!data.empty() && data.size() != (std::size_t{128} << s.n)) {
                throw std::invalid_argument("TD0 stores 128 << N bytes of a sector, or none");
            }
            std::uint8_t flags = 0;
            if (s.status == kDataCrcError) flags |= 0x02;
            if (s.deleted != 0) flags |= 0x04;
            if (data.empty()) flags |= 0x20;
            // The check is taken over the plain data, before any encoding.
            const std::uint8_t check =
                data.empty() ? 0 : static_cast<std::uint8_t>(td0Crc(data, 0, data.size()));
            append(body, {s.c, s.h, s.r, s.n, flags, check});
            if (data.empty()) continue;
            Bytes coded;
            int encoding = options.encoding;
            if (encoding == 1 && isPattern(data)) {
                // The two zeros hold the place of the pair count: 256 bytes give 128.
                coded = {0, 0, data[0], data[1]};
                put16(coded, 0, static_cast<std::uint32_t>(data.size() / 2));
            } else if (encoding == 2) {
                coded = runsOf(data);
            } else {
                // Data that is no pattern falls back to plain storage, and the block must then
                // name encoding 0.
                encoding = 0;
                coded = data;
            }
            Bytes block(3, 0);
            // The size includes the encoding byte: 256 plain bytes give 257.
            put16(block, 0, static_cast<std::uint32_t>(coded.size() + 1));
            block[2] = static_cast<std::uint8_t>(encoding);
            append(body, block);
            append(body, coded);
        }
    }
    body.push_back(0xFF);
    // The header stays uncompressed, its signature in lower case telling a reader to unpack the
    // rest, comment included.
    if (options.compressed) body = lzhufCompress(body);
    append(head, body);
    return head;
}

}  // namespace imagebuilder
