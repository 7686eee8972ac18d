#include "disk_view.h"

#include <cstring>

namespace d88 {

namespace {

// Sizes of raw sector dumps: cylinders x sides x sectors x bytes.
constexpr std::int64_t kHdmSize = 77LL * 2 * 8 * 1024;
constexpr std::int64_t kRaw1440Size = 80LL * 2 * 18 * 512;
constexpr std::int64_t kRaw1200Size = 80LL * 2 * 15 * 512;
constexpr std::int64_t kRaw720Size = 80LL * 2 * 9 * 512;
constexpr std::int64_t kRaw640Size = 80LL * 2 * 8 * 512;

// An FDI image starts with a header of this size; at offset 8 it says how
// long its header is, at 12 how many bytes of sectors follow it.
constexpr std::uint32_t kFdiHeaderSize = 4096;
constexpr int kFdiHeaderSizeOffset = 8;
constexpr int kFdiDataSizeOffset = 12;

// An NFD image starts with this text and then the revision, '0' or '1'.
constexpr char kNfdSignature[] = "T98FDDIMAGE.R";
constexpr int kNfdSignatureLength = sizeof kNfdSignature - 1;

bool isNfd(const ImageHead& head) {
    if (head.length < kNfdSignatureLength + 1) return false;
    const char revision = static_cast<char>(head.bytes[kNfdSignatureLength]);
    return std::memcmp(head.bytes, kNfdSignature, kNfdSignatureLength) == 0 &&
           (revision == '0' || revision == '1');
}

bool isFdi(const ImageHead& head) {
    if (head.length < kFdiDataSizeOffset + 4) return false;
    return le32(head.bytes + kFdiHeaderSizeOffset) == kFdiHeaderSize &&
           head.fileSize ==
               kFdiHeaderSize + static_cast<std::int64_t>(le32(head.bytes + kFdiDataSizeOffset));
}

// Whether a track at this offset would start inside the disk, behind a
// header of this many entries.
bool insideDisk(std::uint32_t offset, std::int32_t entries, std::uint32_t size) {
    return offset >= static_cast<std::uint32_t>(headerSizeFor(entries)) && offset < size;
}

}  // namespace

void decodeDiskHeader(const unsigned char* header, std::int32_t offset, DiskView& view) {
    view.offset = offset;
    view.sizeField = le32(header + kDiskSizeOffset);
    view.writeProtect = header[kWriteProtectOffset];
    view.media = header[kMediaTypeOffset];
    for (std::size_t t = 0; t < kMaxTracks; ++t) {
        view.trackOffsets[t] = le32(header + kTrackTableOffset + 4 * t);
    }
    view.trackEntries = trackEntryCount(view.trackOffsets);
}

HeaderFault firstHeaderFault(const DiskView& view, std::int64_t fileSize) {
    if (view.sizeField == 0) return HeaderFault::kSizeZero;
    if (view.sizeField < kHeaderSize) return HeaderFault::kSizeBelowHeader;
    bool anyTrack = false;
    bool insideTheDisk = false;
    for (int t = 0; t < view.trackEntries; ++t) {
        const std::uint32_t offset = view.trackOffsets[t];
        if (offset == 0) continue;
        anyTrack = true;
        if (!insideDisk(offset, view.trackEntries, view.sizeField)) continue;
        if (offset < fileSize) return HeaderFault::kNone;
        insideTheDisk = true;
    }
    if (insideTheDisk) return HeaderFault::kNoTrackInFile;
    return anyTrack ? HeaderFault::kNoTrackInside : HeaderFault::kNone;
}

OtherFormat recogniseOtherFormat(const ImageHead& head) {
    if (isNfd(head)) return OtherFormat::kNfd;
    if (isFdi(head)) return OtherFormat::kFdi;
    switch (head.fileSize) {
        case kHdmSize:
            return OtherFormat::kHdm;
        case kRaw1440Size:
            return OtherFormat::kRaw1440;
        case kRaw1200Size:
            return OtherFormat::kRaw1200;
        case kRaw720Size:
            return OtherFormat::kRaw720;
        case kRaw640Size:
            return OtherFormat::kRaw640;
        default:
            return OtherFormat::kNone;
    }
}

}  // namespace d88
