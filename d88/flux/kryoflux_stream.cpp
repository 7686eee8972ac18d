/*
 * Turns the bytes of a stream into one track's flux times, split into revolutions at the indexes.
 * readKryoFluxStream runs one StreamPass over the file twice: the first run gathers the index
 * positions, the sample clock and the end marks, and the second uses them to scale, drop and split
 * the flux. The order matters, since the second run needs the index positions and the clock before
 * its first flux. Both runs read through one window in the track's chunk, and the position that
 * indexes refer to counts in-stream bytes, not file offsets.
 */
#include "kryoflux_stream.h"

namespace d88 {

namespace {

constexpr unsigned char kLastFlux2 = 0x07;
constexpr unsigned char kNop1 = 0x08;
constexpr unsigned char kNop2 = 0x09;
constexpr unsigned char kNop3 = 0x0A;
constexpr unsigned char kOverflow16 = 0x0B;
constexpr unsigned char kFlux3 = 0x0C;
constexpr unsigned char kOutOfBand = 0x0D;
constexpr unsigned char kFirstFlux1 = 0x0E;

constexpr unsigned char kStreamInfo = 0x01;
constexpr unsigned char kIndex = 0x02;
constexpr unsigned char kStreamEnd = 0x03;
constexpr unsigned char kDeviceText = 0x04;
constexpr unsigned char kEndOfFile = 0x0D;

constexpr std::size_t kOutOfBandHeaderSize = 4;
// The least an index block must hold to be used; a shorter one is skipped, and a longer one is
// read the same way.
constexpr std::size_t kIndexPayload = 12;
constexpr std::size_t kStreamEndPayload = 8;

// A sample clock outside 1 MHz to 1 GHz is no device's: the default holds.
constexpr std::int64_t kSlowestClockMilliHz = std::int64_t{1000000} * 1000;
constexpr std::int64_t kFastestClockMilliHz = std::int64_t{1000000000} * 1000;

// 16 units a ns, x 65,536, x 1,000 for a clock in mHz.
constexpr std::int64_t kUnitsPerSecondQ16Milli = std::int64_t{1000000000} * 16 * 65536 * 1000;

// The caller must hold both bytes first, as at() checks nothing.
std::uint32_t little16(const FluxCursor& c, std::int64_t at) {
    return static_cast<std::uint32_t>(c.at(at)) | static_cast<std::uint32_t>(c.at(at + 1)) << 8;
}

std::uint32_t little32(const FluxCursor& c, std::int64_t at) {
    return little16(c, at) | little16(c, at + 2) << 16;
}

// The value of name= in the device's text, in mHz; 0 when absent or not a
// number of at most twelve digits before its point.
std::int64_t clockIn(const FluxCursor& c, std::int64_t from, std::int64_t end, const char* name) {
    // The name must open the text or follow a space or comma, so that it is not found in the tail
    // of a longer name. The first match decides, even when no number follows it.
    for (std::int64_t at = from; at + 4 <= end; ++at) {
        bool match = at == from || c.at(at - 1) == ' ' || c.at(at - 1) == ',';
        for (int k = 0; match && k < 4; ++k) {
            match = c.at(at + k) == static_cast<unsigned char>(name[k]);
        }
        if (!match) continue;
        std::int64_t value = 0;
        int digits = 0;
        int decimals = -1;
        for (std::int64_t p = at + 4; p < end; ++p) {
            const unsigned char ch = c.at(p);
            // Digits past the third decimal are read over. For 24027428.5714 the loop gathers
            // 24027428571 with decimals at 3, which is the value in mHz already.
            if (ch == '.' && decimals < 0) {
                decimals = 0;
            } else if (ch >= '0' && ch <= '9' && decimals < 3 && digits < 12) {
                value = value * 10 + (ch - '0');
                if (decimals >= 0) ++decimals;
                if (decimals < 0) ++digits;
            } else if (ch < '0' || ch > '9') {
                break;
            }
        }
        if (digits == 0) return 0;
        // Pads to three decimals: 8.5 stands as 85 with one decimal and becomes 8500, and a whole
        // number is multiplied by 1000.
        for (int d = decimals < 0 ? 0 : decimals; d < 3; ++d) value *= 10;
        return value;
    }
    return 0;
}

// One pass over the stream's blocks. The first pass (track null) finds the
// stream positions of the indexes; the second keeps the flux between the
// first index and the last, split at each.
class StreamPass {
public:
    StreamPass(const FluxFile& file, FluxTrack& room, KryoFluxStream& about)
        : cursor(file, room.chunk, sizeof room.chunk), size(file.size()), stream(about) {}

