// A catalogue of small images, whole and damaged: the software's disks cut
// down to the tracks the cutter reads, and layouts whose fields lie. They
// seed the fuzzers' corpora, and the tests compare the reader and the cutter
// with their model over every one of them.
#ifndef TESTING_NAMED_IMAGES_H
#define TESTING_NAMED_IMAGES_H

#include <functional>
#include <string>
#include <vector>

#include "image_builder.h"

namespace imagebuilder {

struct NamedImage {
    std::string name;  // lowercase words joined by '-', fit for a file name
    Bytes bytes;
};

// Each image is at most 128 KiB, the fuzzers' largest input.
std::vector<NamedImage> namedImages();

// The same of the other containers: disk A of the software cut down to
// fit, in each container but the raw images (which are larger), whole and
// damaged. Also at most 128 KiB each.
std::vector<NamedImage> namedContainers();

// The same images, each made only when its factory is called: a test of
// one image need not build the others.
struct NamedImageFactory {
    std::string name;
    std::function<Bytes()> make;
};
std::vector<NamedImageFactory> namedImageFactories();
std::vector<NamedImageFactory> namedContainerFactories();

}  // namespace imagebuilder

#endif
