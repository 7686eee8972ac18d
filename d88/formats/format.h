// The formats a file may be in, each told by one descriptor, and what a
// descriptor is given and gives.
//
// A format's file (nfd.cpp, fdd.cpp, uniform.cpp, ...) defines one
// descriptor per format: its name and key, how it recognises a file from
// the file's first bytes and size (and, where the format needs it, one scan
// of its records), how it lists the sectors of one track, and what d88info
// says of it. table.cpp holds the one ordered list that recognition goes
// through. Nothing here allocates: every buffer is a member or static array
// of a stated bound.
#ifndef D88_FORMATS_FORMAT_H
#define D88_FORMATS_FORMAT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "d88_format.h"
#include "image_file.h"

namespace d88 {

struct Format;

// ------------------------------------------------------------ the file's start

// The first bytes of a file that recognition looks at: every fixed header
// read here (NFD r1's, with its track table, is the longest) and the first
// D88 header.
constexpr std::size_t kFileStartSize = 0x3C0;

struct FileStart {
    unsigned char bytes[kFileStartSize];
    std::size_t length;     // how many of bytes the file holds
    std::int64_t fileSize;  // the file's own size

    // Fields past what the file holds read as 0.
    std::uint32_t u8(std::size_t at) const { return at < length ? bytes[at] : 0; }
    std::uint32_t u16(std::size_t at) const { return at + 2 <= length ? le16(bytes + at) : 0; }
    std::uint32_t u32(std::size_t at) const { return at + 4 <= length ? le32(bytes + at) : 0; }
    bool has(std::size_t at, const char* text, std::size_t size) const {
        return at + size <= length && std::memcmp(bytes + at, text, size) == 0;
    }
};

// ------------------------------------------------------- the stored bytes

// Where a container's own bytes come from: the file, through the byte
// source's ImageFile, or, for a container whose stored bytes are an
// expanded stream (Teledisk's "td"), the expansion its recognise made into
// a fixed buffer of its own, which the layout points to. No byte at 2 GiB
// or more is read.
class StoredBytes {
public:
    StoredBytes(ImageFile& file, std::int64_t fileSize, const unsigned char* expansion = nullptr,
                std::int64_t expansionLength = 0)
        : image(&file),
          expanded(expansion),
          endsAt(expansion != nullptr ? expansionLength
                                      : (fileSize < kTwoGiB ? fileSize : kTwoGiB)) {}

    // Up to size bytes from position on into dest; yields how many
    // arrived, fewer at the end or when a read fails (error is then its
    // errno).
    std::size_t read(std::int64_t position, unsigned char* dest, std::size_t size,
                     int& error) const;

    // Where the stored bytes end: the file's size, at most 2 GiB, or the
    // expansion's length.
    std::int64_t end() const { return endsAt; }

