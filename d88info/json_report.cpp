/*
 * Builds the JSON report from the facts that inspectImage gathers and writes it to one stream. The
 * calls have to run in order: startJson writes the leading members and opens the "images" array,
 * addImageJson adds an entry for each image, and endJson closes the array and adds the map's
 * legend. For an entry, small builders each turn one part of the image's or a disk's facts into a
 * value, and many yield null where that part does not apply. Maps and listings read the image
 * again while they are built, so it stays open until the entry is complete. The stream, the entry
 * count and the allowance of details are shared through variables at the top.
 */
#include "json_report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "checksums.h"
#include "inspection.h"
#include "judgements.h"
#include "shift_jis.h"
#include "words.h"

namespace d88info {

namespace {

// Members in the order they are set, as the schema lists them.
using Json = nlohmann::ordered_json;

// The document's layout; a member whose meaning changes raises it.
constexpr int kLayoutVersion = 1;

// The most map cells and listed records one image's report describes one
// by one: those of 15 disks of 164 tracks of 26 sectors, and a bound on a
// crafted image whose tracks walk a thousand records each, whose report
// would fill hundreds of megabytes. Past it, the map keeps its marks, and a
// listing stops.
constexpr int kMostDetails = 1 << 16;
// The maps and listings of all the disks of one image draw on this together, and addImageJson
// refills it for the next. The 15 disks above need 15 * 164 * 26 = 63,960 of the 65,536. Both
// users subtract no more than is left, so it does not go below 0.
int detailsLeft = kMostDetails;

// Where the document goes, and how many images' entries it holds so far.
std::FILE* document = nullptr;
int entries = 0;

// Writes the entry of one image into the document and forgets it, so that
// the report holds at most one image's entry at a time.
void writeEntry(const Json& entry) {
    // The replace handler puts U+FFFD for bytes that are not valid UTF-8, where the library's
    // default would throw. The whole text exists before the first byte goes out, so running out of
    // memory here leaves no half-written entry in the document.
    const std::string text = entry.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The comma goes in front of each entry but the first, so the array needs no look ahead to
    // know which entry is the last.
    if (entries++ > 0) (void)std::fputc(',', document);
    (void)std::fputs(text.c_str(), document);
}

Json errorJson(int error) {
    // An errno of 0 is kept as the number, but its text is that of EIO, so that a failure is not
    // described as success.
    return {{"errno", error}, {"text", std::strerror(error != 0 ? error : EIO)}};
}

// The CRC32 and SHA-1 of some bytes; null where this build has none, or
// the bytes could not be summed.
Json checksumsJson(const Checksums& sums) {
    if (!sums.available) return nullptr;
    return {{"crc32", crc32Text(sums)}, {"sha1", sha1Text(sums)}};
}

// The track index stands beside the ID because the C and H recorded in a sector need not name the
// track that holds it.
Json addressJson(const d88::SectorAddress& a) {
    return {{"track", a.track}, {"c", a.c}, {"h", a.h}, {"r", a.r}, {"n", a.n}};
}

Json flagsJson(const d88::SectorView& record) {
    const RecordFlags flags = recordFlags(record);
    // Made an array from the start: a plain Json is null, and would stay null for a record without
    // flags.
    Json list = Json::array();
    for (int f = 0; f < flags.count; ++f) list.push_back(flags.text[f]);
    return list;
}

// ------------------------------------------------------------ the image

const char* notDiskImageReason(const ImageJudgement& judgement) {
    // The header's fault decides first, and the verdict is asked only where there is none. An odd
    // first disk is explained through here too: inspectImage has by then changed its verdict to
    // kD88 but left the fault in place.
    switch (judgement.fault) {
        case d88::HeaderFault::kSizeZero:
            return "sizeZero";
        case d88::HeaderFault::kSizeBelowHeader:
            return "sizeBelowHeader";
        case d88::HeaderFault::kNoTrackInside:
            return "noTrackInside";
        case d88::HeaderFault::kNoTrackInFile:
            return "noTrackInFile";
        case d88::HeaderFault::kNone:
            break;
    }
    return judgement.verdict == ImageVerdict::kEmpty ? "empty" : "shorterThanHeader";
}

Json notDiskImageJson(const ImageFacts& image) {
    if (image.judgement.verdict == ImageVerdict::kD88) return nullptr;
    // inspectImage gives this verdict by the container's format whatever the header holds, so
    // reason and text come from the container, and the hint, which is drawn from the head, is
    // null.
    if (image.judgement.verdict == ImageVerdict::kNotRead) {
        const d88::Format& format = *image.container.format;
        return {{"reason", format.kind == d88::Kind::archive ? "archive" : "notRead"},
                {"text", notReadText(image.container)},
                {"hint", nullptr}};
    }
    // The hint is worked out from the head of the file, so kEmpty goes without one and the other
    // verdicts that get this far have one.
    Json hint = nullptr;
    if (image.judgement.verdict != ImageVerdict::kEmpty) {
        hint = {{"format", hintFormat(image.head)}, {"text", hintText(image.head)}};
    }
    return {{"reason", notDiskImageReason(image.judgement)},
            {"text", notDiskImageText(image.judgement)},
            {"hint", hint}};
}

Json summaryJson(const ImageFacts& image) {
    // After a failed read, a cut that seems short or missing may only reflect that failure, so no
    // count of files is given.
    if (image.readError != 0) return nullptr;
    const FilesSummary files = filesOf(image);
    // diskA holds positions in the image, counted from 0, and can name several disks; letters
    // follows disk order and keeps duplicates.
    Json diskA = Json::array();
    Json letters = Json::array();
    for (int d = 0; d < image.inspected; ++d) {
        if (image.disk[d].letter == 'A') diskA.push_back(d);
        if (image.disk[d].letter >= 0) letters.push_back(shownLetter(image.disk[d].letter));
    }
    Json shortOnes = Json::array();
    Json missing = Json::array();
    for (int k = 0; k < files.files; ++k) {
        const FileOutcome& file = files.outcomes[k];
        // A file that is not written counts as missing whatever its verdict; only written files
        // are tested for being short, so no outcome lands in both lists.
        if (!file.written) {
            missing.push_back(file.name);
        } else if (file.verdict == CutVerdict::kShort) {
            shortOnes.push_back(file.name);
        }
    }
    return {{"text", summaryText(image, files)},
            {"files", files.files},
            {"written", files.written},
            {"diskA", diskA},
            {"short", shortOnes},
            {"missing", missing},
            {"letters", letters}};
}

Json listEndJson(const ImageFacts& image) {
    const char* reason = nullptr;
    // A new DiskListEnd needs a case here: reason would otherwise stay a null pointer, from which
    // no JSON string can be made.
    switch (image.end) {
        case DiskListEnd::kNone:
            return nullptr;
        case DiskListEnd::kHeaderUnreadable:
            reason = "headerUnreadable";
            break;
        case DiskListEnd::kFoundAgain:
            reason = "foundAgain";
            break;
        case DiskListEnd::kReadError:
            reason = "readError";
            break;
        case DiskListEnd::kMoreDisks:
            reason = "moreDisks";
            break;
    }
    // The number gathered is also the index of the first disk left out: with disks 0 to 2
    // gathered, "disk" is 3.
    return {{"reason", reason}, {"disk", image.inspected}, {"text", listEndText(image)}};
}

// ------------------------------------------------------------ a disk

const char* sizeVerdictName(SizeVerdict verdict) {
    // There is no default label, so a compiler can warn when a new verdict has no case; until it
    // has one, it would be reported under the name after the switch. idSectorReason,
    // cutVerdictName and placeName are built the same way. Readers of the document match on these
    // words, so changing one changes the layout.
    switch (verdict) {
        case SizeVerdict::kRefused:
            return "refused";
        case SizeVerdict::kEndPast2GiB:
            return "endPast2GiB";
        case SizeVerdict::kBelowHeader:
            return "belowHeader";
        case SizeVerdict::kNextDiskStarts:
            return "nextDiskStarts";
        case SizeVerdict::kAgreesWithFile:
            return "agreesWithFile";
        case SizeVerdict::kFileGoesOn:
            return "fileGoesOn";
        case SizeVerdict::kFileEndsShort:
            break;
    }
    return "fileEndsShort";
}

Json sizeJson(const SizeJudgement& size, bool ofContainer) {
    Json json = {{"verdict", sizeVerdictName(size.verdict)}};
    // What size.bytes means depends on the verdict, so it goes out under "nextDisk" here and under
    // "bytes" for the two verdicts below. For the others neither member is present, and a reader
    // must test for the key.
    if (size.verdict == SizeVerdict::kNextDiskStarts) json["nextDisk"] = size.bytes;
    if (size.verdict == SizeVerdict::kFileGoesOn || size.verdict == SizeVerdict::kFileEndsShort) {
        json["bytes"] = size.bytes;
    }
    json["text"] = sizeText(size, ofContainer);
    return json;
}

// Stored text: its bytes, the Shift_JIS text where they decode, and how
// the text report shows it.
Json storedTextJson(const char* bytes, std::size_t length, const std::string& shown) {
    std::string text;
    Json decoded = nullptr;
    // Where the bytes do not decode, "shiftJis" stays null, while "hex" still carries every byte
    // exactly.
    if (shiftJisToUtf8(bytes, length, text)) decoded = text;
    return {{"hex", hexBytes(bytes, length)}, {"shiftJis", decoded}, {"shown", shown}};
}

Json nameJson(const char* name) {
    // The name must end in a zero byte, since strlen sets its length; what the field holds after
    // that zero is left out of all three forms.
    const std::size_t length = std::strlen(name);
    return storedTextJson(name, length, shownBytes(name, length));
}

Json geometryJson(const DiskFacts& disk) {
    Json shapes = Json::array();
    for (int s = 0; s < disk.geometry.shapeCount; ++s) {
        const Shape& shape = disk.geometry.shapes[s];
        // A negative size code stands for no single code, and makes both "sizeCode" and
        // "sectorBytes" null.
        const bool plain = shape.sizeCode >= 0;
        Json bytes = nullptr;
        // Code 0 is 128 bytes, 1 is 256 and 3 is 1024. A code above kMaxSizeCode is still shown as
        // a number but gets no byte count, which also keeps the shift within range.
        if (plain && shape.sizeCode <= d88::kMaxSizeCode) bytes = 128LL << shape.sizeCode;
        shapes.push_back({{"tracks", shape.tracks},
                          {"sectors", shape.sectors},
                          {"sizeCode", plain ? Json(shape.sizeCode) : Json(nullptr)},
                          {"sectorBytes", bytes}});
    }
    const std::string known = knownGeometryText(disk.known);
    return {{"shapes", shapes},
            {"unreached", disk.geometry.unreached},
            {"text", geometryText(disk.geometry)},
            {"knownAs", known.empty() ? Json(nullptr) : Json(known)}};
}

Json notesJson(const DiskFacts& disk) {
    // With nothing to note this stays an empty array, not null; each note carries its own "kind",
    // so that others can be added beside this one.
    Json notes = Json::array();
    const std::string media = mediaNoteText(disk);
    if (!media.empty()) {
        notes.push_back({{"kind", "mediaDisagrees"},
                         {"text", media},
                         {"mediaOfTracks", mediaName(disk.mediaOfTracks)}});
    }
    return notes;
}

const char* idSectorReason(IdSectorFault fault) {
    switch (fault) {
        case IdSectorFault::kMissing:
            return "missing";
        case IdSectorFault::kShort:
            return "short";
        case IdSectorFault::kOtherBytes:
            break;
    }
    return "otherBytes";
}

// The same three members come out either way: with a signature "why" is null, without one "letter"
// is.
Json signatureJson(const DiskFacts& disk) {
    if (disk.letter >= 0) {
        return {{"present", true},
                {"letter", {{"byte", disk.letter}, {"shown", shownLetter(disk.letter)}}},
                {"why", nullptr}};
    }
    // Limits idRead to between 0 and the size of idBytes, so that only bytes the lookup read are
    // shown. The cast of sizeof matters: compared as unsigned, a count of -1 would become huge and
    // select the whole array instead of nothing.
    const std::size_t first = disk.idRead < static_cast<std::int32_t>(sizeof disk.idBytes)
                                  ? static_cast<std::size_t>(disk.idRead > 0 ? disk.idRead : 0)
                                  : sizeof disk.idBytes;
    const Json why = {{"reason", idSectorReason(judgeIdSector(disk.idRead))},
                      {"sector", addressJson({cutter::kIdTrack, cutter::kIdC, cutter::kIdH,
                                              cutter::kIdR, cutter::kIdN})},
                      {"bytesRead", disk.idRead},
                      {"firstBytesHex", hexBytes(disk.idBytes, first)},
                      {"firstBytesShown", shownBytes(disk.idBytes, first)},
                      {"text", idSectorText(disk)}};
    return {{"present", false}, {"letter", nullptr}, {"why", why}};
}

const char* cutVerdictName(CutVerdict verdict) {
    switch (verdict) {
        case CutVerdict::kComplete:
            return "complete";
        case CutVerdict::kShort:
            return "short";
        case CutVerdict::kMissing:
            break;
    }
    return "missing";
}

Json cutsJson(const DiskFacts& disk) {
    // Null says that cuts do not apply to this disk, which differs from a disk A whose cuts are
    // listed as missing.
    if (disk.letter != 'A') return nullptr;
    Json cuts = Json::array();
    for (int k = 0; k < disk.cutCount; ++k) {
        const CutReading& reading = disk.cuts[k].reading;
        // A complete cut has no place where it breaks, so "breaksAt" is null for it. For a cut
        // that read nothing, readCuts leaves the sums unavailable and "checksums" is null; for a
        // short one they cover the bytes read and the zeros that fill the file to its full length.
        cuts.push_back(
            {{"name", disk.cuts[k].cut.name},
             {"verdict", cutVerdictName(reading.verdict)},
             {"want", reading.want},
             {"got", reading.got},
             {"breaksAt", reading.verdict == CutVerdict::kComplete ? Json(nullptr)
                                                                   : addressJson(reading.breaksAt)},
             {"fromMismatchedTable", cutIsSuspect(disk, k)},
             {"text", cutText(reading, cutIsSuspect(disk, k))},
             {"checksums", checksumsJson(disk.fileSums[k])}});
    }
    return cuts;
}

// The marks of the maps, made from the cut table and the kinds of cell:
// a cut's entry names its file and the sector it starts at.
Json legendJson() {
    Json legend = Json::array();
    cutter::Cut cut;
    for (int k = 0; k < kMaxCuts && cutter::cutAt(k, cut); ++k) {
        // The mark is wrapped in a string of length one because the library would store a bare
        // char as a number.
        legend.push_back({{"mark", std::string(1, cutMark(k))},
                          {"means", cut.name},
                          {"kind", kindName(CellKind::kCut)},
                          {"cut", cut.name},
                          {"start", addressJson(cut.start)}});
    }
    for (int i = 0; i < kCellKinds; ++i) {
        const CellKind kind = cellKindAt(i);
        // The loop above has already given each cut an entry with its own mark, so the general
        // kind is passed over.
        if (kind == CellKind::kCut) continue;
        legend.push_back({{"mark", std::string(1, kindMark(kind))},
                          {"means", kindMeaning(kind)},
                          {"kind", kindName(kind)},
                          {"cut", nullptr},
                          {"start", nullptr}});
    }
    return legend;
}

// The disk must be the one the cell was mapped from, as cell.cut is an index into its cuts,
// negative where no cut takes the sector. A cell without a record has no length and no flags to
// tell, but keeps the C, H, R and N it stands for.
Json cellJson(const MapCell& cell, const DiskFacts& disk) {
    return {{"mark", std::string(1, cell.mark)},
            {"kind", kindName(cell.kind)},
            {"c", cell.c},
            {"h", cell.h},
            {"r", cell.r},
            {"n", cell.n},
            {"length", cell.record != nullptr ? Json(cell.length) : Json(nullptr)},
            {"cut", cell.cut >= 0 ? Json(disk.cuts[cell.cut].cut.name) : Json(nullptr)},
            {"idSector", cell.idSector},
            {"missing", cell.missing},
            {"short", cell.shortSector},
            {"notReachedByCut", cell.cutStopped},
            {"reached", cell.reached},
            {"flags", cell.record != nullptr ? flagsJson(*cell.record) : Json::array()},
            {"recovered", cell.recovered},
            {"suspect", cell.suspect}};
}

Json mapJson(const DiskFacts& disk) {
    // One buffer serves every row: mapRow fills it anew for each track, so a row has to be turned
    // into Json before the next is asked for.
    static MapCell cells[kMaxMapCells];
    Json tracks = Json::array();
    // This has to come before mapRow, which works on the disk chosen here. A count of 0, as for a
    // header that can't be read, leaves "tracks" empty.
    const int count = mapDisk(disk);
    for (int t = 0; t < count; ++t) {
        bool present = false;
        int c = 0;
        int h = 0;
        const int cellCount = mapRow(t, cells, present, c, h);
        std::string marks;
        // A row's cells are described all together or not at all. With 20 details left, a row of
        // 26 gets null and uses up nothing, and a later row of 16 still fits and leaves 4. The
        // marks are written in either case.
        Json sectors = cellCount <= detailsLeft ? Json::array() : Json(nullptr);
        for (int i = 0; i < cellCount; ++i) {
            marks += cells[i].mark;
            if (sectors.is_array()) sectors.push_back(cellJson(cells[i], disk));
        }
        if (sectors.is_array()) detailsLeft -= cellCount;
        tracks.push_back({{"track", t},
                          {"c", c},
                          {"h", h},
                          {"absent", !present},
                          {"marks", marks},
                          {"sectors", sectors}});
    }
    return {{"tracks", tracks}};
}

const char* placeName(WalkPlace place) {
    switch (place) {
        case WalkPlace::kReached:
            return "reached";
        case WalkPlace::kNotReached:
            return "notReached";
        case WalkPlace::kPastDiskEnd:
            break;
    }
    return "pastDiskEnd";
}

Json recordJson(const d88::SectorView& s, int track, bool repeated) {
    Json json = {{"c", s.c},
                 {"h", s.h},
                 {"r", s.r},
                 {"n", s.n},
                 {"count", s.count},
                 {"density", s.density},
                 {"deleted", s.deleted},
                 {"status", s.status},
                 {"dataLength", s.dataLength},
                 {"place", placeName(walkPlace(s))},
                 {"repeat", repeated}};
    // Set only where the ID names another track than the one the record was listed under, so a
    // missing member means that the two agree.
    if (trackOfId(s) != track) json["trackOfId"] = trackOfId(s);
    json["flags"] = flagsJson(s);
    return json;
}

Json listingJson(const DiskFacts& disk) {
    // Both buffers are reused from track to track, and their contents count only up to the number
    // listTrack yields.
    static d88::SectorView records[kMaxListed];
    static bool repeated[kMaxListed];
    Json listing = Json::array();
    // listTrack works on the disk selected last, and gathering the facts went through all of them,
    // so this one has to be selected again.
    if (!listDisk(disk.index)) return listing;
    for (int t = 0; t < disk.view.trackEntries; ++t) {
        // Tracks with a common start hold the same records and are described once, under the
        // first: if 4 and 5 share a start, track 4 has the entry with 5 in its "sharedWith", and 5
        // has none.
        if (firstTrackAtStart(disk.view, t) != t) continue;
        // Unlike the map, the listing goes on past the disk's end; a record's "place" tells such
        // records apart.
        const int count = listTrack(t, true, records);
        if (count == 0) continue;
        // Repeats are sought among all the records listed, before the allowance shortens the list.
        findRepeats(records, count, repeated);
        // Unlike a map's row, a listing may be cut partway: with 10 details left, a track of 26
        // records shows its first 10. Tracks after it still get an entry, with no records and
        // "truncated" set.
        const int described = count < detailsLeft ? count : detailsLeft;
        detailsLeft -= described;
        Json list = Json::array();
        for (int i = 0; i < described; ++i) list.push_back(recordJson(records[i], t, repeated[i]));
        Json shared = Json::array();
        for (int u = t + 1; u < disk.view.trackEntries; ++u) {
            if (firstTrackAtStart(disk.view, u) == t) shared.push_back(u);
        }
        // A full buffer also counts as truncated, because a count of kMaxListed can't tell whether
        // more records followed.
        listing.push_back({{"track", t},
                           {"records", list},
                           {"truncated", count == kMaxListed || described < count},
                           {"sharedWith", shared}});
    }
    return listing;
}

Json diskJson(const DiskFacts& disk, bool isD88, const ReportOptions& options) {
    // The checksums are null for a disk presented from another container, since inspectDisk sums
    // only the disks of a D88 file.
    Json json = {{"index", disk.index},
                 {"offset", disk.view.offset},
                 {"sizeField", disk.view.sizeField},
                 {"size", sizeJson(disk.size, disk.ofContainer)},
                 {"headerRead", disk.selected},
                 {"checksums", checksumsJson(disk.sums)}};
    // inspectDisk stops at a header it could not select, so the facts that the members below are
    // made from were not gathered.
    if (!disk.selected) return json;
    // inspectDisk counts tracks only for a D88 image; for another file these members would show
    // zeros as if they had been measured, so they are left out.
    if (isD88) {
        json["name"] = nameJson(disk.name);
        json["media"] = {{"byte", disk.view.media}, {"name", mediaName(disk.view.media)}};
        json["writeProtect"] = {{"byte", disk.view.writeProtect},
                                {"name", writeProtectName(disk.view.writeProtect)}};
        const bool shortHeader = disk.view.trackEntries == d88::kShortHeaderTracks;
        json["header"] = {{"bytes", shortHeader ? d88::kShortHeaderSize : d88::kHeaderSize},
                          {"trackEntries", disk.view.trackEntries}};
        json["tracks"] = {{"present", disk.present},
                          {"inTable", disk.table.entries},
                          {"pastSize", disk.table.pastSize}};
        json["geometry"] = geometryJson(disk);
        json["notes"] = notesJson(disk);
    }
    // Given for a file that is no D88 image too, because inspectDisk looks for the signature, and
    // reads the cuts of a disk A, whatever the verdict.
    json["signature"] = signatureJson(disk);
    json["cuts"] = cutsJson(disk);
    // The map is built before the listing and spends the shared allowance first, so asking for
    // both can shorten a listing that would fit alone. For a file that is no D88 image "map" is
    // null, while "listing" is absent.
    if (options.map) json["map"] = isD88 ? mapJson(disk) : Json(nullptr);
    if (isD88 && options.listIds) json["listing"] = listingJson(disk);
    return json;
}

// A flux dump: its file's header where it has one, and each track's quality.
Json fluxJson(const d88::ContainerInfo& info) {
    const d88::FluxInfo& f = info.flux;
    Json scp = nullptr;
    if (std::strcmp(info.format->key, "SCP") == 0) {
        // The version byte holds the major number in its high four bits and the minor in its low
        // four: 0x25 becomes "2.5".
        scp = {{"version", std::to_string(f.version >> 4) + "." + std::to_string(f.version & 0x0F)},
               {"revolutions", f.revolutions},
               {"flags", f.flags},
               {"heads", f.heads},
               {"resolution", f.resolution},
               {"checksumGood", f.checksum == f.checksumFound}};
    }
    Json tracks = Json::array();
    int first = 0;
    int later = 0;
    int never = 0;
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        const d88::TrackQuality& q = info.quality[t];
        // Tracks the dump does not store get no entry, so a reader must go by "track" and not by
        // the position in the array.
        if (!q.stored) continue;
        first += q.goodFirst;
        later += q.goodLater;
        never += q.neverGood;
        // At a rate of 0 there is no encoding to name, and it becomes null; likewise the speed is
        // worked out only for a track that is indexed.
        const int kbps = trackKbps(q);
        tracks.push_back({{"track", t},
                          {"encoding", kbps == 0 ? Json(nullptr) : Json(q.mfm ? "MFM" : "FM")},
                          {"kbps", kbps},
                          {"rpm", q.indexed ? Json(trackRpm(q)) : Json(nullptr)},
                          {"indexed", q.indexed},
                          {"revolutions", q.revolutions},
                          {"revolutionsDecoded", q.decoded},
                          {"refused", q.tooLong},
                          {"goodFirst", q.goodFirst},
                          {"goodLater", q.goodLater},
                          {"neverGood", q.neverGood},
                          {"text", trackQualityText(q)}});
    }
    return {{"scp", scp},         {"tracks", tracks},   {"goodFirst", first},
            {"goodLater", later}, {"neverGood", never}, {"text", fluxSummaryText(info)}};
}

// What the container stores beyond the D88 image of its sectors.
// IMD and TD0: what the file says of itself; null for other formats.
Json storedJson(const d88::ContainerInfo& info) {
    const bool imd = std::strcmp(info.format->key, "IMD") == 0;
    const bool td0 = std::strcmp(info.format->key, "TD0") == 0;
    if (!imd && !td0) return nullptr;
    Json modes = Json::array();
    // Each bit of info.modes stands for the mode of its number: 0x28 gives 3 and 5. The bits are
    // read this way for IMD only; for TD0 "modes" is null.
    for (unsigned m = 0; m < 6; ++m) {
        if (imd && (info.modes >> m & 1u) != 0) modes.push_back(m);
    }
    Json encodings = Json::array();
    const char* const names[] = {"raw", "pattern", "runs"};
    for (unsigned e = 0; e < 3; ++e) {
        // Bit e selects the name at the same index, so a value of 5 gives "raw" and "runs". The
        // order of names must follow the bits.
        if ((info.encodings >> e & 1u) != 0) encodings.push_back(names[e]);
    }
    // The value is an ordinary argument, built even when null is what comes back. That is why
    // "refusal" below replaces a null pointer before passing it: making a string from it would
    // fail before this test is reached.
    const auto orNull = [](bool present, const Json& value) {
        return present ? value : Json(nullptr);
    };
    // "fm" depends on the format: for IMD any of modes 0 to 2 sets it, so modes 3 and 5 alone give
    // false; for TD0 only the lowest bit counts. "commentCrcGood" is null unless the TD0 file has
    // a comment block, so that true does not vouch for a block that isn't there.
    return {
        {"version", info.version},
        {"created", orNull(info.created[0] != 0, info.created)},
        {"modes", orNull(imd, modes)},
        {"fm", (imd ? (info.modes & 7u) != 0 : (info.modes & 1u) != 0)},
        {"dataRate", orNull(td0, info.rate)},
        {"compressed", info.compressed},
        {"encodings", orNull(td0, encodings)},
        {"headerCrcGood", orNull(td0, !info.headerCheckFails)},
        {"commentCrcGood", orNull(td0 && info.hasCommentBlock, !info.commentCheckFails)},
        {"refusal", orNull(info.refusal != nullptr, info.refusal != nullptr ? info.refusal : "")}};
}

Json formatJson(const d88::ContainerInfo& info) {
    Json json = {{"text", formatText(info)}};
    Json geometry = nullptr;
    // A sector count of 0 means there is no geometry to tell, and the whole object is null rather
    // than filled with zeros.
    if (info.sectors != 0) {
        geometry = {{"cylinders", info.cylinders},  {"heads", info.heads},
                    {"sectors", info.sectors},      {"sectorBytes", info.sectorSize},
                    {"track0Fm", info.fmTrack0},    {"tracksStored", info.tracksWithSectors},
                    {"mapIgnored", info.mapIgnored}};
    }
    json["geometry"] = geometry;
    json["headerSize"] = info.headerSize;
    json["typeCode"] = info.typeCode;
    Json comment = nullptr;
    if (info.commentLength > 0) {
        comment = storedTextJson(reinterpret_cast<const char*>(info.comment),
                                 static_cast<std::size_t>(info.commentLength), commentText(info));
    }
    json["comment"] = comment;
    // These counts become members of the format object itself, beside "comment" and "damage". A
    // new kind therefore appears on its own, but its name must differ from the other members' or
    // it would overwrite one.
    for (int k = 0; k < d88::kStoredCountKinds; ++k) {
        const auto count = static_cast<d88::StoredCount>(k);
        json[storedCountName(count)] = info.count(count);
    }
    Json cells = nullptr;
    if (info.format != nullptr && info.format->kind == d88::Kind::bitCells &&
        info.format->presentation == d88::Presentation::sectors) {
        // A negative code means none is given and becomes null; 0 is a real code and is kept.
        const auto code = [](std::int32_t value) {
            return value < 0 ? Json(nullptr) : Json(value);
        };
        cells = {{"bitRate", info.bitRate},
                 {"rpm", info.rpm},
                 {"trackEncoding", code(info.trackEncoding)},
                 {"track0Encoding", code(info.track0Encoding)},
                 {"cylinders", info.cellCylinders},
                 {"sides", info.cellSides},
                 {"interfaceMode", code(info.interfaceMode)}};
    }
    json["bitCells"] = cells;
    Json damage = Json::array();
    // More damage can be counted than there are notes kept, so the loop stops at the array's size.
    // "damageCount" still gives the full number, and is larger than the length of "damage" when
    // notes were dropped.
    const int notes = std::min<int>(info.damageCount, d88::kMaxDamageNotes);
    for (int i = 0; i < notes; ++i) {
        const d88::DamageNote& note = info.damage[i];
        damage.push_back({{"kind", damageName(note.kind)},
                          {"track", note.track},
                          {"value", note.value},
                          {"text", damageText(note, info)}});
    }
    json["damage"] = damage;
    json["damageCount"] = info.damageCount;
    json["flux"] = isFluxDump(info) ? fluxJson(info) : Json(nullptr);
    json["stored"] = storedJson(info);
    return json;
}

// An error met while the facts were gathered does not stop this loop: the disks gathered before it
// are still described. An error first met in a map or listing does, though the disk being
// described at that moment is kept, as the test comes before the next one.
Json disksJson(const ImageFacts& image, const ReportOptions& options) {
    const bool isD88 = image.judgement.verdict == ImageVerdict::kD88;
    Json disks = Json::array();
    for (int d = 0; d < image.inspected; ++d) {
        // A read that failed while a disk was listed ends the report there.
        if (image.readError == 0 && readError() != 0) break;
        disks.push_back(diskJson(image.disk[d], isD88, options));
    }
    return disks;
}

}  // namespace

