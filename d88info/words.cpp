/*
 * Turns the facts gathered on one image into the phrases and short keys its report is made of.
 * Numbers pass through formatted and raw bytes through shownBytes, and an empty string means that
 * there is nothing to say. Some texts rely on a test made first, since they use facts without
 * checking them: isNotRead goes before notReadText, isCutOff before cutOffText and hasOddFirstDisk
 * before oddFirstDiskText. filesOf adds up the cuts of the disks A, and summaryText puts that sum
 * into one sentence. No function keeps state between calls.
 */
#include "words.h"

#include <cstdio>
#include <cstring>

#include "flux/flux_track.h"
#include "paths.h"
#include "shift_jis.h"

namespace d88info {

namespace {

// printf into a string, for the few numbers the words carry.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
    // Holds 255 characters and the terminator; snprintf cuts off what goes beyond. The values go
    // through C varargs, so each must have exactly the type its conversion names, which is why
    // callers cast to int or long long and never pass a std::string.
    char text[256];
    const int length = std::snprintf(text, sizeof text, format, values...);
    // A negative length is snprintf's sign of failure and gives an empty string.
    return length > 0 ? std::string(text) : std::string();
}

// "A", "A and B", "A, B and C".
std::string joined(const std::string* words, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += i + 1 == count ? " and " : ", ";
        text += words[i];
    }
    return text;
}

// Gives the reason as a clause that notDiskImageText passes on unchanged; kNone gives an empty
// string. The 688 bytes are written out here, in notDiskImageText and in oddFirstDiskText, so the
// three must change together.
const char* headerFaultText(d88::HeaderFault fault) {
    switch (fault) {
        case d88::HeaderFault::kSizeZero:
            return "its first disk's size field is 0";
        case d88::HeaderFault::kSizeBelowHeader:
            return "its first disk's size field is less than one disk header (688 bytes)";
        case d88::HeaderFault::kNoTrackInside:
            return "none of its first disk's track offsets lies inside the disk";
        case d88::HeaderFault::kNoTrackInFile:
            return "none of its first disk's track offsets lies inside the file";
        case d88::HeaderFault::kNone:
            break;
    }
    return "";
}

// Words one shape, with a singular for a count of 1. A negative size code stands for sectors of
// differing sizes.
std::string shapeText(const Shape& shape) {
    std::string text =
        formatted("%d track%s of %d sector%s", shape.tracks, shape.tracks == 1 ? "" : "s",
                  shape.sectors, shape.sectors == 1 ? "" : "s");
    if (shape.sizeCode < 0) return text + ", mixed size codes";
    // The byte count is 128 shifted left by the code, so code 2 gives 128 << 2 = 512 bytes. Codes
    // above kMaxSizeCode get no byte count, which also keeps the shift small.
    if (shape.sizeCode <= d88::kMaxSizeCode) {
        return text + formatted(", N %d (%lld bytes)", shape.sizeCode, 128LL << shape.sizeCode);
    }
    return text + formatted(", N %d", shape.sizeCode);
}

// Whether a path's escapes leave the UTF-8 text as it is.
bool isShownAsItIs(const std::string& text) {
    // Allows four characters for each byte of text, then "..." and the terminator: a text of 3
    // bytes gets 12 + 4 = 16.
    std::string shown(4 * text.size() + sizeof "...", '\0');
    cutter::escapeText(text.data(), text.size(), cutter::TextKind::kPath, &shown[0], shown.size());
    return std::strcmp(shown.c_str(), text.c_str()) == 0;
}

}  // namespace

// Escapes bytes taken from an image, so that they can stand inside a line of the report. They are
// treated as a disk name, not as a path as in isShownAsItIs.
std::string shownBytes(const void* bytes, std::size_t length) {
    std::string shown(4 * length + sizeof "...", '\0');
    cutter::escapeText(static_cast<const char*>(bytes), length, cutter::TextKind::kDiskName,
                       &shown[0], shown.size());
    // The buffer was made for the longest result and filled with zeros; this drops the unused
    // rest, which would otherwise count as part of the string.
    shown.resize(std::strlen(shown.c_str()));
    return shown;
}

