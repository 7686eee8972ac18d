// KryoFlux stream sets, read to sectors: the stream's layout is in
// flux/kryoflux_stream.h. A set is one file for each side of each track,
// trackCC.H.raw; the image opened is any one of them, recognised by its
// first block, the device's text (an out-of-band block 0x0D of type 0x04,
// a 16-bit length, then text of name=value pairs). The others are found
// beside it by their names through the image file, which keeps the path it was opened by; a track
// whose file is not there has no sectors.
#include <cerrno>
#include <cstdio>

#include "flux/kryoflux_stream.h"
#include "flux_support.h"
#include "format_support.h"

namespace d88 {

namespace {

// The device's text starts with a field's name and holds its '='.
Layout recogniseKryoFlux(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    Layout layout;
    if (s.u8(0) != 0x0D || s.u8(1) != 0x04 || s.length < 8) return layout;
    const std::size_t length = s.u16(2);
    const std::size_t end = 4 + (length < 64 ? length : 64);
    for (std::size_t at = 4; at < end && at < s.length; ++at) {
        const std::uint32_t c = s.u8(at);
        if (c == '=') {
            layout.recognised = at > 4;
            break;
        }
        if (!((c >= 'a' && c <= 'z') || c == '_')) break;
    }
    return layout;
}

void listKryoFlux(const Layout& /*layout*/, const StoredBytes& file, const TrackRequest& request,
                  TrackSectors& list, int& error) {
    list.clear();
    std::FILE* opened = file.openSetMember(request.track / 2, request.track % 2);
    if (opened == nullptr) return;
    (void)std::setvbuf(opened, nullptr, _IONBF, 0);  // read in chunks of the room's size
    ImageFile member(opened);
    const std::int64_t size = member.size();
    FluxRoom& room = fluxRoom();
    StreamRead read = StreamRead::readFailed;
    if (size >= 0) {
        const StoredBytes memberBytes(member, size);
        const FluxFile bytes = storedFluxFile(memberBytes);
        KryoFluxStream stream;
        read = readKryoFluxStream(bytes, room.flux, stream, error);
    }
    (void)std::fclose(opened);  // read only: nothing to flush
    if (read == StreamRead::readFailed) {
        if (error == 0) error = EIO;
        return;
    }
    list.quality.stored = true;
    if (read == StreamRead::tooLong) {
        list.quality.tooLong = true;
        return;
    }
    presentFluxTrack(room, request, list);
}

void describeKryoFlux(const ContainerInfo& info, char* text, std::size_t size) {
    char tracks[160];
    describeFluxTracks(info, tracks, sizeof tracks);
    (void)std::snprintf(text, size, " (KryoFlux stream set)%s", tracks);
}

}  // namespace

extern const Format kKryoFluxFormat = {"KryoFlux",
                                       "KryoFlux",
                                       Presentation::sectors,
                                       Kind::flux,
                                       "KryoFlux stream",
                                       recogniseKryoFlux,
                                       listKryoFlux,
                                       describeKryoFlux,
                                       "comment",
                                       0,
                                       false};

}  // namespace d88
