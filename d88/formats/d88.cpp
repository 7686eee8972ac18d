// D88, the image that every other container is presented as.
//
// A D88 file is one or more disks, each a 688-byte header (or 672 bytes,
// see trackEntryCount) and its tracks; d88_format.h has the layout. It is
// its own image: nothing is presented, the file is read as it is.
//
// Two rows of the recognition table are D88. The first is evidence, and
// outranks every signature and every size: the first header agrees with
// the file, its track table pointing in order into the disk and its first
// track starting right after the header, also where the file ends before
// the disk does (a D88 cut short). The last takes any file that no other
// row took, as the reader always has: a file that is no D88 image is then
// told by what its header lacks.
#include "format_support.h"

namespace d88 {

namespace {

// The first header's table: every entry that is not 0 lies inside the
// disk, at or after the one before it, and the first of them is the
// header's own size, where the first track follows it; at least one track
// is there, and the file goes on past the header.
bool agreesWithFile(const FileStart& start) {
    if (start.length < static_cast<std::size_t>(kHeaderSize)) return false;
    std::uint32_t offsets[kMaxTracks];
    for (int t = 0; t < kMaxTracks; ++t) {
        offsets[t] = start.u32(kTrackTableOffset + 4 * static_cast<std::size_t>(t));
    }
    const std::int32_t entries = trackEntryCount(offsets);
    const std::uint32_t header = static_cast<std::uint32_t>(headerSizeFor(entries));
    const std::uint32_t size = start.u32(kDiskSizeOffset);
    if (size <= header || start.fileSize <= static_cast<std::int64_t>(header)) return false;
    std::uint32_t last = 0;
    for (int t = 0; t < entries; ++t) {
        const std::uint32_t offset = offsets[t];
        if (offset == 0) continue;
        if (last == 0 ? offset != header : offset < last) return false;
        if (offset >= size) return false;
        last = offset;
    }
    return last != 0;
}

Layout recogniseAgreeing(const FileStart& start, const StoredBytes& /*file*/, int& /*error*/) {
    Layout layout;
    layout.recognised = agreesWithFile(start);
    return layout;
}

Layout recogniseAny(const FileStart& /*start*/, const StoredBytes& /*file*/, int& /*error*/) {
    Layout layout;
    layout.recognised = true;
    return layout;
}

}  // namespace

extern const Format kD88Format = {
    "D88",
    "D88",
    Presentation::file,
    Kind::diskImage,
    nullptr,
    recogniseAny,
    nullptr,
    nullptr,
    "comment",
    0,
    false,
};

// The same format, recognised by the evidence of its first header.
extern const Format kD88AgreeingFormat = {
    "D88",
    "D88",
    Presentation::file,
    Kind::diskImage,
    nullptr,
    recogniseAgreeing,
    nullptr,
    nullptr,
    "comment",
    0,
    false,
};

}  // namespace d88