// Keeps only the low byte of letter. A negative letter means that the disk has none and must be
// ruled out by the caller, as summaryText does: -1 would turn into the byte 0xFF.
std::string shownLetter(int letter) {
    const auto byte = static_cast<unsigned char>(letter);
    return shownBytes(&byte, 1);
}

// Writes two digits a byte, high half first and without separators: the bytes 0x0A 0xF3 give
// "0AF3".
std::string hexBytes(const void* bytes, std::size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        // Read as unsigned, since a negative char would shift to a negative index into kHex.
        const unsigned char byte = static_cast<const unsigned char*>(bytes)[i];
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return hex;
}

// Names a sector in the same way for idSectorText and cutText.
std::string addressText(const d88::SectorAddress& a) {
    return formatted("track %d C %d H %d R %d N %d", a.track, a.c, a.h, a.r, a.n);
}

// Says why a file was not taken for a D88 image. Two verdicts give an empty string: kD88, where
// there is nothing to explain, and kNotRead.
std::string notDiskImageText(const ImageJudgement& judgement) {
    switch (judgement.verdict) {
        case ImageVerdict::kD88:
            break;
        case ImageVerdict::kEmpty:
            return "the file is empty";
        case ImageVerdict::kShorterThanHeader:
            return "it is shorter than one disk header (688 bytes)";
        case ImageVerdict::kHeaderFault:
            return headerFaultText(judgement.fault);
        case ImageVerdict::kNotRead:
            break;  // told by notReadText
    }
    return "";
}

// The short key for what else the file looks like, recognised from its head alone. A file that
// matches no other format gets "other", so the key is never empty.
const char* hintFormat(const d88::ImageHead& head) {
    switch (d88::recogniseOtherFormat(head)) {
        case d88::OtherFormat::kNfd:
            return "nfd";
        case d88::OtherFormat::kFdi:
            return "fdi";
        case d88::OtherFormat::kHdm:
            return "hdm";
        case d88::OtherFormat::kRaw1440:
            return "raw1440";
        case d88::OtherFormat::kRaw1200:
            return "raw1200";
        case d88::OtherFormat::kRaw720:
            return "raw720";
        case d88::OtherFormat::kRaw640:
            return "raw640";
        case d88::OtherFormat::kNone:
            break;
    }
    return "other";
}

// A file of no kind the reader knows: it names the kinds it does know.
constexpr const char* kKindsRead =
    "the cutter reads D88, NFD r0 and r1, FDD, FDI, DCP/DCU, DIM, IMD, TD0, HFE and HxC MFM "
    "images, and raw images by their size";

// Words the same recognition that hintFormat gives a key for, in three groups: a known header that
// contradicts itself or the file, a raw image's size on a file that begins as D88, and no match.
// The first text takes up 219 of the 255 characters formatted can hold, so kKindsRead has little
// room to grow.
std::string hintText(const d88::ImageHead& head) {
    switch (d88::recogniseOtherFormat(head)) {
        case d88::OtherFormat::kNfd:
        case d88::OtherFormat::kFdi:
            // hintFormat returns a plain pointer; the std::string makes this compare the
            // characters and not the addresses.
            return formatted(
                "it starts like an %s image, but its header does not agree with "
                "itself or with the file's size; %s",
                hintFormat(head) == std::string("nfd") ? "NFD" : "FDI", kKindsRead);
        case d88::OtherFormat::kHdm:
        case d88::OtherFormat::kRaw1440:
        case d88::OtherFormat::kRaw1200:
        case d88::OtherFormat::kRaw720:
        case d88::OtherFormat::kRaw640:
            return formatted(
                "its size, %lld bytes, is that of a raw image, but its first bytes "
                "make a D88 header, so it is read as D88",
                static_cast<long long>(head.fileSize));
        case d88::OtherFormat::kNone:
            break;
    }
    return formatted("it is none of the other kinds either: %s", kKindsRead);
}

// Needs info.format to be set, as do containerKey, commentLabel and notReadText, none of which
// tests it. A format with a describe function words its own details after the name, and its aside
// is then left out; otherwise the aside follows in brackets, if there is one.
std::string formatText(const d88::ContainerInfo& info) {
    const d88::Format& format = *info.format;
    std::string text = format.name;
    if (format.describe != nullptr) {
        char words[512];
        format.describe(info, words, sizeof words);
        return text + words;
    }
    if (format.aside != nullptr) text += formatted(" (%s)", format.aside);
    return text;
}