    std::int64_t indexAt[kMaxRevolutions + 1] = {};
    int indexCount = 0;

    bool run(FluxTrack* track, int& error) {
        std::int64_t at = 0;
        std::int64_t position = 0;  // in the stream: in-stream bytes before at
        std::uint64_t overflow = 0;
        // Worked out anew for each run, so the second uses the clock that the first found in the
        // text.
        const std::uint64_t unitsPerTick = kryoFluxUnitsPerTickQ16(stream.sampleClockMilliHz);
        int next = 0;  // the index that the flux has not yet reached
        while (at < size) {
            // A run of Flux1 blocks, most of any stream, taken straight from
            // the window.
            const std::int64_t held = cursor.heldFrom(at);
            // Taken again on each turn, because a hold() below may refill the window from another
            // position and leave an old pointer at other bytes.
            const unsigned char* bytes = held > 0 ? cursor.pointer(at) : nullptr;
            std::int64_t ones = 0;
            while (ones < held && bytes[ones] >= kFirstFlux1) {
                // keep() is false once the last index is passed or the track is full. Both end the
                // run without an error; the caller tells them apart by tooLong.
                if (track != nullptr &&
                    !keep(*track, position + ones, overflow + bytes[ones], unitsPerTick, next)) {
                    return true;
                }
                overflow = 0;
                ++ones;
            }
            at += ones;
            position += ones;
            if (at >= size) break;
            // A block cut off by the file's end fails to hold with error still 0: the run then
            // ends well and what came before it is kept.
            if (!cursor.hold(at, 1, error)) return error == 0;
            const unsigned char b = cursor.at(at);
            std::int64_t length = 1;
            std::int64_t ticks = -1;
            if (b <= kLastFlux2) {
                length = 2;
                if (!cursor.hold(at, 2, error)) return error == 0;
                // The bytes 0x01 0x2C make 256 + 44 = 300 ticks.
                ticks = static_cast<std::int64_t>(b) << 8 | cursor.at(at + 1);
            } else if (b == kNop1 || b == kNop2 || b == kNop3) {
                // One, two or three bytes, this one included. They move position as well, being
                // in-stream.
                length = 1 + (b - kNop1);
            } else if (b == kOverflow16) {
                // Overflows add up until a flux value takes them: two of these and a Flux1 of 0x20
                // make 131,104 ticks. Nops and out-of-band blocks in between leave the sum as it
                // is.
                overflow += 0x10000;
            } else if (b == kFlux3) {
                length = 3;
                if (!cursor.hold(at, 3, error)) return error == 0;
                ticks = static_cast<std::int64_t>(cursor.at(at + 1)) << 8 | cursor.at(at + 2);
            } else if (b == kOutOfBand) {
                if (!cursor.hold(at, kOutOfBandHeaderSize, error)) return error == 0;
                const unsigned char type = cursor.at(at + 1);
                if (type == kEndOfFile) {
                    if (track == nullptr) stream.endOfFile = true;
                    return true;
                }
                // At most 65,535, so a payload fits the window of 65,536 bytes.
                const std::int64_t payload = little16(cursor, at + 2);
                if (track == nullptr) outOfBand(type, at + 4, payload, error);
                if (error != 0) return false;
                // Only at moves: counting these bytes in position would shift the later flux
                // against the index positions.
                at += static_cast<std::int64_t>(kOutOfBandHeaderSize) + payload;
                continue;
            } else {
                // A Flux1 that the loop above did not take, because the window held nothing at
                // this place when the turn began.
                ticks = b;
            }
            if (ticks >= 0 && track != nullptr) {
                if (!keep(*track, position, overflow + static_cast<std::uint64_t>(ticks),
                          unitsPerTick, next)) {
                    return true;
                }
            }
            if (ticks >= 0) overflow = 0;
            at += length;
            position += length;
        }
        return true;
    }

private:
    // Takes one flux time, whose block starts at position in the stream;
    // false once the last index is passed.
    bool keep(FluxTrack& track, std::int64_t position, std::uint64_t ticks,
              std::uint64_t unitsPerTick, int& next) {
        // Fewer than two indexes bound no revolution, so the flux is kept unsplit.
        if (indexCount < 2) return track.add(fluxUnits(ticks, unitsPerTick));
        // next counts the indexes passed. With indexes at 100, 5000 and 9000, flux at 50 is
        // dropped, flux at 100 opens the first revolution, flux at 5000 ends it and opens the
        // second, and flux at 9000 ends that and stops the run. Two indexes with no flux between
        // them give an empty revolution.
        while (next < indexCount && position >= indexAt[next]) {
            if (next > 0) track.endRevolution();
            ++next;
        }
        if (next == 0) return true;  // before the first index
        if (next >= indexCount) return false;
        return track.add(fluxUnits(ticks, unitsPerTick));
    }

