// Writes disk A of the software as a flux reader dumps it from a worn disk
// into a folder, for the page's tests: as an SCP file (disk-a.scp) and as
// a set of KryoFlux stream files (kryoflux/track00.0.raw to
// track76.1.raw). Track 0 is in FM, as on PC-98 2HD disks; the dump has
// timing jitter, a sector of the identification track and one of PROG
// that read well only on the second revolution, a track of PROG whose
// dump has no index, and a drive a little slow.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "flux_images.h"
#include "image_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_flux_images FOLDER\n");
        return 2;
    }
    try {
        using namespace imagebuilder;
        const std::filesystem::path folder = argv[1];
        Disk a = softwareDisk('A');
        for (Sector& s : a.tracks[0].sectors) s.density = 0x40;
        FluxOptions worn;
        worn.jitter = 0.15;
        worn.weak = {{1, 1}, {150, 5}};
        worn.trackWithoutIndex = 151;
        worn.rpm = 357;
        writeFile(folder / "disk-a.scp", buildScp(a, worn));
        std::filesystem::create_directories(folder / "kryoflux");
        writeKryoFlux(folder / "kryoflux", a, worn);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_flux_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