const char* containerKey(const d88::ContainerInfo& info) {
    return info.format->key;
}

const char* commentLabel(const d88::ContainerInfo& info) {
    return info.format->commentLabel;
}

// True where the report is on the file itself: no container format was found, or its format is
// presented as the file it is. The null test has to come first.
bool isOwnImage(const d88::ContainerInfo& info) {
    return info.format == nullptr || info.format->presentation == d88::Presentation::file;
}

// True for a format that is never presented and also for a single image refused although its
// format is otherwise read; refusal then holds the reason.
bool isNotRead(const d88::ContainerInfo& info) {
    return info.format != nullptr &&
           (info.format->presentation == d88::Presentation::none || info.refusal != nullptr);
}

// Call it only when isNotRead holds. The order decides the words: an archive gets the advice to
// unpack it even if a refusal is set, then comes the refusal of this one image, and last the
// format that isn't read at all.
std::string notReadText(const d88::ContainerInfo& info) {
    const d88::Format& format = *info.format;
    if (format.kind == d88::Kind::archive) {
        return formatted(
            "the cutter does not read %s archives: take the image out of the "
            "archive first",
            format.name);
    }
    if (info.refusal != nullptr) {
        return formatted("the cutter does not read this %s image: %s", format.name, info.refusal);
    }
    return formatted("the cutter does not read %s images", format.name);
}

// Both conditions count: a flux format that is presented in some other way than as sectors gives
// false.
bool isFluxDump(const d88::ContainerInfo& info) {
    return info.format != nullptr && info.format->kind == d88::Kind::flux &&
           info.format->presentation == d88::Presentation::sectors;
}

// Adds up the sectors over the tracks the dump stores; entries that aren't stored are skipped. A
// stored track that was refused as too long still counts as a track.
std::string fluxSummaryText(const d88::ContainerInfo& info) {
    int tracks = 0;
    int first = 0;
    int later = 0;
    int never = 0;
    for (const d88::TrackQuality& q : info.quality) {
        if (!q.stored) continue;
        ++tracks;
        first += q.goodFirst;
        later += q.goodLater;
        never += q.neverGood;
    }
    return formatted("%d track%s: %d sectors good on the first try, %d after retries, %d never",
                     tracks, tracks == 1 ? "" : "s", first, later, never);
}

// Gives the bit rate rounded to the nearest kbit/s. A cell of 2000 ns is 32000 units: 16000000000
// / 2 / 32000 = 250000 bit/s, and (250000 + 500) / 1000 = 250. The result is 0 without a cell
// length, and also for a rate below 500 bit/s.
int trackKbps(const d88::TrackQuality& q) {
    if (q.cellUnits == 0) return 0;
    // A cell is half a bit, of cellUnits sixteenths of a ns.
    return static_cast<int>((16000000000ULL / 2 / q.cellUnits + 500) / 1000);
}

// A revolution is measured in sixteenths of a ns too, so 16e9 units make a second. One of 200 ms
// is 3.2e9 units, and 60 * 16e9 / 3.2e9 = 300 rpm. Zero units give 0 and no division.
double trackRpm(const d88::TrackQuality& q) {
    if (q.revolutionUnits == 0) return 0;
    return 60.0 * 16e9 / static_cast<double>(q.revolutionUnits);
}

// Builds the line from the rate, the rotation and the sector counts. A track refused as too long
// gets only the refusal.
std::string trackQualityText(const d88::TrackQuality& q) {
    if (q.tooLong) {
        return formatted("refused: more than %d flux transitions, the most a track is read with",
                         static_cast<int>(d88::kMaxTrackFlux));
    }
    std::string text;
    // Tests the rounded rate and not cellUnits, so that a line never shows a rate of 0 kbit/s.
    if (trackKbps(q) == 0) {
        text = "no cell rate found";
    } else {
        text = formatted("%s %d kbit/s", q.mfm ? "MFM" : "FM", trackKbps(q));
    }
    // Speed and number of revolutions are told only where the track has index marks to measure
    // them by.
    if (q.indexed) {
        text += formatted(", %.1f rpm, %d revolution%s", trackRpm(q), q.revolutions,
                          q.revolutions == 1 ? "" : "s");
    } else {
        text += ", no index: read as one long revolution";
    }
    return text + formatted(": %d good on the first try, %d after retries, %d never", q.goodFirst,
                            q.goodLater, q.neverGood);
}

