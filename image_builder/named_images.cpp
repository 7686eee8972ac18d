#include "named_images.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cell_encoder.h"
#include "flux_images.h"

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

void wholeDisks(std::vector<NamedImageFactory>& out) {
    out.push_back({"disk-a", [] { return build({miniDisk('A')}); }});
    out.push_back({"disks-a-b", [] { return build({miniDisk('A'), tinyDisk('B')}); }});
    out.push_back({"disks-b-a-c", [] {
                       return build({tinyDisk('B'), tinyDisk('A'), tinyDisk('C')});
                   }});
    out.push_back({"disk-a-twice-second-without-prog", [] {
                       // Its PROG is not found, so the first disk's stays.
                       Disk second = miniDisk('A', '2');
                       second.tracks.erase(150);
                       return build({tinyDisk('A'), second});
                   }});
    out.push_back({"lowercase-a", [] { return build({miniDisk('a')}); }});
    out.push_back({"64-tiny-disks-a", [] { return build(std::vector<Disk>(64, tinyDisk('A'))); }});
}

// Disk A cut down to the tracks the cutter reads, changed as given.
Bytes changedDiskA(const std::function<void(Disk&)>& change) {
    Disk d = miniDisk('A');
    change(d);
    return build({d});
}

void damagedCuts(std::vector<NamedImageFactory>& out) {
    out.push_back({"prog-short", [] {
                       return changedDiskA([](Disk& d) {
                           d.tracks[150].sectors.erase(d.tracks[150].sectors.begin() + 10);
                       });
                   }});
    out.push_back(
        {"no-track-150", [] { return changedDiskA([](Disk& d) { d.tracks.erase(150); }); }});
    out.push_back({"lying-counts", [] {
                       return changedDiskA([](Disk& d) {
                           d.tracks[12].sectors[0].count = 0;
                           d.tracks[21].sectors[3].count = 2;
                           d.tracks[91].sectors[0].count = 0;
                           d.tracks[91].sectors[1].count = 2;
                       });
                   }});
    out.push_back({"lying-lengths", [] {
                       return changedDiskA([](Disk& d) {
                           d.tracks[150].sectors[4].dataLength = 300;
                           d.tracks[12].sectors[23].data.resize(100);
                           d.tracks[22].sectors[0].dataLength = 0;
                       });
                   }});
    // DATA's third sector is short after PROG filled the buffer.
    out.push_back(
        {"data-short-after-prog",
         [] { return changedDiskA([](Disk& d) { d.tracks[12].sectors[23].data.resize(100); }); }});
    out.push_back({"head-2-on-track-21", [] {
                       return changedDiskA([](Disk& d) {
                           for (Sector& s : d.tracks[21].sectors) s.h = 2;  // any nonzero is side 1
                       });
                   }});
    out.push_back({"truncated", [] {
                       const Bytes whole = build({miniDisk('A')});
                       return cutTo(whole, whole.size() - 20000);
                   }});
}

// Disk B, then a tiny disk A whose identification sector is cut to length.
Bytes shortIdAfterB(std::size_t length) {
    Disk shortId = tinyDisk('A');
    shortId.tracks[1].sectors[0].data.resize(length);
    return build({tinyDisk('B'), shortId});
}

void recognition(std::vector<NamedImageFactory>& out) {
    out.push_back({"short-id-after-b", [] { return shortIdAfterB(15); }});
    out.push_back({"one-byte-id-after-b", [] { return shortIdAfterB(1); }});
    out.push_back({"signature-one-byte-off", [] {
                       Disk offByOne = tinyDisk('A');
                       offByOne.tracks[1].sectors[0] = idSector('A', ":kestivoPC-9802");
                       return build({offByOne});
                   }});
    out.push_back({"no-track-1", [] { return changedDiskA([](Disk& d) { d.tracks.erase(1); }); }});
}

// ------------------------------------------------------------------ the scan

