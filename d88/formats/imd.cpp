// IMD, the images of ImageDisk (versions 1.18, 1.17 and older).
//
// Recognised by its header line, "IMD " and a version of digits and dots
// ended by a colon. The text up to the byte 0x1A is that line and the
// comment; then each track's header, maps and sector records follow (see
// imd_layout.h). The whole file is read once when it is recognised, and
// every sector decoded into the reader's one store (decoded_disk.h):
// compressed records are filled there, and a record of type 0, whose data
// could not be read, gives no record. The presented tracks are read from
// the store. A file that decodes to more than 4 MiB is not read, and
// d88info says why.
#include <cstdio>

#include "decoded_disk.h"
#include "format_support.h"
#include "imd_layout.h"

namespace d88 {

namespace {

DamageKind damageOf(ImdDamage kind) {
    switch (kind) {
        case ImdDamage::dataCut:
            return DamageKind::dataCutShort;
        case ImdDamage::unknownField:
        case ImdDamage::textUnended:
            return DamageKind::unknownField;
        default:
            return DamageKind::headerCutShort;
    }
}

void tell(const ImdFacts& facts, Layout& layout) {
    ContainerInfo& info = layout.info;
    (void)std::snprintf(info.version, sizeof info.version, "%s", facts.version);
    (void)std::snprintf(info.created, sizeof info.created, "%s", facts.date);
    std::memcpy(info.comment, facts.comment, sizeof info.comment);
    info.commentLength = facts.commentLength;
    info.modes = facts.modes;
    info.refusal = facts.refusal;
    info.counts[static_cast<int>(StoredCount::compressedSectors)] = facts.compressedSectors;
    info.counts[static_cast<int>(StoredCount::unavailableSectors)] = facts.unavailableSectors;
    info.counts[static_cast<int>(StoredCount::deletedSectors)] = facts.deletedSectors;
    info.counts[static_cast<int>(StoredCount::dataErrorSectors)] = facts.errorSectors;
    info.counts[static_cast<int>(StoredCount::droppedTracks)] = facts.droppedTracks;
    if (facts.damageKind != ImdDamage::none) {
        info.noteDamage(damageOf(facts.damageKind), facts.damageTrack, 0);
    }
}

Layout recognise(const FileStart& start, const StoredBytes& file, int& error) {
    Layout layout;
    if (!looksLikeImd(start.bytes, start.length)) return layout;
    layout.recognised = true;
    FileDecoding decoding(file, 0);
    ImdFacts facts;
    scanImd(pullStored, &decoding.pull, decoding.store, decoding.disk, facts);
    if (!decoding.finish(facts.refusal, layout, error)) return Layout();
    tell(facts, layout);
    return layout;
}

const char* const kRates[] = {"500", "300", "250"};

// ", ImageDisk 1.18, 24/12/2026 12:00:00: MFM at 500 kbps"
void describe(const ContainerInfo& info, char* text, std::size_t size) {
    int n = std::snprintf(text, size, " (ImageDisk %s, %s):", info.version, info.created);
    bool any = false;
    for (int m = 0; m < 6 && n > 0 && static_cast<std::size_t>(n) < size; ++m) {
        if ((info.modes >> m & 1u) == 0) continue;
        n += std::snprintf(text + n, size - static_cast<std::size_t>(n), "%s %s at %s kbps",
                           any ? "," : "", m < 3 ? "FM" : "MFM", kRates[m % 3]);
        any = true;
    }
    if (!any && n > 0 && static_cast<std::size_t>(n) < size) {
        (void)std::snprintf(text + n, size - static_cast<std::size_t>(n), " no tracks");
    }
}

constexpr std::uint32_t kToldCounts =
    countBit(StoredCount::compressedSectors) | countBit(StoredCount::unavailableSectors) |
    countBit(StoredCount::deletedSectors) | countBit(StoredCount::dataErrorSectors) |
    countBit(StoredCount::droppedTracks);

}  // namespace

extern const Format kImdFormat =
    decodedDiskFormat("IMD", "ImageDisk", recognise, describe, kToldCounts);

}  // namespace d88