// Gives each count a fixed key, spelt like its enumerator; storedCountText has the words for the
// same count. A new StoredCount needs a case in both, or it comes out as an empty string. As
// neither switch has a default, a compiler that warns of unhandled enumerators points to them.
const char* storedCountName(d88::StoredCount count) {
    switch (count) {
        case d88::StoredCount::fillSectors:
            return "fillSectors";
        case d88::StoredCount::retryCopies:
            return "retryCopies";
        case d88::StoredCount::diagnosticEntries:
            return "diagnosticEntries";
        case d88::StoredCount::compressedSectors:
            return "compressedSectors";
        case d88::StoredCount::unavailableSectors:
            return "unavailableSectors";
        case d88::StoredCount::deletedSectors:
            return "deletedSectors";
        case d88::StoredCount::dataErrorSectors:
            return "dataErrorSectors";
        case d88::StoredCount::noDataSectors:
            return "noDataSectors";
        case d88::StoredCount::unallocatedSectors:
            return "unallocatedSectors";
        case d88::StoredCount::duplicateSectors:
            return "duplicateSectors";
        case d88::StoredCount::badTrackChecks:
            return "badTrackChecks";
        case d88::StoredCount::badDataChecks:
            return "badDataChecks";
        case d88::StoredCount::badBlocks:
            return "badBlocks";
        case d88::StoredCount::droppedTracks:
            return "droppedTracks";
        case d88::StoredCount::fmTracks:
            return "fmTracks";
        case d88::StoredCount::mfmTracks:
            return "mfmTracks";
        case d88::StoredCount::otherEncodingTracks:
            return "otherEncodingTracks";
        case d88::StoredCount::unmarkedTracks:
            return "unmarkedTracks";
        case d88::StoredCount::idCrcErrors:
            return "idCrcErrors";
        case d88::StoredCount::dataCrcErrors:
            return "dataCrcErrors";
        case d88::StoredCount::idsWithoutData:
            return "idsWithoutData";
        case d88::StoredCount::kinds:
            break;
    }
    return "";
}

// Puts the number after the label, or before a note in brackets, so that no text needs a singular.
// A value of 0 is worded like any other; leaving it out is up to the caller.
std::string storedCountText(d88::StoredCount count, int value) {
    switch (count) {
        case d88::StoredCount::fillSectors:
            return formatted("fill sectors: %d (each stored as one byte that fills it)", value);
        case d88::StoredCount::retryCopies:
            return formatted("retry copies: %d", value);
        case d88::StoredCount::diagnosticEntries:
            return formatted("diagnostic entries: %d", value);
        case d88::StoredCount::compressedSectors:
            return formatted("compressed sectors: %d (each stored as one byte that fills it)",
                             value);
        case d88::StoredCount::unavailableSectors:
            return formatted("unavailable sectors: %d (their data could not be read: no record)",
                             value);
        case d88::StoredCount::deletedSectors:
            return formatted("deleted sectors: %d", value);
        case d88::StoredCount::dataErrorSectors:
            return formatted("sectors with a data CRC error: %d", value);
        case d88::StoredCount::noDataSectors:
            return formatted("sectors without data: %d", value);
        case d88::StoredCount::unallocatedSectors:
            return formatted("sectors left out as unallocated: %d (presented as 0xE5 bytes)",
                             value);
        case d88::StoredCount::duplicateSectors:
            return formatted("duplicate sectors: %d", value);
        case d88::StoredCount::badTrackChecks:
            return formatted("track headers that fail their check: %d", value);
        case d88::StoredCount::badDataChecks:
            return formatted("sectors that fail their data check: %d", value);
        case d88::StoredCount::badBlocks:
            return formatted("data blocks that decode to another length: %d", value);
        // The 163 is part of the text and does not follow a constant: it has to be changed by hand
        // if the last track kept ever changes.
        case d88::StoredCount::droppedTracks:
            return formatted("tracks dropped: %d (beyond track 163, or a cylinder and head again)",
                             value);
        case d88::StoredCount::fmTracks:
            return formatted("tracks in IBM FM: %d", value);
        case d88::StoredCount::mfmTracks:
            return formatted("tracks in IBM MFM: %d", value);
        case d88::StoredCount::otherEncodingTracks:
            return formatted(
                "tracks in an encoding other than IBM FM or MFM: %d (no sectors are read from "
                "them)",
                value);
        case d88::StoredCount::unmarkedTracks:
            return formatted("tracks with no sector found (no IBM address marks): %d", value);
        case d88::StoredCount::idCrcErrors:
            return formatted("ID fields with a bad CRC: %d (no record, as a controller finds none)",
                             value);
        case d88::StoredCount::dataCrcErrors:
            return formatted("sectors with a bad data CRC: %d (kept, with the CRC-error status)",
                             value);
        case d88::StoredCount::idsWithoutData:
            return formatted("IDs with no data field after them: %d (no record)", value);
        case d88::StoredCount::kinds:
            break;
    }
    return "";
}

