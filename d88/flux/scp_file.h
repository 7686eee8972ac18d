// SCP flux images (from the SuperCard Pro): how they are laid out and read.
//
// A 16-byte header: "SCP", the version (major and minor in nibbles), the
// disk type, the revolutions each track holds, the first and last track,
// flags (bit 0: the flux starts at the index; bit 2: a 360 rpm drive), the
// width of a flux time in bits (0 for 16), the heads (0 both, 1 side 0
// only, 2 side 1 only), the resolution (a tick of 25 ns x (resolution + 1))
// and a 32-bit sum of every byte from 0x10 to the file's end. Then 168
// offsets of track headers, 0 for a track not stored. Every multi-byte
// field of the headers is little-endian.
//
// A track header: "TRK", its track number, then for each revolution its
// time from index to index, how many flux times it has and where they
// start, counted from the track header. The flux times are big-endian
// 16-bit tick counts; a time of 0 adds 65,536 ticks to the one after it.
//
// Track numbers are 2 x cylinder + head where the file holds both heads.
// Where it holds one, writers differ: most keep that numbering (every other
// entry empty), older ones number the cylinders one after another; the
// table tells which, since only the second leaves entries of the other
// parity in use.
#ifndef D88_FLUX_SCP_FILE_H
#define D88_FLUX_SCP_FILE_H

#include <cstddef>
#include <cstdint>

#include "flux_file.h"
#include "flux_track.h"

namespace d88 {

constexpr int kScpTrackEntries = 168;
constexpr std::size_t kScpHeaderSize = 0x10 + 4 * kScpTrackEntries;
constexpr std::uint8_t kScpFlagIndex = 0x01;
constexpr std::uint8_t kScpFlag360Rpm = 0x04;

struct ScpHeader {
    std::uint8_t version = 0;
    std::uint8_t diskType = 0;
    std::uint8_t revolutions = 0;
    std::uint8_t firstTrack = 0;
    std::uint8_t lastTrack = 0;
    std::uint8_t flags = 0;
    std::uint8_t cellWidth = 0;  // as stored: 0 means 16
    std::uint8_t heads = 0;
    std::uint8_t resolution = 0;
    std::uint32_t checksum = 0;
    std::uint32_t offsets[kScpTrackEntries] = {};
};

// Whether a file's first bytes are an SCP header's signature.
bool isScpSignature(const unsigned char* bytes, std::size_t length);

// The header in the file's first length bytes (kScpHeaderSize or fewer:
// the offsets that are missing are 0).
ScpHeader decodeScpHeader(const unsigned char* bytes, std::size_t length);

// The entry of the track table that holds cylinder and head, or -1.
int scpEntry(const ScpHeader& header, int cylinder, int head);

// The flux units of one tick of the file's sample clock, x 65,536.
std::uint64_t scpUnitsPerTickQ16(const ScpHeader& header);

enum class ScpTrack : std::uint8_t {
    read,        // the track's flux is in track
    absent,      // the table holds no track there
    notTrack,    // no "TRK" and the right number where the table points
    cellWidth,   // flux times of a width other than 16 bits
    tooLong,     // more flux than a track holds (kMaxTrackFlux)
    readFailed,  // error says why
};

// Reads the track at entry of the table into track: every revolution the
// header counts, up to kMaxRevolutions, each one revolution from index to
// index; where the flags say the flux does not start at the index, or the
// first revolution's index time is 0, all of them as one long revolution.
// A revolution whose times the file does not hold whole ends where it does.
ScpTrack readScpTrack(const ScpHeader& header, const FluxFile& file, int entry, FluxTrack& track,
                      int& error);

// The sum of every byte from 0x10 to the file's end, as the header's
// checksum counts them.
std::uint32_t scpChecksum(const FluxFile& file, unsigned char* room, std::size_t roomSize,
                          int& error);

}  // namespace d88

#endif
