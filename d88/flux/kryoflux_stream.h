// KryoFlux stream files: one file for each side of each track, named
// trackCC.H.raw (CC the cylinder in two digits, H the head; the part
// before the digits is the user's choice), each the bytes the device sent.
//
// The stream is a run of blocks. Flux blocks hold the sample clock ticks
// from one flux transition to the next: Flux1 is one byte 0x0E to 0xFF,
// the value itself; Flux2 is 0x00 to 0x07 and a byte, (header << 8) + the
// byte; Flux3 is 0x0C and two bytes, most significant first. Ovl16 (0x0B)
// adds 65,536 to the next flux value; Nop1, Nop2 and Nop3 (0x08, 0x09,
// 0x0A) skip one, two or three bytes. These are the in-stream bytes, whose
// count is the stream position. An out-of-band block (0x0D, its type, a
// little-endian 16-bit size, then that many bytes) is outside the count:
// type 1 stream info, 2 an index (the stream position of the first flux
// after the index, the sample counter then, the index counter), 3 the
// stream's end (its position, the device's result), 4 the device's text
// (name=value pairs, among them sck= and ick=, the sample and index
// clocks in Hz), and 0x0D the end of the file.
//
// The sample clock is 24,027,428.57 Hz (the device's master clock of
// 18,432,000 x 73 / 14 / 2 Hz, halved) unless the text gives sck.
#ifndef D88_FLUX_KRYOFLUX_STREAM_H
#define D88_FLUX_KRYOFLUX_STREAM_H

#include <cstddef>
#include <cstdint>

#include "flux_file.h"
#include "flux_track.h"

namespace d88 {

// A stream file of more bytes is refused: some eight times the stream of
// five revolutions of a 2HD track.
constexpr std::int64_t kMaxStreamBytes = std::int64_t{8} << 20;

// The sample clock that the device uses when its text names none, in mHz.
constexpr std::int64_t kDefaultSampleClockMilliHz = std::int64_t{18432000} * 73 * 1000 / 56;

struct KryoFluxStream {
    std::int64_t sampleClockMilliHz = kDefaultSampleClockMilliHz;
    std::int64_t indexClockMilliHz = 0;  // 0 when the text gives none
    int indexes = 0;                     // index blocks found
    bool streamEnd = false;              // a stream end block was found
    std::uint32_t result = 0;            // its result code: 0 good
    bool endOfFile = false;              // the end-of-file block was found
};

// Whether a file's first bytes can be a stream's: an out-of-band block of
// stream info, index, stream end or the device's text, or flux.
bool isKryoFluxStreamStart(const unsigned char* bytes, std::size_t length);

enum class StreamRead : std::uint8_t {
    read,        // the track's flux is in track
    tooLong,     // a file of more than kMaxStreamBytes, or more flux than a track holds
    readFailed,  // error says why
};

// Reads the stream of file into track: its revolutions from each index to
// the next (the flux before the first index and after the last is not a
// whole revolution and is left), or, where it has fewer than two indexes,
// all its flux as one long revolution.
StreamRead readKryoFluxStream(const FluxFile& file, FluxTrack& track, KryoFluxStream& stream,
                              int& error);

// Where the name of a stream file (length characters, no folder) holds its
// cylinder and head: the offset of CC in "CC.H.raw" (".raw" in any case),
// with cylinder and head set; -1 when the name is not of that form.
template <typename Char>
int kryoFluxNameDigits(const Char* name, std::size_t length, int& cylinder, int& head) {
    if (length < 8) return -1;
    const Char* t = name + length - 8;
    auto digit = [](Char c) { return c >= '0' && c <= '9'; };
    auto is = [](Char c, char lower) { return c == lower || c == lower - 'a' + 'A'; };
    const bool raw = t[4] == '.' && is(t[5], 'r') && is(t[6], 'a') && is(t[7], 'w');
    if (!raw || !digit(t[0]) || !digit(t[1]) || t[2] != '.' || (t[3] != '0' && t[3] != '1')) {
        return -1;
    }
    cylinder = static_cast<int>(t[0] - '0') * 10 + static_cast<int>(t[1] - '0');
    head = static_cast<int>(t[3] - '0');
    return static_cast<int>(length - 8);
}

// The units of flux time a tick of a sample clock of milliHz, x 65,536.
std::uint64_t kryoFluxUnitsPerTickQ16(std::int64_t sampleClockMilliHz);

}  // namespace d88

#endif