// The fixed key of a damage, the counterpart of damageText's words. A value outside the
// enumeration gives an empty string.
const char* damageName(d88::DamageKind kind) {
    switch (kind) {
        case d88::DamageKind::tooManySectors:
            return "tooManySectors";
        case d88::DamageKind::tableCutShort:
            return "tableCutShort";
        case d88::DamageKind::dataCutShort:
            return "dataCutShort";
        case d88::DamageKind::unknownField:
            return "unknownField";
        case d88::DamageKind::noEndMark:
            return "noEndMark";
        case d88::DamageKind::headerCutShort:
            return "headerCutShort";
        case d88::DamageKind::dataUnaccounted:
            return "dataUnaccounted";
        case d88::DamageKind::dataPastEnd:
            return "dataPastEnd";
    }
    return "";
}

// Words one note of damage. What note.track means depends on the kind: a track's number, its place
// in the file's order from 0, or, for noEndMark, how many tracks came before the end. Only
// tooManySectors uses note.value.
std::string damageText(const d88::DamageNote& note, const d88::ContainerInfo& info) {
    const int track = static_cast<int>(note.track);
    switch (note.kind) {
        case d88::DamageKind::tooManySectors:
            return formatted("track %d counts %d sectors", track, static_cast<int>(note.value));
        // Leaves the switch for the text at the end of the function, which a kind without a case
        // would get as well.
        case d88::DamageKind::tableCutShort:
            break;
        case d88::DamageKind::dataCutShort:
            return formatted(
                "the file ends in the sectors of its track %d (from 0, in the file's order)",
                track);
        case d88::DamageKind::unknownField:
            return formatted(
                "its track %d (from 0, in the file's order) holds a field no such file holds",
                track);
        case d88::DamageKind::noEndMark:
            return formatted("the file ends after %d tracks, before its end mark", track);
        case d88::DamageKind::headerCutShort:
            return formatted(
                "the file ends in the header or maps of its track %d (from 0, in the file's order)",
                track);
        // These two concern the table as a whole, so the words come from info, and the note's
        // track and value go unused.
        case d88::DamageKind::dataUnaccounted:
        case d88::DamageKind::dataPastEnd: {
            char text[256];
            d88::tableMismatchText(info, text, sizeof text);
            return text;
        }
    }
    return formatted("the file ends in track %d's table of sectors", track);
}

// Sums up the container's checksums and the ways its data is encoded. The comment's CRC is told
// only if there is a comment block, as there is nothing to check otherwise.
std::string checksText(const d88::ContainerInfo& info) {
    std::string text = formatted("header CRC %s", info.headerCheckFails ? "fails" : "good");
    if (info.hasCommentBlock) {
        text += formatted(", comment CRC %s", info.commentCheckFails ? "fails" : "good");
    }
    std::string encodings;
    // In the order of the bits: bit 0 is raw, bit 1 pattern, bit 2 runs. An encodings value of 5
    // has bits 0 and 2 set and gives "raw, runs"; higher bits are ignored.
    const char* const names[] = {"raw", "pattern", "runs"};
    for (unsigned e = 0; e < 3; ++e) {
        if ((info.encodings >> e & 1u) != 0)
            encodings += (encodings.empty() ? "" : ", ") + std::string(names[e]);
    }
    return text + "; encodings: " + (encodings.empty() ? "none" : encodings);
}

