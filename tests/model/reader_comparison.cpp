/*
 * Puts the same calls to a D88Image and to the ReaderModel and stops at the first answer that
 * differs, which it returns as text; an empty string means that they agreed. compareAll sets the
 * order: open, every disk and an index out of range at either end, a second open over the first,
 * then closing. Listings and reads go through compareCall, which writes into a pair of static
 * destinations and counts on the calls before having left them alike. As all runs share those
 * arrays, only one comparison may be under way at a time.
 */
#include "reader_comparison.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "d88_format.h"
#include "d88_image.h"
#include "reader_model.h"

namespace readermodel {

namespace {

// Bytes kept past the largest call in each destination, and also the length watched past each
// answer and each limit, so that a write slightly too far lands in bytes that are compared.
constexpr std::size_t kGuard = 64;
constexpr unsigned char kFill = 0xA5;

// A destination for each kind of call, one copy for the reader and one for
// the model, with room for the largest call plus a guard. Both copies start
// alike and stay alike while the answers agree.
struct Destination {
    const char* what;
    unsigned char* reader;
    unsigned char* model;
    std::size_t size;
};

// The sizes follow the lists below: 1 << 20 is the largest of kTotals and 1024 the largest of
// kCapacities. The calls are given those entries as they are, so a larger one there needs a larger
// array here.
unsigned char sectorForReader[65536 + kGuard];
unsigned char sectorForModel[sizeof sectorForReader];
unsigned char runForReader[(1 << 20) + kGuard];
unsigned char runForModel[sizeof runForReader];
unsigned char idsForReader[1024 + kGuard];
unsigned char idsForModel[sizeof idsForReader];

const Destination kSector = {"sector", sectorForReader, sectorForModel, sizeof sectorForReader};
const Destination kRun = {"run", runForReader, runForModel, sizeof runForReader};
const Destination kIds = {"ids", idsForReader, idsForModel, sizeof idsForReader};
const Destination kDestinations[] = {kSector, kRun, kIds};

const int kTracks[] = {0, 1, 2, 12, 13, 21, 91, 150, 153, 163, 164, -1};
// 1024 must stay last: listTrack leaves behind the model's answer to the last capacity, and
// readTrack goes on from that list.
const int kCapacities[] = {-4, 0, 3, 10, 1024};
const int kMaxima[] = {-1, 0, 1, 255, 256, 65535, INT32_MAX};
// With sizes of 128 << N, 23 gives 2^30, which fits in 32 signed bits, and 24 gives 2^31, which
// does not.
const int kSizeCodes[] = {-1, 0, 1, 2, 3, 8, 23, 24, 255};
const int kTotals[] = {INT32_MIN, -1, 0, 1, 255, 256, 300, 22528, 1 << 20};
// {5, 3} has its first number above its last, and {-1, 300} reaches past a byte's values at both
// ends.
const int kRanges[][2] = {{1, 26}, {1, 16}, {0, 255}, {5, 3}, {-1, 300}};

// The part of [0, limit) that a call may write into a destination.
std::size_t room(std::int32_t limit, std::size_t size) {
    if (limit <= 0) return 0;
    return std::min(static_cast<std::size_t>(limit), size - kGuard);
}

// One call, as the messages name it.
struct Call {
    const char* operation;
    std::int32_t track;
    bool hasAddress;
    std::int32_t c, h, r, n;
    std::int32_t amount;  // max, capacity or total
    // Null where the message should name no sector range, else the two ends of the range in force.
    const std::int32_t* range;
};

std::string describe(const Call& call) {
    char text[200];
    if (!call.hasAddress) {
        std::snprintf(text, sizeof text, "%s(track %d, capacity %d)", call.operation,
                      static_cast<int>(call.track), static_cast<int>(call.amount));
    } else {
        std::snprintf(text, sizeof text, "%s(track %d, C %d H %d R %d N %d, %d)", call.operation,
                      static_cast<int>(call.track), static_cast<int>(call.c),
                      static_cast<int>(call.h), static_cast<int>(call.r), static_cast<int>(call.n),
                      static_cast<int>(call.amount));
    }
    // The first part is copied out before text is written over with the range.
    std::string out = text;
    if (call.range != nullptr) {
        std::snprintf(text, sizeof text, " under sector range %d to %d",
                      static_cast<int>(call.range[0]), static_cast<int>(call.range[1]));
        out += text;
    }
    return out;
}

std::string hexBytes(const unsigned char* bytes, std::size_t count) {
    std::string out;
    // Holds a space, two digits and the terminating null.
    char two[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%s%02X", i == 0 ? "" : " ", bytes[i]);
        out += two;
    }
    return out;
}

// An empty or reversed span counts as alike, which also keeps to - from from wrapping.
bool alike(const Destination& d, std::size_t from, std::size_t to) {
    return to <= from || std::memcmp(d.reader + from, d.model + from, to - from) == 0;
}

// One run over one image. path, bytes and members are held by reference, so the caller's objects
// must outlive this one.
class Comparison {
public:
    Comparison(D88Image& reader, const std::string& path, const std::vector<std::uint8_t>& bytes,
               const std::map<int, std::vector<std::uint8_t>>& members)
        : reader(reader), path(path), bytes(bytes), members(members) {}

