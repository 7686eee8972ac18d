// Writes the seed corpus for the fuzz targets: every image of the named
// catalogue, the software's disks whole and damaged and images whose fields
// lie, in D88 and in the other containers.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "named_images.h"

namespace {

// The fuzzers take inputs of at most this many bytes and cut longer seeds.
constexpr std::size_t kMaxInput = 131072;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    try {
        const std::string dir = argv[1];
        int number = 0;
        std::vector<imagebuilder::NamedImage> images = imagebuilder::namedImages();
        for (imagebuilder::NamedImage& image : imagebuilder::namedContainers()) {
            images.push_back(std::move(image));
        }
        for (const imagebuilder::NamedImage& image : images) {
            if (image.bytes.size() > kMaxInput) {
                std::fprintf(stderr, "make_seeds: %s is longer than a fuzz input may be\n",
                             image.name.c_str());
                return 1;
            }
            char name[160];
            std::snprintf(name, sizeof name, "%s/seed-%02d-%s", dir.c_str(), number++,
                          image.name.c_str());
            imagebuilder::writeFile(name, image.bytes);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
