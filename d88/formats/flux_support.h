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

// The stored bytes of a container as a flux file.
class StoredFluxFile final : public FluxFile {
public:
    explicit StoredFluxFile(const StoredBytes& stored) : bytes(stored) {}
    std::size_t read(std::int64_t position, unsigned char* dest, std::size_t size,
                     int& error) override {
        return bytes.read(position, dest, size, error);
    }
    std::int64_t size() const override { return bytes.end(); }

private:
    const StoredBytes& bytes;
};

// A file of the image's set as a flux file, read through an ImageFile of
// its own.
class MemberFluxFile final : public FluxFile {
public:
    MemberFluxFile(ImageFile& member, std::int64_t memberSize) : file(member), length(memberSize) {}
    std::size_t read(std::int64_t position, unsigned char* dest, std::size_t size,
                     int& error) override {
        if (position < 0 || position >= length) return 0;
        return file.read(position, dest, size, error);
    }
    std::int64_t size() const override { return length; }

private:
    ImageFile& file;
    std::int64_t length;
};

// Decodes the room's flux and lists its sectors (at most request.limit)
// with their data in list.decoded, and the track's quality.
void presentFluxTrack(FluxRoom& room, const TrackRequest& request, TrackSectors& list);

// What d88info's format line says of a flux image after its name: the
// revolutions, the cell rate found and the speed measured, from the
// tracks' qualities.
void describeFluxTracks(const ContainerInfo& info, char* text, std::size_t size);

}  // namespace d88

#endif