    void outOfBand(unsigned char type, std::int64_t from, std::int64_t payload, int& error) {
        const bool held =
            payload > 0 && cursor.hold(from, static_cast<std::size_t>(payload), error);
        // An empty payload, or one that the file's end cuts off, is passed over; a failed read
        // sets error, which run() looks at next.
        if (!held) return;
        if (type == kIndex && payload >= static_cast<std::int64_t>(kIndexPayload)) {
            ++stream.indexes;
            const std::int64_t position = little32(cursor, from);
            // Positions must rise for keep() to pass the indexes in order, so a repeated or
            // earlier one is counted in stream.indexes but not stored. Up to 33 are stored, which
            // bound 32 revolutions.
            const bool later = indexCount == 0 || position > indexAt[indexCount - 1];
            if (later && indexCount <= kMaxRevolutions) indexAt[indexCount++] = position;
        } else if (type == kStreamEnd && payload >= static_cast<std::int64_t>(kStreamEndPayload)) {
            stream.streamEnd = true;
            stream.result = little32(cursor, from + 4);
        } else if (type == kDeviceText) {
            const std::int64_t sck = clockIn(cursor, from, from + payload, "sck=");
            // The lower bound also keeps fluxUnits() within 64 bits: at 1 MHz a tick is 16,000
            // units, and that x 65,536 x 2^30 is about 1.1 x 10^18.
            if (sck >= kSlowestClockMilliHz && sck <= kFastestClockMilliHz) {
                stream.sampleClockMilliHz = sck;
            }
            const std::int64_t ick = clockIn(cursor, from, from + payload, "ick=");
            if (ick > 0) stream.indexClockMilliHz = ick;
        }
        (void)kStreamInfo;  // progress only: nothing to take from it
    }

    FluxCursor cursor;
    std::int64_t size;
    KryoFluxStream& stream;
};

}  // namespace

bool isKryoFluxStreamStart(const unsigned char* bytes, std::size_t length) {
    if (length < kOutOfBandHeaderSize || bytes[0] != kOutOfBand) return false;
    const unsigned char type = bytes[1];
    return type == kStreamInfo || type == kIndex || type == kStreamEnd || type == kDeviceText;
}

std::uint64_t kryoFluxUnitsPerTickQ16(std::int64_t sampleClockMilliHz) {
    // Keeps the division below from a zero divisor. The default clock comes to about 665.9 units a
    // tick, or 41.6 ns.
    if (sampleClockMilliHz <= 0) sampleClockMilliHz = kDefaultSampleClockMilliHz;
    return static_cast<std::uint64_t>(kUnitsPerSecondQ16Milli / sampleClockMilliHz);
}

StreamRead readKryoFluxStream(const FluxFile& file, FluxTrack& track, KryoFluxStream& stream,
                              int& error) {
    track.clear();
    stream = KryoFluxStream();
    error = 0;
    if (file.size() > kMaxStreamBytes) {
        track.tooLong = true;
        return StreamRead::tooLong;
    }
    StreamPass pass(file, track, stream);
    if (!pass.run(nullptr, error)) return StreamRead::readFailed;
    // Goes by the indexes stored, not by stream.indexes, which counts repeated ones too.
    track.indexed = pass.indexCount >= 2;
    if (!pass.run(&track, error)) {
        track.clear();
        return StreamRead::readFailed;
    }
    if (track.tooLong) {
        // clear() resets tooLong as well, so the mark is set again after it.
        track.clear();
        track.tooLong = true;
        return StreamRead::tooLong;
    }
    // The last index after the last flux ends the revolution the stream ends in.
    if (track.count > track.start[track.revolutions]) track.endRevolution();
    // A stream without any flux ends here too, with no revolutions in the track.
    return StreamRead::read;
}

}  // namespace d88
