// SCP flux images (SuperCard Pro), read to sectors: the layout is in
// flux/scp_file.h. Recognised by "SCP" at 0. Each track of the table is
// read, its flux decoded revolution by revolution (flux_support.h) and its
// sectors presented as those of a D88 track; the header's 32-bit sum of the
// bytes from 0x10 on is held against the file's, for d88info to tell.
#include <cstdio>

#include "flux/scp_file.h"
#include "flux_support.h"
#include "format_support.h"

namespace d88 {

namespace {

constexpr std::uint8_t kNoEntry = 0xFF;

Layout recogniseScp(const FileStart& s, const StoredBytes& file, int& error) {
    Layout layout;
    if (!isScpSignature(s.bytes, s.length)) return layout;
    layout.recognised = true;
    const ScpHeader h = decodeScpHeader(s.bytes, s.length);
    FluxInfo& f = layout.info.flux;
    f.version = h.version;
    f.diskType = h.diskType;
    f.revolutions = h.revolutions;
    f.flags = h.flags;
    f.cellWidth = h.cellWidth;
    f.heads = h.heads;
    f.resolution = h.resolution;
    f.checksum = h.checksum;
    for (int t = 0; t < kMaxTracks; ++t) {
        const int entry = scpEntry(h, t / 2, t % 2);
        f.entry[t] = entry < 0 ? kNoEntry : static_cast<std::uint8_t>(entry);
        layout.tracks[t].entries = entry < 0 ? 0 : h.offsets[entry];
    }
    const FluxFile bytes = storedFluxFile(file);
    FluxTrack& room = fluxRoom().flux;
    f.checksumFound = scpChecksum(bytes, room.chunk, sizeof room.chunk, error);
    return layout;
}

void listScp(const Layout& layout, const StoredBytes& file, const TrackRequest& request,
             TrackSectors& list, int& error) {
    list.clear();
    const FluxInfo& f = layout.info.flux;
    const int entry = f.entry[request.track];
    if (entry == kNoEntry) return;
    ScpHeader h;
    h.revolutions = f.revolutions;
    h.flags = f.flags;
    h.cellWidth = f.cellWidth;
    h.heads = f.heads;
    h.resolution = f.resolution;
    h.offsets[entry] = layout.tracks[request.track].entries;
    const FluxFile bytes = storedFluxFile(file);
    FluxRoom& room = fluxRoom();
    const ScpTrack read = readScpTrack(h, bytes, entry, room.flux, error);
    if (read == ScpTrack::readFailed) return;
    if (read != ScpTrack::read) {
        list.quality.stored = true;
        list.quality.tooLong = read == ScpTrack::tooLong;
        return;
    }
    presentFluxTrack(room, request, list);
}

void describeScp(const ContainerInfo& info, char* text, std::size_t size) {
    char tracks[160];
    describeFluxTracks(info, tracks, sizeof tracks);
    const FluxInfo& f = info.flux;
    (void)std::snprintf(text, size, " (SuperCard Pro), version %u.%u%s, checksum %s",
                        static_cast<unsigned>(f.version >> 4),
                        static_cast<unsigned>(f.version & 0x0F), tracks,
                        f.checksum == f.checksumFound ? "good" : "bad");
}

}  // namespace

extern const Format kScpFormat = {
    "SCP",        "SCP",   Presentation::sectors, Kind::flux, "SuperCard Pro",
    recogniseScp, listScp, describeScp,           "comment",  0,
    false};

}  // namespace d88