    // The file of the image's set for cylinder and head (a KryoFlux stream
    // set), opened for reading; null where there is none. The caller closes it.
    std::FILE* openSetMember(int cylinder, int head) const {
        return image->openSetMember(cylinder, head);
    }

private:
    ImageFile* image;
    const unsigned char* expanded;  // nullptr: the file's bytes
    std::int64_t endsAt;
};

// ------------------------------------------------------------ the layout

// What the presented image holds of one track, and where the format finds
// it. start and records are the presentation's (set when the tracks are
// laid out); the rest is the format's own, set by its recognise.
struct ContainerTrack {
    std::uint32_t start = 0;    // the offset of its first record, 0 when it has none
    std::uint32_t data = 0;     // the stored position of its first sector's data
    std::uint32_t entries = 0;  // a format's own position for the track: NFD r1's track
                                // header, IMD's and TD0's track record (0: none stored)
    std::uint8_t records = 0;   // how many sector records it holds
    std::uint8_t sizeCode = 0;  // a container without IDs: the N of every sector
    std::uint8_t density = 0;   // a container without IDs: the density of every sector
};

// The records a presented track holds at most; a container that stores
// more sectors on one track is cut there.
constexpr int kMaxTrackRecords = 255;

// The data of one track that a format decodes rather than finds at a
// stored position (HFE's and HxC MFM's bit cells, flux): its sectors' data
// lies in TrackSectors::decoded, at most this many bytes.
constexpr std::int32_t kDecodedTrackBytes = 65536;

// Where a presented sector's data comes from.
enum class SectorData : std::uint8_t {
    stored,   // `data` is its position in the stored bytes
    fill,     // `fill` repeated: FDD's fill sectors, IMD's compressed records
    decoded,  // `data` is its offset in TrackSectors::decoded, which holds
              // all its `length` bytes
};

// One sector as the presented image holds it.
struct PresentedSector {
    unsigned char id[4];  // C, H, R, N
    unsigned char density;
    unsigned char deleted;
    unsigned char status;
    unsigned char fill;
    SectorData source;
    std::int32_t data;     // see source
    std::uint16_t length;  // of its data
};

// How many damage notes a file's info keeps; later ones are counted only.
constexpr int kMaxDamageNotes = 8;

// The counts of what a container stores beyond its sectors' records, which
// a format's descriptor names for d88info to tell.
enum class StoredCount : std::uint8_t {
    fillSectors,        // FDD: sectors stored as their fill byte alone
    retryCopies,        // NFD r1: copies stored after the sectors' data
    diagnosticEntries,  // NFD r1
    // IMD and TD0:
    compressedSectors,   // IMD: stored as one byte that fills them
    unavailableSectors,  // IMD: records of data that could not be read: no record
    deletedSectors,      // marked deleted data
    dataErrorSectors,    // read with a data CRC error: the status kStatusDataCrcError
    noDataSectors,       // TD0: an ID without data
    unallocatedSectors,  // TD0: left out as unallocated by DOS
    duplicateSectors,    // TD0: flagged as a repeated ID
    badTrackChecks,      // TD0: track headers whose check byte disagrees
    badDataChecks,       // TD0: sectors whose data disagrees with their check byte
    badBlocks,           // TD0: data blocks that decode to another length, or unknown
    droppedTracks,       // beyond the tracks a D88 image holds, or a cylinder and head again
    // Bit-cell images (HFE, HxC MFM): what the decoding of the tracks met.
    fmTracks,             // tracks whose sectors were found in IBM FM
    mfmTracks,            // tracks whose sectors were found in IBM MFM
    otherEncodingTracks,  // tracks said to be in an encoding other than IBM's: not decoded
    unmarkedTracks,       // tracks with cells and no sector found in them
    idCrcErrors,          // ID fields dropped for a bad CRC
    dataCrcErrors,        // sectors kept with the D88 status of a data CRC error
    idsWithoutData,       // good IDs with no data field behind them
    kinds                 // how many kinds there are
};
constexpr int kStoredCountKinds = static_cast<int>(StoredCount::kinds);

constexpr std::uint32_t countBit(StoredCount count) noexcept {
    return std::uint32_t{1} << static_cast<int>(count);
}

// A fault in a container's structure, found while its tracks were listed:
// "track 100 counts 256 sectors".
enum class DamageKind : std::uint8_t {
    tooManySectors,  // a track counts more sectors than a track holds (value: the count)
    tableCutShort,   // the file ends inside a track's table of sector IDs
    dataCutShort,    // IMD, TD0: the file ends inside a track's sectors (value: the track's
                     // place in the file, from 0)
    unknownField,    // IMD: a track holds a mode, head, size or record type no file holds
                     // (value: the track's place in the file)
    noEndMark,       // TD0: the file ends between tracks, before its end mark
    headerCutShort,  // IMD: the file ends in a track's header or maps (value: the track's
                     // place in the file)
    // In a format whose data positions follow from its table, header or
    // map (NFD, FDI, DIM), the file holds more than the data they account
    // for (value: the bytes past it), or less (dataPastEnd, value: the
    // bytes they account for past the file's end). The track noted is the
    // first whose sectors a wrong field can have shifted.
    dataUnaccounted,
    dataPastEnd,
};

struct DamageNote {
    DamageKind kind;
    std::int32_t track;
    std::int32_t value;
};

// What a flux format found of one track: how its dump holds it, the cell
// rate, and how its sectors came out of the revolutions. All 0 for the
// other formats.
struct TrackQuality {
    bool stored = false;                // the dump holds the track
    bool indexed = false;               // it was split at the index; false: one long revolution
    bool tooLong = false;               // refused: more flux than a track is read with
    bool mfm = false;                   // the encoding its sectors were found in
    std::uint8_t revolutions = 0;       // revolutions the dump holds
    std::uint8_t decoded = 0;           // revolutions decoded before nothing more could change
    std::uint8_t goodFirst = 0;         // sectors whose CRCs were good on the first revolution
    std::uint8_t goodLater = 0;         // ... on a later one only
    std::uint8_t neverGood = 0;         // ... on none: kept with the CRC-error status
    std::uint32_t cellUnits = 0;        // the cell found, in sixteenths of a ns
    std::uint32_t revolutionUnits = 0;  // the first revolution, index to index; 0 unindexed
    // Bit i % 8 of byte i / 8: the track's sector i came from a later revolution.
    std::uint8_t later[(kMaxTrackRecords + 7) / 8] = {};

