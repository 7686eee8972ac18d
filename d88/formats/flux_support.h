// What the flux formats (SCP, KryoFlux) share: the one room a track is
// decoded in, a file's bytes as the flux parsers read them, and the
// decoded sectors as a presented track.
//
// The room holds one track's flux (kMaxTrackFlux times, all its
// revolutions), the cells of one revolution and the sectors of one: some
// 4.6 MiB, static, used by one listing at a time. A listing reads the
// track's flux, decodes it and copies its sectors into the track's list;
// nothing stays in the room between listings.
#ifndef D88_FORMATS_FLUX_SUPPORT_H
#define D88_FORMATS_FLUX_SUPPORT_H

#include <cstddef>
#include <cstdint>

#include "flux/flux_decode.h"
#include "flux/flux_file.h"
#include "flux/flux_track.h"
#include "format.h"

namespace d88 {

struct FluxRoom {
    FluxTrack flux;
    FluxScratch scratch;
    FluxSectors sectors;
};

FluxRoom& fluxRoom();

// Stored bytes as a flux file: a container's own, or those of another file
// of its set read through an ImageFile of its own. They must outlive it.
FluxFile storedFluxFile(const StoredBytes& stored);

// Decodes the room's flux and lists its sectors (at most request.limit)
// with their data in list.decoded, and the track's quality.
void presentFluxTrack(FluxRoom& room, const TrackRequest& request, TrackSectors& list);

// What d88info's format line says of a flux image after its name: the
// revolutions, the cell rate found and the speed measured, from the
// tracks' qualities.
void describeFluxTracks(const ContainerInfo& info, char* text, std::size_t size);

}  // namespace d88

#endif
