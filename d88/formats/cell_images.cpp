/*
 * Turns the track cells kept in HFE and HxC MFM images into sector lists. The header readers check
 * a signature and take little-endian fields from raw bytes; the track entries then say where the
 * cells of a track lie. HFE blocks pass through HfeSideCells, which carries its cell count, skip
 * and waiting opcode from one block to the next, so a track's blocks must come in order.
 * listDecodedTrack tries the gathered cells as MFM and as FM and copies the result to the caller's
 * list. The cell buffer and the decoded track are static, so one track must be finished before the
 * next begins.
 */
#include "cell_images.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace d88 {
namespace {

// HFE header fields.
constexpr std::size_t kHfeRevisionOffset = 8;
constexpr std::size_t kHfeTracksOffset = 9;
constexpr std::size_t kHfeSidesOffset = 10;
constexpr std::size_t kHfeEncodingOffset = 11;
constexpr std::size_t kHfeBitRateOffset = 12;
constexpr std::size_t kHfeRpmOffset = 14;
constexpr std::size_t kHfeInterfaceOffset = 16;
constexpr std::size_t kHfeTrackListOffset = 18;
constexpr std::size_t kHfeWriteAllowedOffset = 20;
constexpr std::size_t kHfeTrack0AltOffset = 22;  // then its encoding; then side 1's two

// HFE version 3's opcodes, as the bytes read from bit 0 up.
constexpr unsigned kOpcodeMask = 0xF0;
constexpr unsigned kNop = 0xF0;
constexpr unsigned kSetIndex = 0xF1;
constexpr unsigned kSetBitRate = 0xF2;
constexpr unsigned kSkipBits = 0xF3;
constexpr unsigned kRand = 0xF4;

// HxC MFM header and descriptor fields.
constexpr std::size_t kMfmTracksOffset = 7;
constexpr std::size_t kMfmSidesOffset = 9;
constexpr std::size_t kMfmRpmOffset = 10;
constexpr std::size_t kMfmBitRateOffset = 12;
constexpr std::size_t kMfmInterfaceOffset = 14;
constexpr std::size_t kMfmTrackListOffset = 15;
constexpr std::size_t kMfmEntrySideOffset = 2;
constexpr std::size_t kMfmEntrySizeOffset = 3;
constexpr std::size_t kMfmEntryPositionOffset = 7;

// Built from single bytes, so p needs no alignment and the host's byte order does not matter: 34
// 12 gives 0x1234.
std::uint32_t le16At(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}
std::uint32_t le32At(const unsigned char* p) {
    return le16At(p) | le16At(p + 2) << 16;
}

// Mirrors the bits by swapping nibbles, then pairs, then neighbours: 0x01 becomes 0x80. HFE has
// its first cell in bit 0, while the decoder wants it in bit 7.
unsigned char reversed(unsigned char b) {
    unsigned v = b;
    v = ((v & 0xF0U) >> 4) | ((v & 0x0FU) << 4);
    v = ((v & 0xCCU) >> 2) | ((v & 0x33U) << 2);
    v = ((v & 0xAAU) >> 1) | ((v & 0x55U) << 1);
    return static_cast<unsigned char>(v);
}

// The four pairs of cells in a byte, each as one: a nibble.
unsigned pairsOf(unsigned byte) {
    // For 0x90 the pairs are 10 01 00 00: the OR leaves 0x50, and the shifts below close the gaps
    // to give 1100.
    const unsigned v = (byte | (byte >> 1)) & 0x55U;  // each pair's OR at its low cell
    return ((v >> 3) & 8U) | ((v >> 2) & 4U) | ((v >> 1) & 2U) | (v & 1U);
}

// Every pair of cells as one, in place: FM kept at twice its rate has a 0
// after each of its own cells.
std::int64_t halveCells(unsigned char* cells, std::int64_t count) {
    // An odd last cell has no partner and is dropped.
    const std::int64_t half = count / 2;
    // Each byte of the half from two whole bytes, then the last cells one by one.
    const std::int64_t wholeBytes = half / 8;
    // In place works because byte j is written after bytes 2j and 2j + 1 are read, and later steps
    // read further on.
    for (std::int64_t j = 0; j < wholeBytes; ++j) {
        cells[j] =
            static_cast<unsigned char>((pairsOf(cells[2 * j]) << 4) | pairsOf(cells[2 * j + 1]));
    }
    // With 38 cells, half is 19: two whole bytes cover 16, and this loop does cells 16 to 18.
    for (std::int64_t i = wholeBytes * 8; i < half; ++i) {
        const std::int64_t a = 2 * i;
        const unsigned pair = ((cells[a >> 3] >> (7 - (a & 7))) & 1U) |
                              ((cells[(a + 1) >> 3] >> (7 - ((a + 1) & 7))) & 1U);
        const auto mask = static_cast<unsigned char>(0x80U >> (i & 7));
        if (pair != 0) {
            cells[i >> 3] = static_cast<unsigned char>(cells[i >> 3] | mask);
        } else {
            cells[i >> 3] = static_cast<unsigned char>(cells[i >> 3] & ~mask);
        }
    }
    return half;
}

}  // namespace