void scans(std::vector<NamedImageFactory>& out) {
    out.push_back({"empty", [] { return Bytes(); }});
    out.push_back({"687-bytes", [] { return Bytes(687, 0); }});
    out.push_back({"bare-header", [] { return build({Disk{}}); }});
    out.push_back({"size-zero", [] { return build({bareDisk(0)}); }});
    out.push_back({"65-headers", [] { return build(std::vector<Disk>(65, bareDisk(0x2B0))); }});
    out.push_back({"zero-header-after-two-disks", [] {
                       return withTail(build(std::vector<Disk>(2, smallDisk(kSmallDiskSize))), 688);
                   }});
    out.push_back({"size-2-31-ends-the-scan", [] {
                       return build({smallDisk(0x80000000u), smallDisk(kSmallDiskSize)});
                   }});
    out.push_back({"size-2-32-less-1-ends-the-scan", [] {
                       return build({smallDisk(0xFFFFFFFFu), smallDisk(kSmallDiskSize)});
                   }});
    out.push_back({"size-past-the-end-of-the-file", [] { return build({smallDisk(0x100000)}); }});

    // Disk 0 says it is a sector shorter than it is: disk 1's header is
    // read from inside disk 0's last sector.
    out.push_back({"size-short-of-the-data", [] {
                       Disk first = diskWithTrack(0, sequentialTrack('A', 0, 1, 4));
                       first.size = 0x2B0 + 3 * 272;
                       Bytes inside = build({first});
                       std::memcpy(inside.data() + 0x2B0 + 3 * 272, "SECOND", 6);
                       return inside;
                   }});

    out.push_back({"trailing-bytes", [] { return withTail(build({tinyDisk('A')}), 687, 0xFF); }});
}

// ---------------------------------------------------------- the track table

void trackTables(std::vector<NamedImageFactory>& out) {
    out.push_back({"huge-size-and-offsets", [] {
                       Disk sizes = tinyDisk('A');
                       sizes.size = 0xFFFFFFFFu;
                       sizes.trackOffsets[150] = 0xFFFFFD50u;
                       sizes.trackOffsets[151] = 0x7FFFFFFFu;
                       return build({tinyDisk('B'), sizes});
                   }});
    out.push_back({"tracks-past-size", [] {
                       Disk beyond = tinyDisk('A');
                       beyond.size = 0x2B0;  // every track lies past the disk's end
                       return build({beyond});
                   }});

    // Track 1 starts exactly where the size field ends the disk, and one
    // byte past it.
    out.push_back({"track-offset-equal-to-the-size", [] {
                       Disk atSize = twoTrackDisk();
                       atSize.size = 0x2B0 + 26 * 272;
                       return build({atSize});
                   }});
    out.push_back({"track-offset-one-past-the-size", [] {
                       Disk pastSize = twoTrackDisk();
                       pastSize.size = 0x2B0 + 26 * 272 - 1;
                       return build({pastSize});
                   }});

    out.push_back({"track-offset-2-32-less-688", trackOffsetBackIntoTheDiskBefore});

    // The disk's offset plus a track offset reach 2^31.
    out.push_back({"offsets-reach-2-31", [] {
                       Disk reach;
                       reach.size = 0x7FFFFFFFu;
                       reach.trackOffsets[0] = 0x7FFFFFFFu;
                       return build({tinyDisk('B'), reach});
                   }});
}

// ------------------------------------------------------------ sector records

// One disk, a lie on each track.
Disk lyingRecords() {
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
    return lies;
}

// Track 0 of three sectors, as a one-disk image.
Bytes threeSectors() {
    return build({diskWithTrack(0, sequentialTrack('A', 0, 1, 3))});
}

