#include "named_images.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace imagebuilder {

namespace {

// The tracks the cutter reads, in the order they lie in the file.
const int kCutTracks[] = {1, 12, 13, 21, 22, 23, 91, 92, 150, 151, 152, 153};

// Only the tracks the cutter reads, to keep the images small.
Disk miniDisk(char letter, char tag = 0) {
    const Disk full = softwareDisk(letter, tag);
    Disk d;
    d.name = full.name;
    d.media = full.media;
    for (const int t : kCutTracks) d.track(t, full.tracks.at(t));
    return d;
}

// Track 1 and the first two sectors of PROG's run, nothing else.
Disk tinyDisk(char letter) {
    Disk d;
    d.track(1, Track{{idSector(static_cast<std::uint8_t>(letter))}});
    d.track(150, sequentialTrack(letter, 150, 1, 2));
    return d;
}

Disk bareDisk(std::uint32_t size) {
    Disk d;
    d.size = size;
    return d;
}

// One track of two 256-byte sectors; the size field as given.
Disk smallDisk(std::uint32_t size) {
    Disk d;
    d.track(0, sequentialTrack('A', 0, 1, 2));
    d.size = size;
    return d;
}

constexpr std::uint32_t kSmallDiskSize = 0x2B0 + 2 * 272;

Bytes withTail(Bytes bytes, std::size_t extra, std::uint8_t fill = 0) {
    bytes.resize(bytes.size() + extra, fill);
    return bytes;
}

Bytes cutTo(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A disk name whose first 16 bytes read as a sector record: C, H, R, N,
// the count and the data length. A walk that runs off the end of the disk
// before it meets this header as one.
std::string nameAsRecord(int c, int h, int r, int n, std::uint16_t count, std::uint16_t length) {
    std::string name(16, '\0');
    name[0] = static_cast<char>(c);
    name[1] = static_cast<char>(h);
    name[2] = static_cast<char>(r);
    name[3] = static_cast<char>(n);
    name[4] = static_cast<char>(count & 0xFF);
    name[5] = static_cast<char>(count >> 8);
    name[14] = static_cast<char>(length & 0xFF);
    name[15] = static_cast<char>(length >> 8);
    return name;
}

// ------------------------------------------------------ the software's disks

void wholeDisks(std::vector<NamedImage>& out) {
    out.push_back({"disk-a", build({miniDisk('A')})});
    out.push_back({"disks-a-b", build({miniDisk('A'), tinyDisk('B')})});
    out.push_back({"disks-b-a-c", build({tinyDisk('B'), tinyDisk('A'), tinyDisk('C')})});
    Disk second = miniDisk('A', '2');
    second.tracks.erase(150);  // its PROG is not found, so the first disk's stays
    out.push_back({"disk-a-twice-second-without-prog", build({tinyDisk('A'), second})});
    out.push_back({"lowercase-a", build({miniDisk('a')})});
    out.push_back({"64-tiny-disks-a", build(std::vector<Disk>(64, tinyDisk('A')))});
}

void damagedCuts(std::vector<NamedImage>& out) {
    Disk shortProg = miniDisk('A');
    shortProg.tracks[150].sectors.erase(shortProg.tracks[150].sectors.begin() + 10);
    out.push_back({"prog-short", build({shortProg})});

    Disk noProg = miniDisk('A');
    noProg.tracks.erase(150);
    out.push_back({"no-track-150", build({noProg})});

    Disk counts = miniDisk('A');
    counts.tracks[12].sectors[0].count = 0;
    counts.tracks[21].sectors[3].count = 2;
    counts.tracks[91].sectors[0].count = 0;
    counts.tracks[91].sectors[1].count = 2;
    out.push_back({"lying-counts", build({counts})});

    Disk lengths = miniDisk('A');
    lengths.tracks[150].sectors[4].dataLength = 300;
    lengths.tracks[12].sectors[23].data.resize(100);
    lengths.tracks[22].sectors[0].dataLength = 0;
    out.push_back({"lying-lengths", build({lengths})});

    // DATA's third sector is short after PROG filled the buffer.
    Disk shortData = miniDisk('A');
    shortData.tracks[12].sectors[23].data.resize(100);
    out.push_back({"data-short-after-prog", build({shortData})});

    Disk heads = miniDisk('A');
    for (Sector& s : heads.tracks[21].sectors) s.h = 2;  // any nonzero head is side 1
    out.push_back({"head-2-on-track-21", build({heads})});

    const Bytes whole = build({miniDisk('A')});
    out.push_back({"truncated", cutTo(whole, whole.size() - 20000)});
}

void recognition(std::vector<NamedImage>& out) {
    Disk shortId = tinyDisk('A');
    shortId.tracks[1].sectors[0].data.resize(15);
    out.push_back({"short-id-after-b", build({tinyDisk('B'), shortId})});

    Disk oneByteId = tinyDisk('A');
    oneByteId.tracks[1].sectors[0].data.resize(1);
    out.push_back({"one-byte-id-after-b", build({tinyDisk('B'), oneByteId})});

    Disk offByOne = tinyDisk('A');
    offByOne.tracks[1].sectors[0] = idSector('A', ":kestivoPC-9802");
    out.push_back({"signature-one-byte-off", build({offByOne})});

    Disk noId = miniDisk('A');
    noId.tracks.erase(1);
    out.push_back({"no-track-1", build({noId})});
}

// ------------------------------------------------------------------ the scan

void scans(std::vector<NamedImage>& out) {
    out.push_back({"empty", {}});
    out.push_back({"687-bytes", Bytes(687, 0)});
    out.push_back({"bare-header", build({Disk{}})});
    out.push_back({"size-zero", build({bareDisk(0)})});
    out.push_back({"65-headers", build(std::vector<Disk>(65, bareDisk(0x2B0)))});
    out.push_back({"zero-header-after-two-disks",
                   withTail(build(std::vector<Disk>(2, smallDisk(kSmallDiskSize))), 688)});
    out.push_back(
        {"size-2-31-ends-the-scan", build({smallDisk(0x80000000u), smallDisk(kSmallDiskSize)})});
    out.push_back({"size-2-32-less-1-ends-the-scan",
                   build({smallDisk(0xFFFFFFFFu), smallDisk(kSmallDiskSize)})});
    out.push_back({"size-past-the-end-of-the-file", build({smallDisk(0x100000)})});

    // Disk 0 says it is a sector shorter than it is: disk 1's header is
    // read from inside disk 0's last sector.
    Disk first;
    first.track(0, sequentialTrack('A', 0, 1, 4));
    first.size = 0x2B0 + 3 * 272;
    Bytes inside = build({first});
    std::memcpy(inside.data() + 0x2B0 + 3 * 272, "SECOND", 6);
    out.push_back({"size-short-of-the-data", inside});

    out.push_back({"trailing-bytes", withTail(build({tinyDisk('A')}), 687, 0xFF)});
}

// ---------------------------------------------------------- the track table

void trackTables(std::vector<NamedImage>& out) {
    Disk sizes = tinyDisk('A');
    sizes.size = 0xFFFFFFFFu;
    sizes.trackOffsets[150] = 0xFFFFFD50u;
    sizes.trackOffsets[151] = 0x7FFFFFFFu;
    out.push_back({"huge-size-and-offsets", build({tinyDisk('B'), sizes})});

    Disk beyond = tinyDisk('A');
    beyond.size = 0x2B0;  // every track lies past the disk's end
    out.push_back({"tracks-past-size", build({beyond})});

    // Track 1 starts exactly where the size field ends the disk, and one
    // byte past it.
    Disk two;
    two.track(0, sequentialTrack('A', 0));
    two.track(1, sequentialTrack('A', 1));
    Disk atSize = two;
    atSize.size = 0x2B0 + 26 * 272;
    out.push_back({"track-offset-equal-to-the-size", build({atSize})});
    Disk pastSize = two;
    pastSize.size = 0x2B0 + 26 * 272 - 1;
    out.push_back({"track-offset-one-past-the-size", build({pastSize})});

    // Disk 1's table points 2^32 - 688 on, back onto a record made to
    // match inside disk 0, if the offset were taken as signed.
    Disk withRoom;
    withRoom.track(0, Track{{sector(0, 0, 1, 3, 1024)}});
    Bytes back = build({withRoom});
    const unsigned char record[16] = {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0};
    std::memcpy(back.data() + back.size() - 688, record, 16);
    std::memcpy(back.data() + back.size() - 688 + 16, "EVIL", 4);
    Disk pointsBack;
    pointsBack.size = 0xFFFFFFFFu;
    pointsBack.trackOffsets[0] = 0xFFFFFD50u;
    const Bytes tail = build({pointsBack});
    back.insert(back.end(), tail.begin(), tail.end());
    out.push_back({"track-offset-2-32-less-688", back});

    // The disk's offset plus a track offset reach 2^31.
    Disk reach;
    reach.size = 0x7FFFFFFFu;
    reach.trackOffsets[0] = 0x7FFFFFFFu;
    out.push_back({"offsets-reach-2-31", build({tinyDisk('B'), reach})});
}

// ------------------------------------------------------------ sector records

void records(std::vector<NamedImage>& out) {
    // One disk, a lie on each track.
    Disk lies;
    lies.track(0, Track{{withCount(sector(0, 0, 1, 1, 256), 0), sector(0, 0, 2, 1, 256)}});
    lies.track(1, Track{{sector(0, 1, 1, 1, 256), withCount(sector(0, 1, 2, 1, 256), 0),
                         sector(0, 1, 3, 1, 256)}});
    lies.track(2,
               Track{{withCount(sector(1, 0, 1, 1, 256), 2), withCount(sector(1, 0, 2, 1, 256), 2),
                      withCount(sector(1, 0, 3, 1, 256), 2)}});
    lies.track(3,
               Track{{withCount(sector(1, 1, 1, 1, 256), 9), withCount(sector(1, 1, 2, 1, 256), 2),
                      withCount(sector(1, 1, 3, 1, 256), 9)}});
    lies.track(4, Track{{sector(2, 0, 1, 1, 100), sector(2, 0, 2, 1, 300), sector(2, 0, 3, 1, 0)}});
    lies.track(5, Track{{sector(2, 1, 1, 1, 256, 0x11), sector(2, 1, 1, 1, 256, 0x22)}});
    lies.track(6, Track{{sector(9, 0, 1, 1, 256), sector(3, 1, 2, 1, 256)}});  // others' C, H
    lies.track(7, Track{{withCount(sector(3, 1, 1, 1, 16), 0), withCount(sector(3, 1, 2, 1, 16), 0),
                         withCount(sector(3, 1, 3, 1, 16), 2), sector(3, 1, 4, 1, 16)}});
    lies.track(8, Track{{withCount(sector(4, 0, 1, 1, 256), 50)}});  // the walk runs on
    out.push_back({"lying-records", build({lies})});

    Disk codes;
    for (int n = 0; n < 4; ++n) codes.track(n, sequentialTrack('X', n, 1, 3, n));
    Track wide = sequentialTrack('X', 4, 1, 2);
    for (Sector& s : wide.sectors) s.n = 24;
    codes.track(4, wide);
    out.push_back({"size-codes", build({codes})});

    // Track 20 holds 30 sectors, its R 1 longer than its size code says;
    // track 22 lacks R 3, and track 23's R 2 is a byte short.
    Disk runs;
    runs.track(20, sequentialTrack('A', 20, 1, 30));
    runs.tracks[20].sectors[0].data.resize(400, 0x77);
    runs.track(21, sequentialTrack('A', 21));
    runs.track(22, sequentialTrack('A', 22));
    runs.tracks[22].sectors.erase(runs.tracks[22].sectors.begin() + 2);
    runs.track(23, sequentialTrack('A', 23));
    runs.tracks[23].sectors[1].data.resize(255);
    out.push_back({"runs-with-holes", build({runs})});

    // A record, and the data of the last sector, cut short by the end of the file.
    const Bytes three = build({[] {
        Disk d;
        d.track(0, sequentialTrack('A', 0, 1, 3));
        return d;
    }()});
    for (const std::size_t cut : {1, 8, 15}) {
        out.push_back({"record-cut-short-after-" + std::to_string(cut) + "-bytes",
                       cutTo(three, 0x2B0 + 2 * 272 + cut)});
    }
    out.push_back({"data-cut-short", cutTo(three, three.size() - 56)});
    Disk longer;
    longer.track(0, Track{{withDataLength(sector(0, 0, 1, 1, 40), 256)}});
    out.push_back({"data-length-past-the-end-of-the-file", build({longer})});
}

// ------------------------------------------------- walks and the disk's end

void diskEnds(std::vector<NamedImage>& out) {
    // Disk A's last track lost R 10 and its counts still say 26: the walk
    // for R 10 runs off disk A into disk B, whose header reads as a record
    // for the same address.
    Disk lost = miniDisk('A');
    auto& last = lost.tracks[153].sectors;
    last.erase(last.begin() + 9);
    for (Sector& s : last) s.count = 26;
    Disk next = tinyDisk('B');
    next.name = nameAsRecord(76, 1, 10, 1, 26, 256);
    out.push_back({"walk-runs-into-the-next-disk", build({lost, next})});

    // Track 1 of disk A starts where disk A ends, at disk B's header.
    Disk empty = tinyDisk('A');
    empty.tracks.erase(1);
    const std::size_t emptySize = build({empty}).size();
    empty.trackOffsets[1] = static_cast<std::uint32_t>(emptySize);
    Disk identified = tinyDisk('B');
    identified.name = nameAsRecord(0, 1, 1, 1, 1, 256);
    out.push_back({"track-at-the-disk-end-before-the-next-disk", build({empty, identified})});

    // The last sector of disk A says it is longer than what is left of it.
    Disk longLast = tinyDisk('A');
    longLast.tracks[150].sectors[1].dataLength = 1000;
    out.push_back({"last-sector-longer-than-its-disk", build({longLast, tinyDisk('B')})});

    // 64 disks whose track table entries all point at their one record,
    // whose count never ends a walk; each header after it reads as one more
    // such record, whose data is the rest of the header.
    Disk chained;
    chained.name = nameAsRecord(0xEE, 0, 1, 1, 0xFFFF, 0x2B0 - 16);
    chained.track(0, Track{{withCount(sector(0xEE, 0, 2, 1, 16), 0xFFFF)}});
    for (int t = 1; t < 164; ++t) chained.trackOffsets[t] = 0x2B0;
    out.push_back({"64-disks-whose-tracks-chain", build(std::vector<Disk>(64, chained))});
}

// ---------------------------------------------- walks of a 64 KiB window

void put16(Bytes& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void putRecord(Bytes& out, std::size_t at, int track, int r, std::uint16_t length) {
    out[at] = static_cast<std::uint8_t>(track / 2);
    out[at + 1] = static_cast<std::uint8_t>(track % 2);
    out[at + 2] = static_cast<std::uint8_t>(r);
    out[at + 3] = 1;
    put16(out, at + 4, 2);  // two sectors in the track
    put16(out, at + 14, length);
}

void windowEdges(std::vector<NamedImage>& out) {
    // Tracks 0 to 31 of one disk, each two records long: the first one's
    // data reaches so far that the second record ends 64 KiB from the
    // track's start, give or take: 16 bytes short of it for track 0, one
    // byte more for each track after, 15 bytes past it for track 31. Their
    // first records lie 32 bytes apart, the data of each running over the
    // records of the tracks after it.
    constexpr std::size_t kFirsts = 0x2B0;
    constexpr std::size_t kWindow = 65536;
    constexpr int kTracks = 32;
    const std::size_t seconds = kFirsts + kWindow - 16 - 16;  // track 0's second record
    Bytes bytes(seconds + 33 * kTracks + 16, 0);
    for (int t = 0; t < kTracks; ++t) {
        const std::size_t first = kFirsts + 32 * static_cast<std::size_t>(t);
        const std::size_t second = seconds + 33 * static_cast<std::size_t>(t);
        putRecord(bytes, first, t, 1, static_cast<std::uint16_t>(second - first - 16));
        putRecord(bytes, second, t, 2, 16);
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(second + 16), 16,
                    static_cast<std::uint8_t>(t));
        const std::size_t entry = 0x20 + 4 * static_cast<std::size_t>(t);
        put16(bytes, entry, static_cast<std::uint32_t>(first));
    }
    put16(bytes, 0x1C, static_cast<std::uint32_t>(bytes.size()));
    put16(bytes, 0x1E, static_cast<std::uint32_t>(bytes.size() >> 16));
    out.push_back({"records-astride-64-kib-from-their-track-start", bytes});
}

// ---------------------------------------------------- the other containers

// Disk A's identification track, DATA's tracks and PROG's, named: what an
// NFD r0 image holds within 128 KiB beside its table.
Disk compactDisk() {
    const Disk full = softwareDisk('A');
    Disk d;
    d.name = full.name;
    d.media = full.media;
    for (const int t : {1, 12, 13, 150, 151, 152, 153}) d.track(t, full.tracks.at(t));
    return d;
}

// The same on the tracks of 2 cylinders, track 0 in single density.
Disk firstCylinders() {
    Disk d = softwareDisk('A');
    d.tracks.erase(d.tracks.lower_bound(4), d.tracks.end());
    for (Sector& s : d.tracks[0].sectors) s.density = 0x40;
    return d;
}

// Changes the byte at `at` of the container.
Bytes patched(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

Bytes put32At(Bytes bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// Where the data of track t's sector R r starts in a container.
std::size_t dataOf(const Bytes& container, int t, int r) {
    const Bytes data = sectorBytes('A', t, r, 256);
    const auto at = std::search(container.begin(), container.end(), data.begin(), data.end());
    return static_cast<std::size_t>(at - container.begin());
}

void nfdImages(std::vector<NamedImage>& out) {
    const Disk a = compactDisk();
    const Bytes r0 = buildNfdR0(a);
    out.push_back({"nfd-r0", r0});
    Disk damaged = a;
    damaged.writeProtect = 0x10;
    damaged.tracks[12].sectors[3].c = 0xFF;  // an empty slot
    damaged.tracks[13].sectors[0].c = 99;    // a C that is not the track's
    damaged.tracks[151].sectors[2].deleted = 0x10;
    damaged.tracks[151].sectors[3].status = 0xB0;
    damaged.tracks[151].sectors[4].density = 0x40;
    out.push_back({"nfd-r0-slots-that-differ", buildNfdR0(damaged)});
    // Track 150's third slot says N 9; no later data has a place.
    out.push_back({"nfd-r0-size-code-9", patched(r0, 0x120 + (150 * 26 + 2) * 16 + 3, 9)});
    out.push_back({"nfd-r0-cut-in-a-sector", cutTo(r0, dataOf(r0, 150, 3) + 100)});
    // The header size falls inside track 12's slots: the data starts there.
    out.push_back({"nfd-r0-header-in-the-slots", put32At(r0, 0x110, 0x120 + 12 * 416 + 40)});

    const Bytes r1 = buildNfdR1(a);
    out.push_back({"nfd-r1", r1});
    const std::map<int, NfdR1Track> extras = {
        {1, {{{0, 2}, {25, 1}}, {{300, 1}, {20, 0}}}},
        {13, {{}, {{1000, 0}}}},
        {150, {{{1, 3}, {4, 255}}, {}}},
    };
    out.push_back({"nfd-r1-retries-and-diagnostics", buildNfdR1(a, extras)});
    Disk big = a;
    Track many;
    for (int r = 0; r < 256; ++r) many.sectors.push_back(sector(6, 0, r, 0, 128));
    big.track(12, many);
    out.push_back({"nfd-r1-track-of-256-sectors", buildNfdR1(big)});
    out.push_back({"nfd-r1-cut-in-a-sector", cutTo(r1, dataOf(r1, 150, 3) + 100)});
    out.push_back({"nfd-r1-cut-in-a-track-header", cutTo(r1, 0x3C0 + 432 + 100)});
    // The file ends 2 bytes into track 126's position, whose bytes there
    // would point at a track header of 4 sectors, data from byte 0 on.
    Bytes cutPosition(0x120 + 4 * 126 + 2, 0);
    std::copy_n("T98FDDIMAGE.R1", 14, cutPosition.begin());
    cutPosition[0x40] = 4;  // sectors
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t entry[5] = {0, 1, static_cast<std::uint8_t>(i + 1), 1, 1};
        std::copy_n(entry, 5, cutPosition.begin() + 0x50 + 16 * static_cast<std::ptrdiff_t>(i));
    }
    cutPosition[0x120 + 4 * 126] = 0x40;
    out.push_back({"nfd-r1-cut-in-a-track-position", cutPosition});
}

void fddImages(std::vector<NamedImage>& out) {
    const Disk a = compactDisk();
    const Bytes fdd = buildFdd(a);
    out.push_back({"fdd", fdd});
    Disk fills = a;
    fills.tracks[12].sectors[4].data.assign(256, 0x00);
    fills.tracks[150].sectors[0].data.assign(256, 0x4E);
    fills.tracks[150].sectors[25].data.assign(256, 0xE5);
    fills.tracks[13].sectors[2].c = 0xFF;  // an unused entry
    fills.tracks[13].sectors[3].c = 99;
    out.push_back({"fdd-reversed-with-fill-sectors", buildFdd(fills, {true, true})});
    out.push_back({"fdd-fill-sectors-at-0", buildFdd(fills, {false, true, 0})});
    const Bytes reversed = buildFdd(a, {true});
    out.push_back(
        {"fdd-reversed-cut-in-a-sector", cutTo(reversed, dataOf(reversed, 13, 10) + 100)});
    out.push_back({"fdd-cut-in-its-table", cutTo(fdd, 0xDC + 150 * 312 + 30)});
}

void unnumberedImages(std::vector<NamedImage>& out) {
    const Disk a = compactDisk();
    const Geometry twoCylinders = {2, 26, 1, false};
    const Bytes fdi = buildFdi(firstCylinders(), twoCylinders);
    out.push_back({"fdi-2-cylinders", fdi});
    // The same body as 4 cylinders of one side: tracks 0, 2, 4 and 6.
    out.push_back({"fdi-one-side", put32At(put32At(fdi, 0x18, 1), 0x1C, 4)});
    const Bytes whole = buildFdi(uniformSoftwareDisk('A'), {77, 26, 1, false});
    out.push_back({"fdi-cut-short", cutTo(whole, 0x1C000)});
    out.push_back({"fdi-whose-body-size-is-off", put32At(fdi, 0x0C, 4 * 26 * 256 + 1)});

    const Geometry hdb = {77, 26, 1, true};
    const Geometry uniform = {77, 26, 1, false};
    out.push_back({"dcp-0x11", buildDcp(firstCylinders(), 0x11, hdb)});
    out.push_back({"dcp-0x21", buildDcp(a, 0x21, uniform)});
    // The map marks track 0 as well, which is not stored: the size agrees
    // with no reading, so this is no DCP image.
    out.push_back({"dcp-map-off-by-a-track",
                   buildDcp(a, 0x21, uniform,
                            {std::nullopt, std::set<int>{0, 1, 12, 13, 150, 151, 152, 153}})});
    out.push_back({"dim-17", buildDim(a, 17, uniform)});
    out.push_back(
        {"dim-17-cut-in-a-sector", cutTo(buildDim(a, 17, uniform), 0x100 + 3 * 26 * 256 + 300)});
    const Geometry hdm = {77, 8, 3, false};
    Disk kilobytes = geometryDisk(hdm, 0x20);
    kilobytes.tracks.erase(kilobytes.tracks.lower_bound(12), kilobytes.tracks.end());
    out.push_back({"dim-0", buildDim(kilobytes, 0, hdm)});
}

}  // namespace

std::vector<NamedImage> namedContainers() {
    std::vector<NamedImage> out;
    nfdImages(out);
    fddImages(out);
    unnumberedImages(out);
    return out;
}

std::vector<NamedImage> namedImages() {
    std::vector<NamedImage> out;
    wholeDisks(out);
    damagedCuts(out);
    recognition(out);
    scans(out);
    trackTables(out);
    records(out);
    diskEnds(out);
    windowEdges(out);
    return out;
}

}  // namespace imagebuilder