// Tries the comment as Shift_JIS first and falls back to its escaped bytes. The length should keep
// to kMaxShiftJisBytes, as shiftJisToUtf8 asks; on Windows a longer comment is refused there and
// so is shown as bytes.
std::string commentText(const d88::ContainerInfo& info) {
    const auto* bytes = reinterpret_cast<const char*>(info.comment);
    const auto length = static_cast<std::size_t>(info.commentLength);
    std::string text;
    // Text that decodes but holds what a path would show escaped (control
    // bytes, bidi controls, invisible characters) is shown as bytes, so
    // that it can't break the report's lines or hide what it says.
    if (shiftJisToUtf8(bytes, length, text) && isShownAsItIs(text)) return text;
    return shownBytes(bytes, length);
}

// Words how a disk's size field agrees with what surrounds it. size.bytes changes its meaning with
// the verdict: the offset of the next disk for kNextDiskStarts, a distance for kFileGoesOn and
// kFileEndsShort, and unused for the others. ofContainer only picks between "image" and "file".
std::string sizeText(const SizeJudgement& size, bool ofContainer) {
    const auto bytes = static_cast<long long>(size.bytes);
    const char* whole = ofContainer ? "image" : "file";
    switch (size.verdict) {
        case SizeVerdict::kRefused:
            return "refused: 2 GiB or more; no track of it is read";
        case SizeVerdict::kEndPast2GiB:
            return "its end lies past 2 GiB into the file; what lies below 2 GiB is read";
        case SizeVerdict::kBelowHeader:
            return "less than its own header";
        case SizeVerdict::kNextDiskStarts:
            return formatted("the next disk starts at %lld", bytes);
        case SizeVerdict::kAgreesWithFile:
            return formatted("agrees with the end of the %s", whole);
        case SizeVerdict::kFileGoesOn:
            return formatted("the %s goes on %lld bytes past it", whole, bytes);
        case SizeVerdict::kFileEndsShort:
            return formatted("the %s ends %lld bytes short of it", whole, bytes);
    }
    return "";
}

// Lists the shapes separated by "; " and then the sectors the lookup can't reach. Two of these
// after one shape add "; 2 more sectors listed that the lookup can't reach"; with no shape at all
// the text is "none (2 sectors listed that the lookup can't reach)".
std::string geometryText(const Geometry& g) {
    std::string text;
    for (int s = 0; s < g.shapeCount; ++s) {
        if (s > 0) text += "; ";
        text += shapeText(g.shapes[s]);
    }
    const char* unreached = g.unreached == 1 ? "sector" : "sectors";
    if (g.shapeCount == 0) {
        text += "none";
        if (g.unreached > 0) {
            text +=
                formatted(" (%d %s listed that the lookup can't reach)", g.unreached, unreached);
        }
    } else if (g.unreached > 0) {
        text +=
            formatted("; %d more %s listed that the lookup can't reach", g.unreached, unreached);
    }
    return text;
}

// Gives cylinders x heads x sectors x bytes, such as "77 x 2 x 8 x 1024" after the medium's name,
// or an empty string where no known geometry fits.
std::string knownGeometryText(const KnownGeometry& known) {
    if (!known.fits) return "";
    std::string text = formatted("%s, %d x %d x %d x %lld", mediaName(known.media), known.cylinders,
                                 known.heads, known.sectors, known.sectorBytes);
    // A first track laid out differently is added with its own sectors and size; FM is mentioned
    // only here.
    if (known.firstDiffers) {
        text += formatted(", track 0 %d x %lld%s", known.firstSectors, known.firstSectorBytes,
                          known.firstFm ? " FM" : "");
    }
    return text;
}

// Speaks up only when the tracks point to a medium and it is not the one the header names. A
// negative mediaOfTracks means that they point to none.
std::string mediaNoteText(const DiskFacts& disk) {
    if (disk.mediaOfTracks < 0 || disk.mediaOfTracks == disk.view.media) return "";
    return formatted("the media byte says %s, but the tracks are those of a %s disk",
                     mediaName(disk.view.media), mediaName(disk.mediaOfTracks));
}

