// The containers that PC-98 disk images come in, each read as the D88
// image that holds the same sectors.
//
// A file is recognised by its content, never by its name, against the one
// ordered table of formats (formats/table.cpp says the order and why). A
// D88 file is its own image. Another container holds one disk, which it
// presents as the bytes of a D88 image: a 688-byte header (the name, write
// protect, the media byte, the image's size and its track table), then
// each track's 16-byte sector records and their data, in track order.
// Those bytes are computed on demand (presented_d88.cpp) from the small
// tables of the container's layout and from the container's own bytes,
// read through the byte source's file; nothing else is held. A format
// named and not read presents nothing.
#ifndef D88_CONTAINER_H
#define D88_CONTAINER_H

#include <cstddef>
#include <cstdint>

#include "formats/format.h"
#include "image_file.h"

namespace d88 {

// The sectors of the track whose bytes were presented last, so that the
// reads that follow on it (a walk over long records refills the window at
// each) need not read the container's tables again; track -1 when none.
// One a byte source: it holds a track's decoded data.
struct TrackCache {
    int track = -1;
    TrackSectors list;
};

// Recognises the container of the open file of fileSize bytes by its
// content and lays its tracks out, using cache for the tracks' listings
// (it is left holding none). error becomes the errno of a read or a seek
// that failed, and the result then tells of no format; else it is 0.
Layout recognizeContainer(ImageFile& file, std::int64_t fileSize, TrackCache& cache, int& error);

// Whether the layout is of a D88 file, which is its own image.
inline bool isD88File(const Layout& layout) {
    return layout.info.format == nullptr || layout.info.format->presentation == Presentation::file;
}

// Copies up to size bytes of the presented image from position on into
// dest and yields how many. Fewer arrive only at the image's end, when the
// file ends early, or when a read fails: error is then its errno, else 0.
// A D88 file is its own image. cache belongs to this container and file,
// and starts with track -1.
std::size_t readPresented(const Layout& layout, ImageFile& file, std::int64_t position,
                          unsigned char* dest, std::size_t size, TrackCache& cache, int& error);

}  // namespace d88

#endif