    bool fromLater(int sector) const {
        return sector >= 0 && sector < kMaxTrackRecords &&
               ((later[sector / 8] >> (sector % 8)) & 1) != 0;
    }
};

// What a flux file says of itself: SCP's header fields, a KryoFlux
// stream's sample clock.
struct FluxInfo {
    std::uint8_t version = 0;  // SCP: major and minor in nibbles
    std::uint8_t diskType = 0;
    std::uint8_t revolutions = 0;  // SCP: the revolutions the header counts
    std::uint8_t flags = 0;
    std::uint8_t cellWidth = 0;
    std::uint8_t heads = 0;
    std::uint8_t resolution = 0;
    std::uint32_t checksum = 0;       // SCP: as stored
    std::uint32_t checksumFound = 0;  // the sum of the bytes from 0x10 to the end
    // SCP: each track's entry of the table, 0xFF where none.
    std::uint8_t entry[kMaxTracks] = {};
    // KryoFlux: the sample clock of the image's own stream, in mHz, and
    // whether the image's name is one of a set (trackCC.H.raw).
    std::int64_t sampleClockMilliHz = 0;
    bool setNamed = false;
};

// What a file's container says of itself beyond the D88 image of its
// sectors, for a tool that explains an image; worked out when the file is
// recognised, so that nothing is read again to tell it. The only record of
// the file's facts: the reader asks it for the format, the sizes and the
// header size too.
struct ContainerInfo {
    const Format* format = nullptr;  // nullptr: no file open
    std::int64_t fileSize = 0;       // the file's own size
    std::int64_t imageSize = 0;      // the presented D88 image's (a D88 file's is the file's)
    // A container without sector IDs (raw, DIP, FDI, DCP/DCU, DIM) stores
    // on each track of `cylinders` x `heads` sectors 1 to `sectors` of
    // `sectorSize` bytes; with fmTrack0, track 0 holds 26 single-density
    // sectors of 128 bytes instead. A map can mark tracks beyond the media
    // type's cylinders: `cylinders` then reaches the last. All 0 for D88,
    // NFD and FDD.
    std::int32_t cylinders = 0;
    std::int32_t heads = 0;
    std::int32_t sectors = 0;
    std::int32_t sectorSize = 0;
    bool fmTrack0 = false;
    // DCP/DCU: the file's size disagrees with its map and holds every track
    // of the geometry, so the map was not followed.
    bool mapIgnored = false;
    std::uint32_t typeCode = 0;  // DCP/DCU's and DIM's media type, FDI's drive type,
                                 // HFE's version
    // Bit-cell images: the header's bit rate (kbps) and rpm, and HFE's
    // track encoding and that of track 0 (-1 where it says none of its own).
    std::uint32_t bitRate = 0;
    std::uint32_t rpm = 0;
    std::int32_t trackEncoding = -1;
    std::int32_t track0Encoding = -1;
    // And the header's cylinders, sides and floppy interface mode.
    std::int32_t cellCylinders = 0;
    std::int32_t cellSides = 0;
    std::int32_t interfaceMode = -1;
    // FDI's and NFD's header size field, DIP's 256: where the stored
    // sectors start.
    std::uint32_t headerSize = 0;
    std::int32_t tracksWithSectors = 0;
    std::int32_t counts[kStoredCountKinds] = {};
    // NFD's comment or FDD's memo as stored (Shift_JIS, say), up to its
    // first NUL.
    unsigned char comment[256] = {};
    std::int32_t commentLength = 0;
    // Faults in the container's structure, the first kMaxDamageNotes of
    // them, and how many there were.
    DamageNote damage[kMaxDamageNotes] = {};
    std::int32_t damageCount = 0;
    // A flux format's: the file's own facts and each track's quality.
    FluxInfo flux;
    TrackQuality quality[kMaxTracks] = {};
    // IMD and TD0: what the file says of itself.
    char version[8] = {};         // "1.18" (IMD), "2.1" (TD0)
    char created[32] = {};        // IMD's header date as written; TD0's comment date
    std::uint32_t modes = 0;      // IMD: bit m for each track mode m; TD0: 1 FM, 2 MFM tracks
    std::uint32_t rate = 0;       // TD0: the data rate byte
    std::uint32_t encodings = 0;  // TD0: 1 raw, 2 pattern, 4 runs met
    bool compressed = false;      // TD0: "td"
    bool headerCheckFails = false;
    bool commentCheckFails = false;
    bool hasCommentBlock = false;
    // Why a file of a format that is read is not read at all (a disk that
    // decodes to more than the reader holds, a compression it does not
    // know); null when it is read.
    const char* refusal = nullptr;
    // A format whose data positions follow from its table (NFD), header
    // (FDI) or map (DIM), and whose file does not hold what they account
    // for, has every sector from suspectTrack on read from a place a wrong
    // field can have shifted: its sectors are read from a table that does
    // not match the file. Raw, DIP and DCP/DCU images are known by their
    // exact sizes, so what they are read by can't disagree with the file.
    const char* accountedBy = nullptr;     // "table", "header", "map"
    std::int64_t accountedBytes = 0;       // the data they account for
    std::int64_t unaccountedBytes = 0;     // the bytes the file holds past it
    std::int64_t missingBytes = 0;         // ... or the bytes of it past the file's end
    std::int32_t lastAccountedTrack = -1;  // the track that data ends with
    std::int32_t suspectTrack = -1;        // -1: what they account for agrees with the file