// Says what is wrong with the sector that should carry the signature. The judgement rests on the
// number of bytes read and not on their content, so these words suit only a disk already found to
// lack the signature.
std::string idSectorText(const DiskFacts& disk) {
    const std::string where =
        addressText({cutter::kIdTrack, cutter::kIdC, cutter::kIdH, cutter::kIdR, cutter::kIdN});
    switch (judgeIdSector(disk.idRead)) {
        case IdSectorFault::kMissing:
            return "missing (" + where + " can't be read)";
        case IdSectorFault::kShort:
            return formatted("short, %d of %d bytes (", static_cast<int>(disk.idRead),
                             static_cast<int>(cutter::kIdSectorSize)) +
                   where + ")";
        // The sector was read in full, so the text after the switch quotes how it starts, escaped
        // by shownBytes.
        case IdSectorFault::kOtherBytes:
            break;
    }
    return "other bytes, starting \"" + shownBytes(disk.idBytes, sizeof disk.idBytes) + "\"";
}

// Says how one cut reads: want is its full length, got what could be read, and breaksAt the sector
// where reading stopped. With got 1024 and want 4096 it begins "short, 1024 of 4096 bytes, then
// zero: ". fromMismatchedTable matters only for a complete cut, which would otherwise sound beyond
// doubt.
std::string cutText(const CutReading& cut, bool fromMismatchedTable) {
    switch (cut.verdict) {
        case CutVerdict::kComplete:
            // Both formats must keep exactly one %d, as they share the argument.
            return formatted(fromMismatchedTable ? "complete, but read from a table that does not "
                                                   "match the file: %d bytes"
                                                 : "complete, %d bytes",
                             static_cast<int>(cut.want));
        case CutVerdict::kMissing:
            return "missing, no file: its first sector, " + addressText(cut.breaksAt) +
                   ", can't be read";
        case CutVerdict::kShort:
            break;
    }
    return formatted("short, %d of %d bytes, then zero: ", static_cast<int>(cut.got),
                     static_cast<int>(cut.want)) +
           addressText(cut.breaksAt) + " is missing or short";
}

// Collects the cuts of every inspected disk with the letter A. The disks are taken in the image's
// order, on which summaryText's words about later files replacing earlier ones rest.
FilesSummary filesOf(const ImageFacts& image) {
    FilesSummary files = noFiles();
    for (int d = 0; d < image.inspected; ++d) {
        const DiskFacts& disk = image.disk[d];
        if (disk.letter == 'A') addDiskA(files, disk.cuts, disk.cutCount);
    }
    return files;
}

// Expects files to be what filesOf gives for the same image. Without a disk A it says which
// letters there are; otherwise it tells whether all, none or some of the files are written and
// names those that are short or missing.
std::string summaryText(const ImageFacts& image, const FilesSummary& files) {
    if (files.disksA == 0) {
        std::string letters[d88::kMaxDisks];
        int count = 0;
        for (int d = 0; d < image.inspected; ++d) {
            // Disks without the signature have a negative letter and are passed over. Letters B
            // and C end up as "the disks here are B and C".
            if (image.disk[d].letter >= 0) letters[count++] = shownLetter(image.disk[d].letter);
        }
        if (count == 0) return "the cutter writes no file: no disk carries the signature";
        return "the cutter writes no file: only disk A is cut, and the disk" +
               std::string(count == 1 ? " here is " : "s here are ") + joined(letters, count);
    }
    const std::string from = files.disksA == 1
                                 ? std::string("from disk A")
                                 : formatted(
                                       "from %d disks A, the later's files replacing the "
                                       "earlier's",
                                       files.disksA);
    // Each file goes into at most one of the lists: missing if it is not written, short if it is
    // written but incomplete. Their size requires files.files to be no more than kMaxCuts.
    std::string shortOnes[kMaxCuts];
    std::string missing[kMaxCuts];
    int shortCount = 0;
    int missingCount = 0;
    for (int k = 0; k < files.files; ++k) {
        const FileOutcome& file = files.outcomes[k];
        if (!file.written) {
            missing[missingCount++] = file.name;
        } else if (file.verdict == CutVerdict::kShort) {
            shortOnes[shortCount++] = file.name;
        }
    }
    if (shortCount == 0 && missingCount == 0) {
        return formatted("the cutter writes all %d files ", files.files) + from;
    }
    // Every file is missing here, so the names would add nothing.
    if (files.written == 0) {
        return formatted("the cutter writes none of the %d files ", files.files) + from +
               ": all are missing";
    }
    // At least one list has an entry by now, so something always follows the colon. Short files
    // count as written: of 5 files with one short and one missing, 4 are written.
    std::string text =
        formatted("the cutter writes %d of %d files ", files.written, files.files) + from + ": ";
    if (shortCount > 0) text += joined(shortOnes, shortCount) + " short";
    if (shortCount > 0 && missingCount > 0) text += ", ";
    if (missingCount > 0) text += joined(missing, missingCount) + " missing";
    return text;
}