void records(std::vector<NamedImageFactory>& out) {
    out.push_back({"lying-records", [] { return build({lyingRecords()}); }});

    out.push_back({"size-codes", [] {
                       Disk codes;
                       for (int n = 0; n < 4; ++n) codes.track(n, sequentialTrack('X', n, 1, 3, n));
                       Track wide = sequentialTrack('X', 4, 1, 2);
                       for (Sector& s : wide.sectors) s.n = 24;
                       codes.track(4, wide);
                       return build({codes});
                   }});

    // Track 20 holds 30 sectors, its R 1 longer than its size code says;
    // track 22 lacks R 3, and track 23's R 2 is a byte short.
    out.push_back({"runs-with-holes", [] {
                       Disk runs;
                       runs.track(20, sequentialTrack('A', 20, 1, 30));
                       runs.tracks[20].sectors[0].data.resize(400, 0x77);
                       runs.track(21, sequentialTrack('A', 21));
                       runs.track(22, sequentialTrack('A', 22));
                       runs.tracks[22].sectors.erase(runs.tracks[22].sectors.begin() + 2);
                       runs.track(23, sequentialTrack('A', 23));
                       runs.tracks[23].sectors[1].data.resize(255);
                       return build({runs});
                   }});

    // A record, and the data of the last sector, cut short by the end of the file.
    for (const std::size_t cut : {1, 8, 15}) {
        out.push_back({"record-cut-short-after-" + std::to_string(cut) + "-bytes",
                       [cut] { return cutTo(threeSectors(), 0x2B0 + 2 * 272 + cut); }});
    }
    out.push_back({"data-cut-short", [] {
                       const Bytes three = threeSectors();
                       return cutTo(three, three.size() - 56);
                   }});
    out.push_back(
        {"data-length-past-the-end-of-the-file", [] {
             return build({diskWithTrack(0, Track{{withDataLength(sector(0, 0, 1, 1, 40), 256)}})});
         }});
}

// ------------------------------------------------- walks and the disk's end

void diskEnds(std::vector<NamedImageFactory>& out) {
    // Disk A's last track lost R 10 and its counts still say 26: the walk
    // for R 10 runs off disk A into disk B, whose header reads as a record
    // for the same address.
    out.push_back({"walk-runs-into-the-next-disk", [] {
                       Disk lost = miniDisk('A');
                       auto& last = lost.tracks[153].sectors;
                       last.erase(last.begin() + 9);
                       for (Sector& s : last) s.count = 26;
                       Disk next = tinyDisk('B');
                       next.name = nameAsRecord(76, 1, 10, 1, 26, 256);
                       return build({lost, next});
                   }});

    // Track 1 of disk A starts where disk A ends, at disk B's header.
    out.push_back({"track-at-the-disk-end-before-the-next-disk", [] {
                       Disk empty = tinyDisk('A');
                       empty.tracks.erase(1);
                       const std::size_t emptySize = build({empty}).size();
                       empty.trackOffsets[1] = static_cast<std::uint32_t>(emptySize);
                       Disk identified = tinyDisk('B');
                       identified.name = nameAsRecord(0, 1, 1, 1, 1, 256);
                       return build({empty, identified});
                   }});

    // The last sector of disk A says it is longer than what is left of it.
    out.push_back({"last-sector-longer-than-its-disk", [] {
                       Disk longLast = tinyDisk('A');
                       longLast.tracks[150].sectors[1].dataLength = 1000;
                       return build({longLast, tinyDisk('B')});
                   }});

    // 64 disks whose track table entries all point at their one record,
    // whose count never ends a walk; each header after it reads as one more
    // such record, whose data is the rest of the header.
    out.push_back({"64-disks-whose-tracks-chain", [] {
                       Disk chained;
                       chained.name = nameAsRecord(0xEE, 0, 1, 1, 0xFFFF, 0x2B0 - 16);
                       chained.track(0, Track{{withCount(sector(0xEE, 0, 2, 1, 16), 0xFFFF)}});
                       for (int t = 1; t < 164; ++t) chained.trackOffsets[t] = 0x2B0;
                       return build(std::vector<Disk>(64, chained));
                   }});
}

// ---------------------------------------------- walks of a 64 KiB window