    bool tableMismatched() const { return suspectTrack >= 0; }

    std::int32_t count(StoredCount which) const { return counts[static_cast<int>(which)]; }
    void noteDamage(DamageKind kind, std::int32_t track, std::int32_t value) {
        if (damageCount < kMaxDamageNotes) damage[damageCount] = {kind, track, value};
        ++damageCount;
    }
};

// What a format's recognise finds: whether the file is of the format and,
// when it is, everything needed to present its sectors. A recognise fills
// nothing but the value it returns.
struct Layout {
    bool recognised = false;
    ContainerInfo info;  // the file's facts; format, sizes and counts are set later
    std::uint8_t writeProtect = 0;
    char name[kNameFieldSize] = {};  // the presented disk's name
    ContainerTrack tracks[kMaxTracks] = {};
    // A container whose stored bytes are an expansion of the file: the
    // format's own fixed buffer and how much of it holds them.
    const unsigned char* expansion = nullptr;
    std::int64_t expansionLength = 0;
    // IMD and TD0, whose expansion is the reader's one store of decoded
    // sectors: which decoding of the store it is (decoded_disk.h).
    std::uint32_t decoding = 0;
    // Set when the tracks are laid out: the presented image's media byte
    // (its length is the info's imageSize).
    std::uint8_t media = 0;
};

// The sectors of one presented track. Only one is kept, in the byte
// source's track cache (it holds the decoded data of a track).
struct TrackSectors {
    PresentedSector sectors[kMaxTrackRecords] = {};
    int count = 0;
    std::int64_t span = 0;  // the stored bytes its data takes, where tracks follow each other
    std::int32_t counts[kStoredCountKinds] = {};  // what the track stores beyond its records
    bool damaged = false;                         // a damage note was made of it
    TrackQuality quality;                         // a flux format's
    DamageNote damage = {};
    unsigned char decoded[kDecodedTrackBytes] = {};  // SectorData::decoded sectors' data