// Only the last disk can tell that the file ends too soon, so its facts must be there: all disks
// have to be inspected, and there must be at least one, or the index below would fall outside the
// array.
bool isCutOff(const ImageFacts& image) {
    if (image.judgement.verdict != ImageVerdict::kD88 || image.inspected != image.disks ||
        image.disks == 0) {
        return false;
    }
    return image.disk[image.disks - 1].size.verdict == SizeVerdict::kFileEndsShort;
}

std::string cutOffText(const ImageFacts& image) {
    const DiskFacts& last = image.disk[image.disks - 1];
    return formatted("the file ends %lld bytes short of disk %d's end",
                     static_cast<long long>(last.size.bytes), static_cast<int>(last.index));
}

// True for an image taken as D88 although its first header has a fault. The test of inspected is
// there for oddFirstDiskText, which reads disk[0].
bool hasOddFirstDisk(const ImageFacts& image) {
    return image.judgement.verdict == ImageVerdict::kD88 &&
           image.judgement.fault != d88::HeaderFault::kNone && image.inspected > 0;
}

// Names the fault of the first disk and then the reason the image was still read. Unlike
// headerFaultText it gives the actual value of a size field that is too small.
std::string oddFirstDiskText(const ImageFacts& image) {
    const auto size = static_cast<unsigned long>(image.disk[0].view.sizeField);
    std::string odd;
    switch (image.judgement.fault) {
        case d88::HeaderFault::kSizeZero:
            odd = "a first disk of 0 bytes";
            break;
        case d88::HeaderFault::kSizeBelowHeader:
            odd =
                formatted("a first disk of %lu bytes, less than one disk header (688 bytes)", size);
            break;
        case d88::HeaderFault::kNoTrackInside:
            odd = "a first disk none of whose track offsets lies inside it";
            break;
        case d88::HeaderFault::kNoTrackInFile:
            odd = "a first disk none of whose track offsets lies inside the file";
            break;
        // Returns at once, as the closing words would make no sense without a fault before them.
        case d88::HeaderFault::kNone:
            return "";
    }
    return odd + formatted(": read as a D88 image, as disk %d carries the disk signature",
                           signatureDisk(image));
}

// Says why the list of disks stops. Disks count from 0, so inspected is the number of the first
// disk not inspected, and inspected - 1 that of the last one that was.
std::string listEndText(const ImageFacts& image) {
    switch (image.end) {
        case DiskListEnd::kNone:
            break;
        case DiskListEnd::kHeaderUnreadable:
            return formatted("the header of disk %d can't be read", image.inspected);
        // A size field of 0 puts the next disk at the same offset, so the same disk would turn up
        // again and again. With 1 disk inspected and a count of 4 the text reads "disks 1 to 3:
        // disk 0 again".
        case DiskListEnd::kFoundAgain:
            return formatted(
                "disks %d to %d: disk %d again, found at the same offset as its size field is 0",
                image.inspected, static_cast<int>(image.disks) - 1, image.inspected - 1);
        case DiskListEnd::kReadError:
            return "a read of the image failed";
        case DiskListEnd::kMoreDisks:
            return formatted("the file holds more disks after disk %d: not read",
                             image.inspected - 1);
    }
    return "";
}

}  // namespace d88info
