#include "write_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "d88_image.h"
#include "disk_layout.h"
#include "messages.h"
#include "output_file.h"
#include "standard_output.h"
#include "stream_read.h"

namespace cutter {

namespace {

// A writer's answer for a read of the image that failed or ended early.
constexpr int kImageReadFailed = -100;

constexpr std::int32_t kChunkSize = d88::ByteSource::kWindowSize;

// Room for the path of a file to put, and what joins it to its folder.
constexpr std::size_t kMaxPath = 4096;
#ifdef _WIN32
constexpr PathChar kSeparator = L'\\';
#else
constexpr PathChar kSeparator = '/';
#endif

D88Image image;
unsigned char idSector[kIdSectorSize];

// One file to put: its run, where its bytes lie in runBytes, how many it
// has, and why it can't be put (an errno value), or 0.
struct PutFile {
    Cut cut;
    std::int32_t slot;
    std::int32_t size;
    int error;
};

// The fourteen files, each in a slot of its run's length; past a file's
// end its slot is zero, the bytes that fill the rest of its run.
unsigned char runBytes[kRunBytes];
PutFile putFiles[kCutCount];

// One sector's part of a run: the position in the image where its bytes go,
// how many, where in runBytes they come from, and its place in the order
// the runs were planned. Every disk of an image may be a disk A, whose runs
// hold kRunBytes / kRunSectorSize sectors.
struct Patch {
    std::int64_t position;
    std::int32_t length;
    std::int32_t from;
    std::int32_t order;
};
constexpr int kMaxPatches = d88::kMaxDisks * (kRunBytes / kRunSectorSize);
Patch patches[kMaxPatches];
int patchCount = 0;
// The patches of one chunk in the order they were planned, where some
// overlap; each is planned once, so that order is one alone (and std::sort
// needs no buffer, as std::stable_sort would).
Patch overlapping[kMaxPatches];

// The image's bytes of one step of the stream, with the patches that reach
// into it applied.
unsigned char chunk[kChunkSize];

bool placedBefore(const Patch& a, const Patch& b) {
    return a.position < b.position || (a.position == b.position && a.order < b.order);
}

bool plannedBefore(const Patch& a, const Patch& b) {
    return a.order < b.order;
}

// Copies the part of the patch that lies in the length bytes at position
// into out.
void applyPatch(const Patch& p, std::int64_t position, std::int64_t end, unsigned char* out) {
    const std::int64_t from = std::max(p.position, position);
    const std::int64_t to = std::min(p.position + p.length, end);
    if (from >= to) return;
    std::memcpy(out + (from - position), runBytes + p.from + (from - p.position),
                static_cast<std::size_t>(to - from));
}

// Applies the patches from patches[first] on that reach into the length
// bytes at position. Where two overlap, which only a damaged image's
// tracks make happen, the one planned later wins, as if the runs were put
// one after another.
void applyPatches(int first, std::int64_t position, std::int32_t length, unsigned char* out) {
    const std::int64_t end = position + length;
    int last = first;
    bool overlap = false;
    for (; last < patchCount && patches[last].position < end; ++last) {
        if (last > first &&
            patches[last].position < patches[last - 1].position + patches[last - 1].length) {
            overlap = true;
        }
    }
    if (!overlap) {
        for (int i = first; i < last; ++i) applyPatch(patches[i], position, end, out);
        return;
    }
    std::copy(patches + first, patches + last, overlapping);
    std::sort(overlapping, overlapping + (last - first), plannedBefore);
    for (int i = 0; i < last - first; ++i) applyPatch(overlapping[i], position, end, out);
}

// The content writer: the image from its first byte to its last, a window
// at a time, with the patches (sorted by position) in place.
int streamImage(const OutputSink& sink, void* /*context*/) {
    const std::int64_t size = image.imageSize();
    int first = 0;
    for (std::int64_t at = 0; at < size;) {
        const std::int32_t need =
            size - at < kChunkSize ? static_cast<std::int32_t>(size - at) : kChunkSize;
        const d88::HeldBytes held = image.imageBytes(at, need);
        if (held.length <= 0) return kImageReadFailed;
        while (first < patchCount && patches[first].position + patches[first].length <= at) ++first;
        const unsigned char* out = held.data;
        if (first < patchCount && patches[first].position < at + held.length) {
            std::memcpy(chunk, held.data, static_cast<std::size_t>(held.length));
            applyPatches(first, at, held.length, chunk);
            out = chunk;
        }
        const int error = sink.write(out, static_cast<std::size_t>(held.length));
        if (error != 0) return error;
        at += held.length;
    }
    return 0;
}

// A read of the image that failed, or one that found its end before the
// size it was opened with.
void sayCannotRead(const PathChar* imagePath) {
    const int reason = image.readError() != 0 ? image.readError() : EIO;
    (void)std::fprintf(stderr, "cutter: cannot read %s: %s\n", printablePath(imagePath),
                       std::strerror(reason));
}

void sayNotWritten(const PathChar* newPath) {
    (void)std::fprintf(stderr, "cutter: %s not written\n", printablePath(newPath));
}

// Opens the image and knows it, so that the new file never replaces it.
bool openImage(const PathChar* imagePath, FileIdentity& identity, bool& identified) {
    if (!image.open(imagePath)) {
        const int error = errno != 0 ? errno : EIO;
        sayCannotOpen();
        (void)std::fprintf(stderr, "cutter: cannot open %s: %s\n", printablePath(imagePath),
                           std::strerror(error));
        return false;
    }
    identified = identifyFile(imagePath, identity);
    return true;
}

// Whether the image holds a disk: its first header is that of a D88 disk,
// as d88info judges it.
bool holdsDisks() {
    if (image.diskCount() == 0) return false;
    d88::DiskView first = {};
    d88::ImageHead head = {};
    if (!image.describeDisk(0, first) || !image.describeImage(head)) return false;
    return d88::firstHeaderFault(first, head.fileSize) == d88::HeaderFault::kNone;
}

// Writes the new file from the image and the patches planned; what went
// wrong is said. Yields the exit status.
int writeNew(const PathChar* newPath, const PathChar* imagePath, const FileIdentity* identity) {
    startOutput();
    const WriteOutcome outcome = writeStreamedFile(newPath, streamImage, nullptr, identity);
    const char* name = printablePath(newPath);
    if (outcome.error == kImageReadFailed) {
        sayCannotRead(imagePath);
    } else if (outcome.error == kIsTheImage) {
        (void)std::fprintf(stderr, "cutter: cannot write %s: it is the image being read\n", name);
    } else if (outcome.error == kTemporaryNamesTaken) {
        (void)std::fprintf(stderr,
                           "cutter: cannot write %s: its temporary names up to %s are all taken\n",
                           name, lastTemporaryName());
    } else if (outcome.error != 0) {
        (void)std::fprintf(stderr, "cutter: cannot write %s: %s\n", name,
                           std::strerror(outcome.error));
    }
    if (outcome.removeError != 0) {
        (void)std::fprintf(stderr, "cutter: cannot remove %s: %s\n", lastTemporaryName(),
                           std::strerror(outcome.removeError));
    }
    if (outcome.error != 0) return 1;
    const int flushError = flushFolderOf(newPath);
    if (flushError != 0) {
        (void)std::fprintf(stderr, "cutter: cannot flush the folder of %s: %s\n",
                           printablePath(newPath), std::strerror(flushError));
        return 1;
    }
    return 0;
}

// ------------------------------------------------------------ the files

// The path of the file name in folder (or the current folder), in path.
bool pathOf(const PathChar* folder, const char* name, PathChar* path) {
    std::size_t at = 0;
    if (folder != nullptr) {
        while (folder[at] != 0) {
            if (at + 1 >= kMaxPath) return false;
            path[at] = folder[at];
            ++at;
        }
        if (at > 0 && folder[at - 1] != '/' && folder[at - 1] != '\\') path[at++] = kSeparator;
    }
    for (std::size_t i = 0; name[i] != '\0'; ++i) {
        if (at + 1 >= kMaxPath) return false;
        path[at++] = static_cast<PathChar>(name[i]);
    }
    path[at] = 0;
    return true;
}

std::FILE* openForReading(const PathChar* path) {
#ifdef _WIN32
    return _wfopen(path, L"rb");
#else
    return std::fopen(path, "rb");
#endif
}

// The length of the whole file, for a file too long for its run.
long long lengthOf(std::FILE* file) {
#ifdef _WIN32
    return _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
#else
    return fseeko(file, 0, SEEK_END) == 0 ? static_cast<long long>(ftello(file)) : -1;
#endif
}

// Reads the file of put into its slot: one byte more than the run is read,
// to tell a file too long for it. False, with the reason said, when it
// can't be put.
bool readPutFile(const PathChar* folder, PutFile& put) {
    PathChar path[kMaxPath];
    if (!pathOf(folder, put.cut.name, path)) {
        put.error = ENAMETOOLONG;
        (void)std::fprintf(stderr, "cutter: cannot put %s: %s\n", put.cut.name,
                           std::strerror(put.error));
        return false;
    }
    std::FILE* file = openForReading(path);
    // Unbuffered, the stream needs no buffer of its own: the slot is one.
    if (file != nullptr) (void)std::setvbuf(file, nullptr, _IONBF, 0);
    if (file == nullptr) {
        put.error = errno != 0 ? errno : EIO;
        (void)std::fprintf(stderr, "cutter: cannot put %s: %s\n", printablePath(path),
                           std::strerror(put.error));
        return false;
    }
    unsigned char* slot = runBytes + put.slot;
    int error = 0;
    std::size_t got = d88::readStream(file, slot, static_cast<std::size_t>(put.cut.length), error);
    unsigned char extra = 0;
    if (error == 0 && got == static_cast<std::size_t>(put.cut.length)) {
        const std::size_t more = d88::readStream(file, &extra, 1, error);
        if (error == 0 && more != 0) {
            const long long length = lengthOf(file);
            (void)std::fclose(file);
            put.error = EFBIG;
            (void)std::fprintf(stderr,
                               "cutter: cannot put %s: it is %lld bytes long, its run only %d\n",
                               printablePath(path), length, static_cast<int>(put.cut.length));
            return false;
        }
    }
    (void)std::fclose(file);
    if (error != 0) {
        put.error = error;
        (void)std::fprintf(stderr, "cutter: cannot put %s: %s\n", printablePath(path),
                           std::strerror(error));
        return false;
    }
    std::memset(slot + got, 0, static_cast<std::size_t>(put.cut.length) - got);
    put.size = static_cast<std::int32_t>(got);
    return true;
}

// Reads all fourteen files; yields how many can't be put.
int readPutFiles(const PathChar* folder) {
    int refused = 0;
    std::int32_t slot = 0;
    for (int k = 0; k < kCutCount; ++k) {
        PutFile& put = putFiles[k];
        (void)cutAt(k, put.cut);
        put.slot = slot;
        put.size = 0;
        put.error = 0;
        slot += put.cut.length;
        if (!readPutFile(folder, put)) ++refused;
    }
    return refused;
}

// ------------------------------------------------------------ the runs

// Plans the file's run on the disk selected: each sector the cut reads,
// from the run's first on, takes its part of the slot, as far as the run
// goes before a sector is missing or short. False, with that sector said,
// when the file does not lie whole before it.
bool planRun(const PutFile& put, std::int32_t disk) {
    d88::SectorAddress at = put.cut.start;
    std::int32_t sum = 0;
    std::int32_t part = kRunSectorSize;
    while (sum < put.cut.length) {
        if (put.cut.length - sum < part) part = put.cut.length - sum;
        const d88::SectorPlace place = image.locateSector(at.track, at.c, at.h, at.r, at.n, part);
        if (place.length < part) break;
        if (patchCount == kMaxPatches) return false;
        patches[patchCount] = {place.position, part, put.slot + sum, patchCount};
        ++patchCount;
        sum += part;
        at = d88::nextSector(at, kFirstSector, kLastSector);
    }
    if (sum > 0 && sum >= put.size) return true;
    (void)std::fprintf(stderr,
                       "cutter: cannot put %s into disk %d: track %d C %d H %d R %d N %d is "
                       "missing or short\n",
                       put.cut.name, static_cast<int>(disk), static_cast<int>(at.track),
                       static_cast<int>(at.c), static_cast<int>(at.h), static_cast<int>(at.r),
                       static_cast<int>(at.n));
    return false;
}

// Walks the disks as the cut does, saying each one recognised, and plans
// the runs of each disk A for the files that can be put. Yields how many
// runs can't take their file; disksA counts the disks A.
int planRuns(int& disksA) {
    int refused = 0;
    disksA = 0;
    patchCount = 0;
    const std::int32_t disks = image.diskCount();
    for (std::int32_t d = 0; d < disks && image.readError() == 0; ++d) {
        image.selectDisk(d);
        image.setSectorRange(kFirstSector, kLastSector);
        const int letter = identifyDisk(image, idSector);
        if (letter < 0) continue;
        sayRecognised(letter);
        if (letter != 'A') continue;
        ++disksA;
        // Each file that could be read is planned on the disk, and each
        // run that can't take it counted.
        refused += static_cast<int>(
            std::count_if(std::begin(putFiles), std::end(putFiles),
                          [d](const PutFile& put) { return put.error == 0 && !planRun(put, d); }));
    }
    std::sort(patches, patches + patchCount, placedBefore);
    return refused;
}

// One progress line per file and disk A, and the warning for a file
// shorter than its run. They all come before the new image is written, so
// standard output is flushed only where a warning on standard error
// follows, and at the end, which keeps their order in a log of both.
void sayPutting(int disksA) {
    for (int a = 0; a < disksA; ++a) {
        for (const PutFile& put : putFiles) {
            errno = 0;
            if (std::printf("putting ... %s\n", put.cut.name) < 0) noteStandardOutputError(errno);
            if (put.size < put.cut.length) {
                flushStandardOutput();
                (void)std::fprintf(stderr,
                                   "warning: %s: %d bytes, shorter than its run of %d; the rest "
                                   "of the run is zero\n",
                                   put.cut.name, static_cast<int>(put.size),
                                   static_cast<int>(put.cut.length));
            }
        }
    }
    flushStandardOutput();
}

}  // namespace

int runToD88(const PathChar* newPath, const PathChar* imagePath) {
    FileIdentity identity;
    bool identified = false;
    if (!openImage(imagePath, identity, identified)) {
        sayNotWritten(newPath);
        return 1;
    }
    const bool disks = holdsDisks();
    if (image.readError() != 0) {
        sayCannotRead(imagePath);
        sayNotWritten(newPath);
        return 1;
    }
    if (!disks) {
        (void)std::fprintf(stderr, "cutter: no disk found in %s\n", printablePath(imagePath));
        sayNotWritten(newPath);
        return 1;
    }
    patchCount = 0;
    const int status = writeNew(newPath, imagePath, identified ? &identity : nullptr);
    if (status != 0) sayNotWritten(newPath);
    return status;
}

int runPut(const PathChar* newPath, const PathChar* folder, const PathChar* imagePath) {
    resetStandardOutput();
    if (folder != nullptr) {
        const int error = folderError(folder);
        if (error != 0) {
            (void)std::fprintf(stderr, "cutter: cannot use %s: %s\n", printablePath(folder),
                               std::strerror(error));
            sayNotWritten(newPath);
            return 1;
        }
    }
    FileIdentity identity;
    bool identified = false;
    if (!openImage(imagePath, identity, identified)) {
        sayNotWritten(newPath);
        return 1;
    }
    int refused = readPutFiles(folder);
    int disksA = 0;
    refused += planRuns(disksA);
    if (image.readError() != 0) {
        sayCannotRead(imagePath);
        ++refused;
    } else if (disksA == 0) {
        (void)std::fprintf(stderr, "cutter: cannot put the files: no disk A in %s\n",
                           printablePath(imagePath));
        ++refused;
    }
    if (refused != 0) {
        sayNotWritten(newPath);
        return 1;
    }
    if (disksA > 1) {
        (void)std::fprintf(stderr, "cutter: the files go into each of the %d disks lettered A\n",
                           disksA);
    }
    sayPutting(disksA);
    int status = writeNew(newPath, imagePath, identified ? &identity : nullptr);
    if (status != 0) sayNotWritten(newPath);
    if (!standardOutputWritten("cutter", false)) status = 1;
    return status;
}

}  // namespace cutter