    void clear() {
        count = 0;
        span = 0;
        std::fill(counts, counts + kStoredCountKinds, 0);
        damaged = false;
        quality = TrackQuality();
    }
    void add(StoredCount which, std::int32_t n) { counts[static_cast<int>(which)] += n; }
    void noteDamage(DamageKind kind, std::int32_t track, std::int32_t value) {
        damaged = true;
        damage = {kind, track, value};
    }
};

// What a format's listing of a track is asked for.
struct TrackRequest {
    int track;
    int limit;      // the most records to list
    bool wantSpan;  // the layout is being made: count everything the track stores
};

// ------------------------------------------------------------ the descriptor

// How a format's file is read.
enum class Presentation : std::uint8_t {
    file,     // a D88 file: the file is its own image
    sectors,  // its sectors are presented as the D88 image that holds them
    none,     // named, not read: it presents nothing, and d88info says so
};

// What kind of thing a named, unread format is, for the words d88info
// says of it.
enum class Kind : std::uint8_t {
    diskImage,  // a disk image of sectors
    bitCells,   // a track image of bit cells
    flux,       // a flux image
    archive,    // an archive: the image is to be taken out of it first
};

struct Format {
    // The name d88info's format line starts with and the page lists:
    // "NFD r1", "DCP/DCU", "SCP".
    const char* name;
    // Its value for d88info's JSON "container": "NFD r1", "DCP".
    const char* key;
    Presentation presentation;
    Kind kind;
    // The words in brackets after the name on d88info's format line, where
    // describe is null: "T98-Next", "SuperCard Pro"; null for none.
    const char* aside;

    // Recognition: whether the file is of this format, judged from its
    // first bytes and its size; a format whose tracks are records of
    // varying length (IMD, TD0) reads them once through file here, to
    // index where each track starts. error becomes the errno of a read
    // that failed (the file is then of no format). Fills nothing but the
    // layout it returns.
    Layout (*recognise)(const FileStart& start, const StoredBytes& file, int& error);

    // The sectors of one track into list (cleared first), at most
    // request.limit of them, read through file. Null for the formats that
    // present no sectors of their own.
    void (*listTrack)(const Layout& layout, const StoredBytes& file, const TrackRequest& request,
                      TrackSectors& list, int& error);

    // What d88info's format line says after the name: written into text
    // (at most size bytes, NUL-terminated), e.g. " (T98-Next)" or
    // ", 1,021,696 bytes: ...". Null: the aside in brackets.
    void (*describe)(const ContainerInfo& info, char* text, std::size_t size);

    // What d88info calls the stored comment: "comment", "memo".
    const char* commentLabel;
    // The stored counts d88info tells for it (countBit of each).
    std::uint32_t toldCounts;
    // Its tracks' data follow each other from the info's headerSize on:
    // each track's starts where the span of the one before ends (NFD).
    bool dataFollows;
};

// The formats in the order recognition tries them (table.cpp), and how
// many there are.
const Format* const* formatsInOrder(int& count);

// The format of a D88 file, which is its own image.
extern const Format kD88Format;

// "1,021,696": value with its thousands grouped, into text of size bytes.
void groupedDigits(std::int64_t value, char* text, std::size_t size);

// Where what a table accounts for does not match the file, and how: "the
// table accounts for 1,019,624 bytes of data, the file holds 6,400 more
// after track 153; every sector from track 0 on can be read from the
// wrong place". Into text of size bytes; "" where they agree.
void tableMismatchText(const ContainerInfo& info, char* text, std::size_t size);

// Notes in info that the file holds `held` bytes of data where its table
// accounts for `accounted`, ending with track lastTrack: every sector from
// suspectTrack on is suspect. Nothing where they agree.
void noteTableMismatch(ContainerInfo& info, const char* accountedBy, std::int64_t accounted,
                       std::int64_t held, std::int32_t lastTrack, std::int32_t suspectTrack);

}  // namespace d88

#endif
