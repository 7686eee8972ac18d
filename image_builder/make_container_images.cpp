// Writes one image of each container beside D88 that MAME's floptool
// knows into a folder, for a reader that nobody here wrote to name: disk A
// of the software in each container that can hold it, and a disk of 8
// sectors of 1,024 bytes a track as HDM and DIP; disk A's bit cells as
// HFE (versions 1 and 3) and HxC MFM. (floptool knows no raw image of 26
// sectors of 256 bytes, nor DCP 0x21 of 77 cylinders.) Also D88 files of
// disk A named as the NFD and FDD signatures, which are D88 files all the
// same, and disks A and B as IMD and TD0 (both compressions).
#include <cstdio>
#include <exception>
#include <string>

#include "cell_encoder.h"
#include "image_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_container_images FOLDER\n");
        return 2;
    }
    try {
        using namespace imagebuilder;
        const std::string folder = argv[1];
        const Disk a = softwareDisk('A');
        const Disk uniform = uniformSoftwareDisk('A');
        const Geometry hdb = {77, 26, 1, true};
        const Geometry h01 = {77, 26, 1, false};
        const Geometry of80 = {80, 26, 1, false};
        const Geometry hdm = {77, 8, 3, false};
        const Disk kilobyteSectors = geometryDisk(hdm, 0x20);
        writeFile(folder + "/disk-a-r0.nfd", buildNfdR0(a));
        writeFile(folder + "/disk-a-r1.nfd", buildNfdR1(a));
        writeFile(folder + "/disk-a.fdd", buildFdd(a));
        writeFile(folder + "/disk-a.fdi", buildFdi(uniform, h01));
        writeFile(folder + "/disk-a-0x11.dcp", buildDcp(a, 0x11, hdb));
        writeFile(folder + "/disk-a-0x21-80.dcp",
                  buildDcp(uniformSoftwareDisk('A', 80), 0x21, of80));
        writeFile(folder + "/disk-a.dim", buildDim(uniform, 17, h01));
        writeFile(folder + "/kilobyte-sectors.hdm", buildRaw(kilobyteSectors, hdm));
        writeFile(folder + "/kilobyte-sectors.dip", buildDip(kilobyteSectors));
        writeFile(folder + "/disk-a.hfe", buildHfe(a));
        writeFile(folder + "/disk-a-v3.hfe", buildHfe(a, {3, true}));
        writeFile(folder + "/disk-a.mfm", buildHxcMfm(a));
        // Disks A and B, their track 0 in single density, as IMD and TD0.
        for (const char letter : {'A', 'B'}) {
            Disk d = softwareDisk(letter);
            for (Sector& s : d.tracks[0].sectors) s.density = 0x40;
            const std::string name = folder + "/disk-" + static_cast<char>(letter - 'A' + 'a');
            writeFile(name + ".imd", buildImd(d));
            writeFile(name + ".td0", buildTd0(d, {false, "disk", 2, 21}));
            writeFile(name + "-compressed.td0", buildTd0(d, {true, "disk", 2, 21}));
        }
        for (const char* signature : {"T98FDDIMAGE.R0", "T98FDDIMAGE.R1", "VFD1.0"}) {
            Disk named = a;
            named.name = signature;
            writeFile(folder + "/named-" + signature + ".d88", build({named}));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_container_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