// False means the header can't be used, yet after a known signature its fields have been filled in
// all the same. The length is checked first, since the reads below rely on it.
bool readHfeHeader(const unsigned char* bytes, std::size_t length, HfeHeader& header) {
    if (length < kHfeHeaderSize) {
        return false;
    }
    // A later revision of the first layout (version 2) is read as version 1.
    if (std::memcmp(bytes, "HXCPICFE", 8) == 0) {
        header.version = 1;
    } else if (std::memcmp(bytes, "HXCHFEV3", 8) == 0) {
        header.version = 3;
    } else {
        return false;
    }
    header.revision = bytes[kHfeRevisionOffset];
    header.tracks = bytes[kHfeTracksOffset];
    header.sides = bytes[kHfeSidesOffset];
    header.encoding = bytes[kHfeEncodingOffset];
    header.bitRate = le16At(bytes + kHfeBitRateOffset);
    header.rpm = le16At(bytes + kHfeRpmOffset);
    header.interfaceMode = bytes[kHfeInterfaceOffset];
    header.trackListBlock = le16At(bytes + kHfeTrackListOffset);
    header.writeAllowed = bytes[kHfeWriteAllowedOffset] != 0;
    // The flag is inverted: a zero byte says that the side's track 0 has its own encoding, given
    // in the byte after it.
    header.track0Alternate[0] = bytes[kHfeTrack0AltOffset] == 0x00;
    header.track0Encoding[0] = bytes[kHfeTrack0AltOffset + 1];
    header.track0Alternate[1] = bytes[kHfeTrack0AltOffset + 2] == 0x00;
    header.track0Encoding[1] = bytes[kHfeTrack0AltOffset + 3];
    // Block 0 is refused for the track list because the header itself lies there.
    return header.tracks > 0 && (header.sides == 1 || header.sides == 2) &&
           header.trackListBlock > 0;
}

std::uint8_t hfeTrackEncoding(const HfeHeader& header, int cylinder, int side) {
    if (cylinder == 0 && side >= 0 && side < 2 && header.track0Alternate[side]) {
        return header.track0Encoding[side];
    }
    return header.encoding;
}

// An entry is two 16-bit values: the start in blocks, scaled here to bytes, and the length, passed
// on as it stands. Widening before the product keeps it from overflowing 32 bits.
CellTrackPlace hfeTrackPlace(const unsigned char* entry) {
    return {std::int64_t{le16At(entry)} * kHfeBlockSize, std::int64_t{le16At(entry + 2)}};
}

// Each block has one half for each side, and this takes the half of side_. left_ counts the bytes
// still due, so the last block may give less than its half.
void HfeSideCells::addBlock(const unsigned char* block, std::size_t length) {
    const auto from = static_cast<std::size_t>(side_ * kHfeSideHalf);
    std::size_t to = from + static_cast<std::size_t>(left_ < kHfeSideHalf ? left_ : kHfeSideHalf);
    left_ -= left_ < kHfeSideHalf ? left_ : kHfeSideHalf;
    // A block cut short gives what it has; left_ has already dropped by the full share. Where the
    // block ends before this side's half, to falls below from and the loops do nothing.
    if (to > length) {
        to = length;
    }
    if (version_ != 3) {
        // Every byte is 8 cells, and the cells stay on a byte's boundary.
        for (std::size_t i = from; i < to && !full(); ++i) {
            cells_[count_ >> 3] = reversed(block[i]);
            count_ += 8;
        }
        return;
    }
    for (std::size_t i = from; i < to && !full(); ++i) {
        addByte(reversed(block[i]));
    }
}

