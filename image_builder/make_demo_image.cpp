// Writes the demo image: a disk A and a disk B of the software, every
// sector's bytes telling which disk, track and sector they came from.
#include <cstdio>
#include <exception>

#include "image_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_image OUTPUT.d88\n");
        return 2;
    }
    try {
        using namespace imagebuilder;
        writeFile(argv[1], build({softwareDisk('A'), softwareDisk('B')}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