void putRecord(Bytes& out, std::size_t at, int track, int r, std::uint16_t length) {
    out[at] = static_cast<std::uint8_t>(track / 2);
    out[at + 1] = static_cast<std::uint8_t>(track % 2);
    out[at + 2] = static_cast<std::uint8_t>(r);
    out[at + 3] = 1;
    put16(out, at + 4, 2);  // two sectors in the track
    put16(out, at + 14, length);
}

// Tracks 0 to 31 of one disk, each two records long: the first one's data
// reaches so far that the second record ends 64 KiB from the track's
// start, give or take: 16 bytes short of it for track 0, one byte more for
// each track after, 15 bytes past it for track 31. Their first records lie
// 32 bytes apart, the data of each running over the records of the tracks
// after it.
Bytes recordsAstrideTheWindow() {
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
        put32(bytes, entry, static_cast<std::uint32_t>(first));
    }
    put32(bytes, 0x1C, static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

void windowEdges(std::vector<NamedImageFactory>& out) {
    out.push_back({"records-astride-64-kib-from-their-track-start", recordsAstrideTheWindow});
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
    put32(bytes, at, value);
    return bytes;
}

// Where the data of track t's sector R r starts in a container.
std::size_t dataOf(const Bytes& container, int t, int r) {
    const Bytes data = sectorBytes('A', t, r, 256);
    const auto at = std::search(container.begin(), container.end(), data.begin(), data.end());
    return static_cast<std::size_t>(at - container.begin());
}

Bytes nfdR0() {
    return buildNfdR0(compactDisk());
}

Bytes nfdR1() {
    return buildNfdR1(compactDisk());
}

void nfdImages(std::vector<NamedImageFactory>& out) {
    out.push_back({"nfd-r0", nfdR0});
    out.push_back({"nfd-r0-slots-that-differ", [] {
                       Disk damaged = compactDisk();
                       damaged.writeProtect = 0x10;
                       damaged.tracks[12].sectors[3].c = 0xFF;  // an empty slot
                       damaged.tracks[13].sectors[0].c = 99;    // a C that is not the track's
                       damaged.tracks[151].sectors[2].deleted = 0x10;
                       damaged.tracks[151].sectors[3].status = 0xB0;
                       damaged.tracks[151].sectors[4].density = 0x40;
                       return buildNfdR0(damaged);
                   }});
    // Track 150's third slot says N 9; no later data has a place.
    out.push_back({"nfd-r0-size-code-9",
                   [] { return patched(nfdR0(), 0x120 + (150 * 26 + 2) * 16 + 3, 9); }});
    out.push_back({"nfd-r0-cut-in-a-sector", [] {
                       const Bytes r0 = nfdR0();
                       return cutTo(r0, dataOf(r0, 150, 3) + 100);
                   }});
    // The header size falls inside track 12's slots: the data starts there.
    out.push_back({"nfd-r0-header-in-the-slots",
                   [] { return put32At(nfdR0(), 0x110, 0x120 + 12 * 416 + 40); }});

    out.push_back({"nfd-r1", nfdR1});
    out.push_back({"nfd-r1-retries-and-diagnostics", [] {
                       const std::map<int, NfdR1Track> extras = {
                           {1, {{{0, 2}, {25, 1}}, {{300, 1}, {20, 0}}}},
                           {13, {{}, {{1000, 0}}}},
                           {150, {{{1, 3}, {4, 255}}, {}}},
                       };
                       return buildNfdR1(compactDisk(), extras);
                   }});
    out.push_back({"nfd-r1-track-of-256-sectors", [] {
                       Disk big = compactDisk();
                       Track many;
                       for (int r = 0; r < 256; ++r)
                           many.sectors.push_back(sector(6, 0, r, 0, 128));
                       big.track(12, many);
                       return buildNfdR1(big);
                   }});
    out.push_back({"nfd-r1-cut-in-a-sector", [] {
                       const Bytes r1 = nfdR1();
                       return cutTo(r1, dataOf(r1, 150, 3) + 100);
                   }});
    out.push_back(
        {"nfd-r1-cut-in-a-track-header", [] { return cutTo(nfdR1(), 0x3C0 + 432 + 100); }});
    // The file ends 2 bytes into track 126's position, whose bytes there
    // would point at a track header of 4 sectors, data from byte 0 on.
    out.push_back(
        {"nfd-r1-cut-in-a-track-position", [] {
             Bytes cutPosition(0x120 + 4 * 126 + 2, 0);
             std::copy_n("T98FDDIMAGE.R1", 14, cutPosition.begin());
             cutPosition[0x40] = 4;  // sectors
             for (std::size_t i = 0; i < 4; ++i) {
                 const std::uint8_t entry[5] = {0, 1, static_cast<std::uint8_t>(i + 1), 1, 1};
                 std::copy_n(entry, 5,
                             cutPosition.begin() + 0x50 + 16 * static_cast<std::ptrdiff_t>(i));
             }
             cutPosition[0x120 + 4 * 126] = 0x40;
             return cutPosition;
         }});
}

// The compact disk with fill sectors and entries that differ.
Disk withFills() {
    Disk fills = compactDisk();
    fills.tracks[12].sectors[4].data.assign(256, 0x00);
    fills.tracks[150].sectors[0].data.assign(256, 0x4E);
    fills.tracks[150].sectors[25].data.assign(256, 0xE5);
    fills.tracks[13].sectors[2].c = 0xFF;  // an unused entry
    fills.tracks[13].sectors[3].c = 99;
    return fills;
}

void fddImages(std::vector<NamedImageFactory>& out) {
    out.push_back({"fdd", [] { return buildFdd(compactDisk()); }});
    out.push_back({"fdd-reversed-with-fill-sectors", [] {
                       return buildFdd(withFills(), {true, true});
                   }});
    out.push_back({"fdd-fill-sectors-at-0", [] {
                       return buildFdd(withFills(), {false, true, 0});
                   }});
    out.push_back({"fdd-reversed-cut-in-a-sector", [] {
                       const Bytes reversed = buildFdd(compactDisk(), {true});
                       return cutTo(reversed, dataOf(reversed, 13, 10) + 100);
                   }});
    out.push_back({"fdd-cut-in-its-table",
                   [] { return cutTo(buildFdd(compactDisk()), 0xDC + 150 * 312 + 30); }});
}

// The compact disk as IMD and TD0, with a track of every kind of record,
// whole, cut short and damaged.
Disk withMarkedRecords() {
    Disk d = compactDisk();
    Track& t = d.tracks.begin()->second;
    if (t.sectors.size() >= 4) {
        t.sectors[0].deleted = 0x10;
        t.sectors[1].status = 0xB0;
        t.sectors[2].deleted = 0x10;
        t.sectors[2].status = 0xB0;
        t.sectors[3].data.clear();
        t.sectors[3].status = 0xF0;
    }
    return d;
}

void imdTd0Images(std::vector<NamedImageFactory>& out) {
    out.push_back({"imd", [] { return buildImd(compactDisk()); }});
    out.push_back({"imd-marked-records", [] { return buildImd(withMarkedRecords()); }});
    out.push_back({"imd-uncompressed", [] {
                       return buildImd(compactDisk(), {"1.17", "", false});
                   }});
    out.push_back({"imd-cut-short", [] {
                       const Bytes imd = buildImd(compactDisk(), {"1.18", "", false});
                       return cutTo(imd, imd.size() * 2 / 3);
                   }});
    out.push_back({"td0-raw", [] { return buildTd0(compactDisk(), {false, "raw", 0, 21}); }});
    out.push_back({"td0-patterns", [] { return buildTd0(compactDisk(), {false, "", 1, 21}); }});
    out.push_back({"td0-runs-marked", [] {
                       return buildTd0(withMarkedRecords(), {false, "", 2, 21});
                   }});
    out.push_back({"td0-compressed", [] { return buildTd0(compactDisk(), {true, "td", 2, 21}); }});
    out.push_back({"td0-compressed-cut-short", [] {
                       const Bytes td0 = buildTd0(compactDisk(), {true, "", 0, 21});
                       return cutTo(td0, td0.size() / 2);
                   }});
    out.push_back({"td0-teledisk-1-compressed", [] {
                       return buildTd0(compactDisk(), {true, "", 2, 15});
                   }});
}

// The first two cylinders as an FDI image.
Bytes fdiOfTwoCylinders() {
    return buildFdi(firstCylinders(), {2, 26, 1, false});
}

void unnumberedImages(std::vector<NamedImageFactory>& out) {
    const Geometry hdb = {77, 26, 1, true};
    const Geometry uniform = {77, 26, 1, false};
    out.push_back({"fdi-2-cylinders", fdiOfTwoCylinders});
    // The same body as 4 cylinders of one side: tracks 0, 2, 4 and 6.
    out.push_back(
        {"fdi-one-side", [] { return put32At(put32At(fdiOfTwoCylinders(), 0x18, 1), 0x1C, 4); }});
    out.push_back({"fdi-cut-short",
                   [=] { return cutTo(buildFdi(uniformSoftwareDisk('A'), uniform), 0x1C000); }});
    out.push_back({"fdi-whose-body-size-is-off",
                   [] { return put32At(fdiOfTwoCylinders(), 0x0C, 4 * 26 * 256 + 1); }});

    out.push_back({"dcp-0x11", [=] { return buildDcp(firstCylinders(), 0x11, hdb); }});
    out.push_back({"dcp-0x21", [=] { return buildDcp(compactDisk(), 0x21, uniform); }});
    // The map marks track 0 as well, which is not stored: the size agrees
    // with no reading, so this is no DCP image.
    out.push_back({"dcp-map-off-by-a-track", [=] {
                       return buildDcp(
                           compactDisk(), 0x21, uniform,
                           {std::nullopt, std::set<int>{0, 1, 12, 13, 150, 151, 152, 153}});
                   }});
    out.push_back({"dim-17", [=] { return buildDim(compactDisk(), 17, uniform); }});
    out.push_back(
        {"dim-17-cut-in-a-sector",
         [=] { return cutTo(buildDim(compactDisk(), 17, uniform), 0x100 + 3 * 26 * 256 + 300); }});
    out.push_back({"dim-0", [] {
                       const Geometry hdm = {77, 8, 3, false};
                       Disk kilobytes = geometryDisk(hdm, 0x20);
                       kilobytes.tracks.erase(kilobytes.tracks.lower_bound(12),
                                              kilobytes.tracks.end());
                       return buildDim(kilobytes, 0, hdm);
                   }});
}

// The first two cylinders with sectors the controller could not read
// whole: a bad data CRC, a bad ID CRC (no record), a deleted mark.
Disk withCellFaults() {
    Disk d = firstCylinders();
    d.tracks[1].sectors[2].status = 0xB0;
    d.tracks[2].sectors[4].status = 0xA0;
    d.tracks[3].sectors[7].deleted = 0x10;
    return d;
}

// An HFE file of two cylinders whose every track is cells of 0xAA: no
// address mark in MFM or FM.
Bytes hfeWithoutSync() {
    Bytes hfe = buildHfe(firstCylinders());
    std::fill(hfe.begin() + 1024, hfe.end(), 0xAA);
    return hfe;
}

// Track 1's descriptor moved on to eight cells before its first sync, so
// that a mark starts within the first sixteen cells a reader looks at.
Bytes hxcMfmTrackStartingAtASync() {
    Bytes mfm = buildHxcMfm(firstCylinders());
    const std::size_t descriptor = 19 + 11;  // the header, then track 0's
    auto field = [&mfm](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | mfm[at + static_cast<std::size_t>(i)];
        return value;
    };
    const std::uint32_t length = field(descriptor + 3);
    const std::uint32_t position = field(descriptor + 7);
    const std::uint8_t sync[] = {0x44, 0x89, 0x44, 0x89, 0x44, 0x89};
    const auto track = mfm.begin() + position;
    const auto first = std::search(track, track + length, std::begin(sync), std::end(sync));
    const auto skipped = static_cast<std::uint32_t>(first - track) - 1;
    put32(mfm, descriptor + 3, length - skipped);
    put32(mfm, descriptor + 7, position + skipped);
    return mfm;
}

void cellImages(std::vector<NamedImageFactory>& out) {
    out.push_back({"hfe-v1", [] { return buildHfe(firstCylinders()); }});
    out.push_back({"hfe-v3", [] { return buildHfe(firstCylinders(), {3, true}); }});
    out.push_back({"hfe-crc-errors", [] { return buildHfe(withCellFaults()); }});
    // Track 0 said to be in MFM: it is found in FM at half the cells all
    // the same.
    out.push_back({"hfe-without-alternate-encoding", [] {
                       return buildHfe(firstCylinders(), {1, true, false});
                   }});
    out.push_back({"hfe-amiga", [] { return patched(buildHfe(firstCylinders()), 11, 1); }});
    out.push_back({"hfe-cut-in-a-track",
                   [] { return cutTo(buildHfe(firstCylinders()), 1024 + 41984 + 20000); }});
    out.push_back({"hfe-no-sync", hfeWithoutSync});
    out.push_back({"hxc-mfm", [] { return buildHxcMfm(firstCylinders()); }});
    out.push_back({"hxc-mfm-crc-errors", [] { return buildHxcMfm(withCellFaults()); }});
    // Track 1's descriptor repeated in place of track 2's: the first counts.
    out.push_back({"hxc-mfm-repeated-descriptor", [] {
                       Bytes mfm = buildHxcMfm(firstCylinders());
                       std::copy_n(mfm.begin() + 19 + 11, 11, mfm.begin() + 19 + 22);
                       return mfm;
                   }});
    out.push_back({"hxc-mfm-track-starting-at-a-sync", hxcMfmTrackStartingAtASync});
}

// Flux dumps small enough for a fuzz input: tracks of a few sectors,
// their revolutions cut to the cells the sectors take.
Disk shortTracks() {
    Disk d;
    Track id = sequentialTrack('A', 1, 1, 3);
    id.sectors[0] = idSector('A');
    d.track(1, id);
    Track fm = sequentialTrack('A', 0, 1, 4, 0);
    for (Sector& s : fm.sectors) s.density = 0x40;  // FM
    d.track(0, fm);
    return d;
}

void fluxImages(std::vector<NamedImageFactory>& out) {
    FluxOptions o;
    o.revolutions = 2;
    o.cellsPerRevolution = 24000;
    o.weak = {{1, 1}};
    out.push_back({"scp-short-tracks-weak-id-sector", [=] { return buildScp(shortTracks(), o); }});
    FluxOptions noIndex = o;
    noIndex.trackWithoutIndex = 1;
    out.push_back({"scp-short-tracks-no-index", [=] { return buildScp(shortTracks(), noIndex); }});
    // One stream file, read as track 0 where it is named as a set's.
    out.push_back({"kryoflux-stream-short-track", [=] {
                       Disk d;
                       d.track(0, shortTracks().tracks[1]);
                       return buildKryoFlux(d, o).begin()->second;
                   }});
}

}  // namespace

std::vector<NamedImageFactory> namedImageFactories() {
    std::vector<NamedImageFactory> out;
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

std::vector<NamedImageFactory> namedContainerFactories() {
    std::vector<NamedImageFactory> out;
    nfdImages(out);
    fddImages(out);
    imdTd0Images(out);
    unnumberedImages(out);
    cellImages(out);
    fluxImages(out);
    return out;
}

namespace {

std::vector<NamedImage> made(const std::vector<NamedImageFactory>& factories) {
    std::vector<NamedImage> out;
    for (const NamedImageFactory& image : factories) out.push_back({image.name, image.make()});
    return out;
}

}  // namespace

std::vector<NamedImage> namedImages() {
    return made(namedImageFactories());
}

std::vector<NamedImage> namedContainers() {
    return made(namedContainerFactories());
}

}  // namespace imagebuilder