    std::string run();

private:
    // Returns false so that a failed check can be returned in one expression. A second call would
    // write over the first message, so callers stop at the first false.
    bool differ(const std::string& what) {
        difference = what;
        return false;
    }
    bool same(const std::string& what, long long fromReader, long long fromModel);
    bool sameBytes(const std::string& what, const Destination& d, std::size_t from, std::size_t to);
    bool sameSelection(const std::string& what);
    bool destinationsAlike(const std::string& after);

    template <typename ModelCall, typename ReaderCall>
    bool compareCall(const Call& call, const Destination& d, ModelCall modelCall,
                     ReaderCall readerCall);

    bool listTrack(std::int32_t track, std::int32_t& listed);
    bool readListedSectors(std::int32_t track, std::int32_t listed);
    bool readRuns(std::int32_t track, const std::int32_t* range);
    bool readTrack(std::int32_t track);
    bool sameRecords(std::int32_t track);
    bool sameImage();
    bool examineDisk(std::int32_t index);
    bool openAgainOverTheOpenImage();
    bool closeBoth();
    bool compareAll();

    D88Image& reader;
    ReaderModel model;
    const std::string& path;
    const std::vector<std::uint8_t>& bytes;
    const std::map<int, std::vector<std::uint8_t>>& members;
    std::string where;  // the disk being examined, for the messages
    std::string difference;
};

bool Comparison::same(const std::string& what, long long fromReader, long long fromModel) {
    if (fromReader == fromModel) return true;
    return differ(where + what + ": reader " + std::to_string(fromReader) + ", model " +
                  std::to_string(fromModel));
}

bool Comparison::sameBytes(const std::string& what, const Destination& d, std::size_t from,
                           std::size_t to) {
    if (alike(d, from, to)) return true;
    // The message starts at the first byte that differs and shows 16 from there, or fewer where
    // the destination ends sooner.
    for (std::size_t i = from; i < to; ++i) {
        if (d.reader[i] == d.model[i]) continue;
        const std::size_t shown = std::min<std::size_t>(16, d.size - i);
        return differ(where + what + ": byte " + std::to_string(i) +
                      " of the destination on: reader " + hexBytes(d.reader + i, shown) +
                      ", model " + hexBytes(d.model + i, shown));
    }
    return true;
}

// The disk name, which must end within its 17 bytes, and the media byte.
bool Comparison::sameSelection(const std::string& what) {
    const char* name = reader.diskName();
    // This comes before the comparison of the names because the message built there reads name up
    // to its null, which must lie inside the field.
    if (name[d88::kNameFieldSize - 1] != '\0') {
        return differ(where + what + ": the reader's disk name does not end in its 17th byte");
    }
    if (name != model.diskName()) {
        return differ(where + what + ": disk name: reader \"" + name + "\", model \"" +
                      model.diskName() + "\"");
    }
    return same(what + ": mediaType()", reader.mediaType(), model.mediaType());
}

// Every byte of every destination: a call that wrote where the model wrote
// nothing, beyond the windows compared after each call, shows here.
bool Comparison::destinationsAlike(const std::string& after) {
    for (const Destination& d : kDestinations) {
        if (!sameBytes(std::string("after ") + after + ", the " + d.what + " destination", d, 0,
                       d.size)) {
            return false;
        }
    }
    return true;
}

// The model answers first and says how far it wrote. Both destinations are
// then made alike past that for a guard's length, and for a guard's length
// past the call's limit; the reader answers; its result and those bytes,
// and what the model wrote before them, must agree.
template <typename ModelCall, typename ReaderCall>
bool Comparison::compareCall(const Call& call, const Destination& d, ModelCall modelCall,
                             ReaderCall readerCall) {
    // Take a model that writes 256 bytes into the sector destination under a max of INT32_MAX:
    // limit is 65,536, the window is bytes 0 to 319 and the guard bytes 65,536 to 65,599. What
    // lies between the two is not compared here but left to destinationsAlike.
    std::int32_t written = 0;
    const std::int32_t expected = modelCall(d.model, written);
    const std::size_t limit = room(call.amount, d.size);
    const std::size_t modelEnd = written > 0 ? static_cast<std::size_t>(written) : 0;
    // Tested before the fills, whose lengths are differences that would wrap if modelEnd lay
    // beyond the array.
    if (modelEnd > limit)
        return differ(where + describe(call) + ": the model wrote past its limit");
    const std::size_t windowEnd = std::min(d.size, modelEnd + kGuard);
    const std::size_t guardEnd = std::min(d.size, limit + kGuard);
    std::memset(d.model + modelEnd, kFill, windowEnd - modelEnd);
    std::memset(d.model + limit, kFill, guardEnd - limit);
    // The reader's side is filled over the bytes the model wrote as well, so that data left by an
    // earlier call cannot pass for an answer: a reader that writes nothing leaves 0xA5 there.
    std::memset(d.reader, kFill, windowEnd);
    std::memset(d.reader + limit, kFill, guardEnd - limit);

    const std::int32_t got = readerCall(d.reader);
    // The call's text is built only on a difference, since readTrack can make 9 x 9 x 5 = 405 run
    // calls for a single track.
    if (got == expected && alike(d, 0, windowEnd) && alike(d, limit, guardEnd)) return true;
    const std::string what = describe(call);
    // The result is reported before the bytes and the window before the guard. The && stops at the
    // first difference, so its message is the one that stands.
    return same(what, got, expected) && sameBytes(what, d, 0, windowEnd) &&
           sameBytes(what, d, limit, guardEnd);
}

bool Comparison::listTrack(std::int32_t track, std::int32_t& listed) {
    for (const std::int32_t capacity : kCapacities) {
        const Call call = {"listSectorIds", track, false, 0, 0, 0, 0, capacity, nullptr};
        const bool agreed = compareCall(
            call, kIds,
            [&](unsigned char* dest, std::int32_t& written) {
                // The returned value is the length of the list in bytes, four to a sector, so it
                // serves both as written and as listed.
                written = listed = model.listSectorIds(track, dest, capacity);
                return written;
            },
            [&](unsigned char* dest) { return reader.listSectorIds(track, dest, capacity); });
        if (!agreed) return false;
    }
    return true;
}

bool Comparison::readListedSectors(std::int32_t track, std::int32_t listed) {
    // 32 bytes hold eight sectors of C, H, R and N, so a longer list is cut to its first eight.
    unsigned char ids[8 * 4];
    const std::int32_t entries = std::min<std::int32_t>(listed, sizeof ids);
    std::memcpy(ids, kIds.model, static_cast<std::size_t>(entries));
    for (std::int32_t i = 0; i < entries; i += 4) {
        const std::int32_t c = ids[i], h = ids[i + 1], r = ids[i + 2], n = ids[i + 3];
        for (const std::int32_t max : kMaxima) {
            const Call call = {"readSector", track, true, c, h, r, n, max, nullptr};
            const bool agreed = compareCall(
                call, kSector,
                [&](unsigned char* dest, std::int32_t& written) {
                    written = model.readSector(track, c, h, r, n, dest, max);
                    return written;
                },
                [&](unsigned char* dest) {
                    return reader.readSector(track, c, h, r, n, dest, max);
                });
            if (!agreed) return false;
        }
    }
    return true;
}

bool Comparison::readRuns(std::int32_t track, const std::int32_t* range) {
    // The list made by listTrack is still in kIds, as the reads since then went to the other
    // destinations. Its first entry starts every run, so this must not be called after an empty
    // list.
    const std::int32_t c = kIds.model[0], h = kIds.model[1], r = kIds.model[2];
    for (const std::int32_t n : kSizeCodes) {
        for (const std::int32_t total : kTotals) {
            const Call call = {"readSectors", track, true, c, h, r, n, total, range};
            const bool agreed = compareCall(
                call, kRun,
                [&](unsigned char* dest, std::int32_t& written) {
                    // The result of readSectors is not taken for a byte count, so the model
                    // reports how far it wrote through written.
                    return model.readSectors(track, c, h, r, n, dest, total, &written);
                },
                [&](unsigned char* dest) {
                    return reader.readSectors(track, c, h, r, n, dest, total);
                });
            if (!agreed) return false;
        }
    }
    return true;
}

bool Comparison::readTrack(std::int32_t track) {
    std::int32_t listed = 0;
    if (!listTrack(track, listed) || !readListedSectors(track, listed)) return false;
    // An address no record can carry: the walk goes through the whole track.
    const Call never = {"readSector", track, true, 256, -1, 300, 1, 256, nullptr};
    const bool agreed = compareCall(
        never, kSector,
        [&](unsigned char* dest, std::int32_t& written) {
            written = model.readSector(track, 256, -1, 300, 1, dest, 256);
            return written;
        },
        [&](unsigned char* dest) { return reader.readSector(track, 256, -1, 300, 1, dest, 256); });
    if (!agreed) return false;
    // Runs from the first sector the track lists, under every sector range.
    if (listed == 0) return true;
    // Reader and model must be given each range together, or the runs would differ for that reason
    // alone. Nothing here puts an earlier range back.
    for (const auto& range : kRanges) {
        reader.setSectorRange(range[0], range[1]);
        model.setSectorRange(range[0], range[1]);
        if (!readRuns(track, range)) return false;
    }
    return true;
}

std::string recordText(int c, int h, int r, int n, int density, int deleted, int status,
                       long long length, long long count) {
    char text[120];
    std::snprintf(text, sizeof text,
                  "C %d H %d R %d N %d, density %02X, deleted %02X, status %02X, %lld bytes, "
                  "count %lld",
                  c, h, r, n, density, deleted, status, length, count);
    return text;
}

// Another container's sectors as the view of its track lists their
// records: each with its fields, each reached and within the disk.
bool Comparison::sameRecords(std::int32_t track) {
    static d88::SectorView views[256];
    const readermodel::ModelDisk* disk = model.otherContainer();
    // These tests come before the track is used as an index. A null disk means that the model
    // holds no other container, and then there are no records to compare.
    if (disk == nullptr || track < 0 || track >= d88::kMaxTracks) return true;
    const auto& sectors = disk->tracks[track];
    const std::int32_t listed = reader.describeTrack(track, views, 256);
    const std::string what = "describeTrack(track " + std::to_string(track) + ")";
    // The counts must agree before the loop, which goes by the model's count and reads that many
    // of the views.
    if (!same(what + ": records", listed, static_cast<long long>(sectors.size()))) return false;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const d88::SectorView& v = views[i];
        const readermodel::ModelSector& s = sectors[i];
        const std::string fromReader =
            recordText(v.c, v.h, v.r, v.n, v.density, v.deleted, v.status, v.dataLength, v.count);
        const std::string fromModel =
            recordText(s.c, s.h, s.r, s.n, s.density, s.deleted, s.status,
                       static_cast<long long>(s.length), static_cast<long long>(sectors.size()));
        if (fromReader != fromModel) {
            return differ(where + what + ", record " + std::to_string(i) + ": reader " +
                          fromReader + ", model " + fromModel);
        }
        if (!v.reached || v.pastDiskEnd) {
            return differ(where + what + ", record " + std::to_string(i) +
                          ": not reached, or past the disk's end");
        }
    }
    return true;
}

// The size and first bytes of the image the reader presents.
bool Comparison::sameImage() {
    d88::ImageHead head = {};
    if (!reader.describeImage(head)) return differ("describeImage(): no image");
    const std::vector<std::uint8_t> start = model.imageStart(sizeof head.bytes);
    // The length is settled before the bytes, so the comparison below reads no more of head.bytes
    // than the reader says it filled.
    if (!same("describeImage(): size", head.fileSize, model.imageSize()) ||
        !same("describeImage(): bytes", head.length, static_cast<long long>(start.size()))) {
        return false;
    }
    if (std::equal(start.begin(), start.end(), head.bytes)) return true;
    return differ("describeImage(): first bytes: reader " + hexBytes(head.bytes, start.size()) +
                  ", model " + hexBytes(start.data(), start.size()));
}

bool Comparison::examineDisk(std::int32_t index) {
    where = "disk " + std::to_string(index) + ": ";
    if (!same("selectDisk(" + std::to_string(index) + ")", reader.selectDisk(index),
              model.selectDisk(index)) ||
        !sameSelection("after selectDisk")) {
        return false;
    }
    std::int32_t listed = 0;
    if (index >= 8)
        return listTrack(1, listed);  // the later disks of a long file get a lighter pass
    // Asked of the model: a media type below 0 counts as no disk selected. The records are then
    // skipped, while the track reads still go to both sides.
    const bool selected = model.mediaType() >= 0;
    for (const int track : kTracks) {
        if (!readTrack(track) || (selected && !sameRecords(track))) return false;
    }
    return destinationsAlike("its tracks");
}

// Opening a path over an open image forgets the earlier selection.
bool Comparison::openAgainOverTheOpenImage() {
    where = "opened again: ";
    // Selects a disk first, so that there is a selection to forget; an image without disks has
    // none to offer.
    if (model.diskCount() > 0 &&
        !same("selectDisk(0)", reader.selectDisk(0), model.selectDisk(0))) {
        return false;
    }
    model.open(bytes, members);
    if (!same("open()", reader.open(path.c_str()), true) ||
        !same("diskCount()", reader.diskCount(), model.diskCount()) ||
        !sameSelection("before selectDisk")) {
        return false;
    }
    std::int32_t listed = 0;
    // No disk has been selected since the open, so a selection that the reader carried over would
    // show in this list.
    return listTrack(1, listed) && readListedSectors(1, listed);
}

bool Comparison::closeBoth() {
    where = "closed: ";
    model.close();
    // open() without a path is how the reader is closed, and it has to return true as well.
    if (!same("open() with no path", reader.open(), true) ||
        !same("diskCount()", reader.diskCount(), model.diskCount()) ||
        !sameSelection("after closing") ||
        !same("selectDisk(0)", reader.selectDisk(0), model.selectDisk(0))) {
        return false;
    }
    // Listings, single reads and runs are put to both once more with nothing open, where the two
    // must still agree.
    return readTrack(1) && readTrack(150);
}

std::string Comparison::run() {
    // The destinations are alike after every run that found no difference;
    // after one that did, and at first, they are made so.
    static bool alike = false;
    if (!alike) {
        for (const Destination& d : kDestinations) {
            std::memset(d.reader, kFill, d.size);
            std::memset(d.model, kFill, d.size);
        }
    }
    // compareAll returns false only after differ() has set the message, so an empty difference and
    // destinations that are still alike go together.
    alike = compareAll();
    return difference;
}

bool Comparison::compareAll() {
    model.open(bytes, members);
    if (!same("open(path)", reader.open(path.c_str()), true) ||
        !same("diskCount()", reader.diskCount(), model.diskCount()) || !sameImage()) {
        return false;
    }
    const std::int32_t disks = model.diskCount();
    // Two disks give the indexes -1, 0, 1 and 2. The outer two name no disk, and the answers to
    // them must agree as well.
    for (std::int32_t d = -1; d <= disks; ++d) {
        if (!examineDisk(d)) return false;
    }
    // The model reads no file; no read of the reader's may have failed.
    where = "after every disk: ";
    // Asked before the second open and again after it, so that a failed read is reported with the
    // stage it belongs to.
    if (!same("readError()", reader.readError(), 0) || !openAgainOverTheOpenImage() ||
        !same("readError()", reader.readError(), 0)) {
        return false;
    }
    return closeBoth() && destinationsAlike("closing");
}

}  // namespace

// bytes must be what the file at path holds, since the reader opens the path while the model is
// given the bytes. The reader's open() is held to true, so a path it cannot open is reported as a
// difference.
std::string compareReaderWithModel(D88Image& reader, const std::string& path,
                                   const std::vector<std::uint8_t>& bytes,
                                   const std::map<int, std::vector<std::uint8_t>>& members) {
    return Comparison(reader, path, bytes, members).run();
}

}  // namespace readermodel