// A byte of version 3: data, an opcode, or an opcode's argument.
void HfeSideCells::addByte(unsigned char b) {
    // The argument is tested for before the opcodes, as its value may itself look like one. It may
    // also be the first byte of the next block. A bit rate is read past and has no effect.
    if (pending_ != 0) {
        if (pending_ == kSkipBits) {
            skip_ = b & 7;
        }
        pending_ = 0;
        return;
    }
    if ((b & kOpcodeMask) != kOpcodeMask) {
        // After a skip of 3, this byte gives its last 5 cells. skip_ outlives opcodes in between
        // and is cleared by the byte that uses it.
        addCells(b, 8 - skip_);
        skip_ = 0;
        return;
    }
    ++opcodes_;
    switch (b) {
        case kSetBitRate:
        case kSkipBits:
            pending_ = b;
            return;
        case kRand:
            // Random cells are written as zeros, so the same image decodes alike each time.
            addCells(0, 8 - skip_);
            skip_ = 0;
            return;
        case kNop:
        case kSetIndex:
        default:
            return;
    }
}

// The last `cells` of the 8 in value, from its most significant on.
void HfeSideCells::addCells(unsigned value, int cells) {
    if (cells == 8 && (count_ & 7) == 0 && count_ + 8 <= room_) {
        cells_[count_ >> 3] = static_cast<unsigned char>(value);  // a whole byte, aligned
        count_ += 8;
        return;
    }
    // Value 10110101 with 5 cells writes 10101. Zeros are written as well as ones, because the
    // buffer may still hold an earlier track's cells. Cells beyond room_ are dropped.
    for (int bit = cells - 1; bit >= 0 && count_ < room_; --bit) {
        const auto mask = static_cast<unsigned char>(0x80U >> (count_ & 7));
        unsigned char& at = cells_[count_ >> 3];
        at = ((value >> bit) & 1U) != 0 ? static_cast<unsigned char>(at | mask)
                                        : static_cast<unsigned char>(at & ~mask);
        ++count_;
    }
}

bool readMfmHeader(const unsigned char* bytes, std::size_t length, MfmHeader& header) {
    // Comparing 7 bytes takes in the zero that ends the 6 letters.
    if (length < kMfmHeaderSize || std::memcmp(bytes, "HXCMFM", 7) != 0) {
        return false;
    }
    header.tracks = static_cast<int>(le16At(bytes + kMfmTracksOffset));
    header.sides = bytes[kMfmSidesOffset];
    header.rpm = le16At(bytes + kMfmRpmOffset);
    header.bitRate = le16At(bytes + kMfmBitRateOffset);
    header.interfaceType = bytes[kMfmInterfaceOffset];
    header.trackList = le32At(bytes + kMfmTrackListOffset);
    return header.tracks > 0 && (header.sides == 1 || header.sides == 2) &&
           header.trackList >= kMfmHeaderSize;
}

// The size and position sit at odd offsets, 3 and 7, so an entry must have 11 readable bytes.
MfmTrackEntry mfmTrackEntry(const unsigned char* entry) {
    MfmTrackEntry e;
    e.cylinder = static_cast<int>(le16At(entry));
    e.side = entry[kMfmEntrySideOffset];
    e.place.length = le32At(entry + kMfmEntrySizeOffset);
    e.place.position = le32At(entry + kMfmEntryPositionOffset);
    return e;
}

// The first reading that yields a sector wins, even one with a bad data CRC; marks alone don't
// settle it. The contents of cells are lost when the last attempt is reached.
FoundEncoding decodeIbmTrack(unsigned char* cells, std::int64_t count, CellEncoding expected,
                             DecodedTrack& track) {
    const CellEncoding other = expected == CellEncoding::mfm ? CellEncoding::fm : CellEncoding::mfm;
    for (const CellEncoding encoding : {expected, other}) {
        // decodeCells appends, so without this the counts of a failed reading would be added to
        // the next.
        clearDecodedTrack(track);
        decodeCells(cells, count, encoding, track);
        if (track.count > 0) {
            return encoding == CellEncoding::fm ? FoundEncoding::fm : FoundEncoding::mfm;
        }
    }
    clearDecodedTrack(track);
    // Halving overwrites the cells, so it must come after both readings at the full rate.
    const std::int64_t half = halveCells(cells, count);
    decodeCells(cells, half, CellEncoding::fm, track);
    return track.count > 0 ? FoundEncoding::fm : FoundEncoding::none;
}