Outcome addImageJson(const cutter::PathChar* path, const ReportOptions& options, int& error) {
    const std::string shown = cutter::printablePath(path);
    detailsLeft = kMostDetails;
    const ImageFacts* facts = inspectImage(path);
    if (facts == nullptr) {
        // errno is taken before any other call can change it; inspectImage restores it after
        // closing the file for this purpose.
        error = errno;
        // An image that can't be opened has just these three members, so a reader should look at
        // "opened" before asking for the rest.
        writeEntry({{"path", shown}, {"opened", false}, {"error", errorJson(error)}});
        return Outcome::kNotOpened;
    }
    const ImageFacts& image = *facts;
    Json json = {{"path", shown}, {"opened", true}, {"error", nullptr}};
    const d88::ContainerInfo& info = image.container;
    json["size"] = info.fileSize;
    json["checksums"] = checksumsJson(image.sums);
    json["imageSize"] = info.imageSize;
    // A file taken as a D88 image only because nothing else matched, and then judged not to be
    // one, gets null here instead of being called a D88.
    const bool named = !isOwnImage(info) || image.judgement.verdict == ImageVerdict::kD88;
    json["container"] = named ? Json(containerKey(info)) : Json(nullptr);
    json["format"] = named ? formatJson(info) : Json(nullptr);
    json["notDiskImage"] = notDiskImageJson(image);
    json["oddFirstDisk"] = hasOddFirstDisk(image)
                               ? Json({{"reason", notDiskImageReason(image.judgement)},
                                       {"sizeField", image.disk[0].view.sizeField},
                                       {"signatureDisk", signatureDisk(image)},
                                       {"text", oddFirstDiskText(image)}})
                               : Json(nullptr);
    json["cutOff"] = isCutOff(image)
                         ? Json({{"disk", image.disks - 1},
                                 {"missingBytes", image.disk[image.disks - 1].size.bytes},
                                 {"text", cutOffText(image)}})
                         : Json(nullptr);
    json["disksFound"] = image.disks;
    json["summary"] = summaryJson(image);
    json["disks"] = disksJson(image, options);
    json["end"] = listEndJson(image);
    // Asked only after the disks are described, because maps and listings read the image again and
    // can fail where the gathering did not. Such an error replaces the null set above, while
    // "opened" stays true.
    error = readError();
    if (error != 0) {
        json["error"] = errorJson(error);
        if (json["end"].is_null() && image.inspected < image.disks) {
            json["end"] = {{"reason", "readError"},
                           {"disk", static_cast<int>(json["disks"].size())},
                           {"text", "a read of the image failed"}};
        }
    }
    const Outcome outcome = outcomeOf(image);
    // The image can be closed now: the maps, the listings and the error code are all taken, and
    // the entry in memory needs no more reads.
    closeImage();
    writeEntry(json);
    return outcome;
}

// The document is written as it goes: its members before "images", each
// image's entry as it is done, then the rest; the same bytes as the whole
// document dumped at once.
void startJson(std::FILE* out) {
    document = out;
    // Starts the count afresh, so that the first entry of this document gets no comma before it.
    entries = 0;
    const Json head = {{"version", kLayoutVersion},
                       {"program", "d88info"},
                       {"programVersion", CUTTER_VERSION},
                       {"checksumsBuilt", checksumsBuilt()}};
    std::string text = head.dump(-1, ' ', false, Json::error_handler_t::replace);
    text.pop_back();  // the closing brace, which the last members close
    (void)std::fputs(text.c_str(), out);
    (void)std::fputs(",\"images\":[", out);
}

void endJson() {
    // Closes the array and the outer object that startJson left open; until then the output is no
    // valid JSON. With no image added, the array is simply empty.
    const std::string legend = legendJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    (void)std::fputs("],\"mapLegend\":", document);
    (void)std::fputs(legend.c_str(), document);
    (void)std::fputs("}\n", document);
}

}  // namespace d88info