// An unknown encoding is let through, as decodeIbmTrack finds out by trial what the cells hold.
bool isIbmHfeEncoding(std::uint8_t encoding) {
    return encoding == static_cast<std::uint8_t>(HfeEncoding::isoIbmMfm) ||
           encoding == static_cast<std::uint8_t>(HfeEncoding::isoIbmFm) ||
           encoding == static_cast<std::uint8_t>(HfeEncoding::unknown);
}

const char* hfeEncodingName(std::uint8_t encoding) {
    switch (static_cast<HfeEncoding>(encoding)) {
        case HfeEncoding::isoIbmMfm:
            return "IBM MFM";
        case HfeEncoding::amigaMfm:
            return "Amiga MFM";
        case HfeEncoding::isoIbmFm:
            return "IBM FM";
        case HfeEncoding::emuFm:
            return "E-mu FM";
        case HfeEncoding::unknown:
            return "unknown";
    }
    // Codes without a case above end up here.
    return "an encoding other than IBM's";
}

// Every call yields the same buffer, so filling it for one track destroys the cells of the one
// before.
unsigned char* trackCellBuffer() {
    // Filled by each listing through the pointer it gets.
    // cppcheck-suppress unassignedVariable
    static unsigned char cells[kTrackCellBytes];
    return cells;
}

void listDecodedTrack(unsigned char* cells, std::int64_t count, CellEncoding expected,
                      const TrackRequest& request, TrackSectors& list) {
    static DecodedTrack track;  // 71 KB: not on the stack
    const FoundEncoding found = decodeIbmTrack(cells, count, expected, track);
    for (int i = 0; i < track.count && list.count < request.limit; ++i) {
        presentDecoded(track.sectors[i], list.sectors[list.count++]);
    }
    // All the data is copied even if the limit left sectors out, since each listed sector refers
    // to its data by an offset from the start of track.data.
    std::memcpy(list.decoded, track.data, static_cast<std::size_t>(track.used));
    if (!request.wantSpan) return;
    if (found == FoundEncoding::fm) list.add(StoredCount::fmTracks, 1);
    if (found == FoundEncoding::mfm) list.add(StoredCount::mfmTracks, 1);
    // This also covers tracks that have marks but no sector; a track with no cells is not counted.
    if (found == FoundEncoding::none && count > 0) list.add(StoredCount::unmarkedTracks, 1);
    list.add(StoredCount::idCrcErrors, track.badIdCrcs);
    list.add(StoredCount::dataCrcErrors, track.badDataCrcs);
    list.add(StoredCount::idsWithoutData, track.idsWithoutData);
}

// Lists no sectors; the track shows up in the counts alone.
void listOtherEncoding(const TrackRequest& request, TrackSectors& list) {
    if (request.wantSpan) list.add(StoredCount::otherEncodingTracks, 1);
}

// Builds a text such as " version 3 (...), 250 kbps, 300 rpm, tracks in IBM MFM". It starts with a
// space even without a version, and snprintf cuts it to fit size.
void describeCellImage(const ContainerInfo& info, char* text, std::size_t size) {
    char version[32] = "";
    if (info.typeCode != 0) {
        (void)std::snprintf(version, sizeof version, " version %u", info.typeCode);
    }
    char encodings[96] = "";
    if (info.trackEncoding >= 0) {
        const auto code = static_cast<std::uint8_t>(info.trackEncoding);
        // Track 0 is named apart when its encoding is known and differs from that of the rest.
        if (info.track0Encoding >= 0 && info.track0Encoding != info.trackEncoding) {
            (void)std::snprintf(encodings, sizeof encodings, ", tracks in %s (track 0 in %s)",
                                hfeEncodingName(code),
                                hfeEncodingName(static_cast<std::uint8_t>(info.track0Encoding)));
        } else {
            (void)std::snprintf(encodings, sizeof encodings, ", tracks in %s",
                                hfeEncodingName(code));
        }
    }
    char rpm[32] = "";
    if (info.rpm != 0) (void)std::snprintf(rpm, sizeof rpm, ", %u rpm", info.rpm);
    (void)std::snprintf(text, size, "%s (%s), %u kbps%s%s", version, info.format->aside,
                        info.bitRate, rpm, encodings);
}

}  // namespace d88
