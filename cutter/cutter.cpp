#include "cutter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "d88_image.h"
#include "disk_layout.h"
#include "messages.h"
#include "output_file.h"
#include "standard_output.h"

namespace cutter {

namespace {

D88Image image;
unsigned char workBuffer[kWorkBufferSize];

// The image being read, so that no output file replaces it.
FileIdentity imageIdentity;
bool imageIdentified = false;

// Becomes 1 once an output file could not be written in full or was left
// alone, a temporary file could not be removed, the folder could not be
// flushed, a read of the image failed, or a write to standard output did.
int exitStatus = 0;

// The folder given for the files, or null for the current one.
const PathChar* outputFolderGiven = nullptr;

// Whether a cut of this pass found not even its first sector, or was cut
// short.
bool cutIncomplete = false;

void reportWriteError(const char* name, const WriteOutcome& outcome) {
    if (outcome.error == kIsTheImage) {
        (void)std::fprintf(stderr, "cannot write %s: it is the image being read\n", name);
    } else if (outcome.error == kTemporaryNamesTaken) {
        (void)std::fprintf(stderr, "cannot write %s: its temporary names up to %s are all taken\n",
                           name, lastTemporaryName());
    } else {
        (void)std::fprintf(stderr, "cannot write %s: %s\n", name, std::strerror(outcome.error));
    }
    if (outcome.removeError != 0) {
        (void)std::fprintf(stderr, "cannot remove %s: %s\n", lastTemporaryName(),
                           std::strerror(outcome.removeError));
    }
    exitStatus = 1;
}

// Writes the bytes as the file name, replacing what stands at that name.
void writeFile(const char* name, const unsigned char* bytes, std::int32_t length) {
    const WriteOutcome outcome = writeOutputFile(name, bytes, static_cast<std::size_t>(length),
                                                 imageIdentified ? &imageIdentity : nullptr);
    if (outcome.error != 0) reportWriteError(name, outcome);
}

// A failed write to standard output does not stop the pass; the first is
// told at its end.
void printProgress(const char* name) {
    errno = 0;
    if (std::printf("cutting ... %s\n", name) < 0) noteStandardOutputError(errno);
    flushStandardOutput();
}

// A cut that finds not even its first sector writes no file; on a disk A
// that is worth a word, since a file the user expects is missing.
void warnNothingRead(const char* name, std::int32_t track, std::int32_t c, std::int32_t h,
                     std::int32_t r, std::int32_t n) {
    (void)std::fprintf(stderr,
                       "warning: %s: nothing could be read (track %d C %d H %d R %d N %d is "
                       "missing or short); no file written\n",
                       name, static_cast<int>(track), static_cast<int>(c), static_cast<int>(h),
                       static_cast<int>(r), static_cast<int>(n));
}

// After a read of the image failed, nothing more is cut: what the reader
// yields can no longer be told from a damaged image.
bool readFailed() {
    return image.readError() != 0;
}

void makeCuts() {
    Cut cut;
    for (int k = 0; cutAt(k, cut) && !readFailed(); ++k) {
        const d88::SectorAddress& at = cut.start;
        cutFile(cut.name, at.track, at.c, at.h, at.r, at.n, 0, cut.length);
    }
}

// A folder that can't take the files ends the run before they are cut.
int refuseFolder(const PathChar* folder, int error) {
    (void)std::fprintf(stderr, "cutter: cannot use %s: %s\n", printablePath(folder),
                       std::strerror(error));
    return 1;
}

// What the disks of the pass came to, for the lines that end it.
struct PassResult {
    std::int32_t recognised = 0;  // disks that carry the signature
    std::int32_t lastCut = -1;    // the disk A cut last, or -1
};

// A pass that cut nothing says why at its end: the disk asked for is no
// disk A, no disk carries the signature, or none is disk A. Yields whether
// the pass failed for it.
bool explainNothingCut(const PathChar* imagePath, const CutOptions& options,
                       const PassResult& pass) {
    if (pass.lastCut >= 0 || readFailed()) return false;
    const char* shown = printablePath(imagePath);
    if (options.onlyDisk >= 0) {
        (void)std::fprintf(stderr, "cutter: disk %d of %s is not disk A\n",
                           static_cast<int>(options.onlyDisk), shown);
        return true;
    }
    if (pass.recognised == 0) {
        (void)std::fprintf(stderr, "cutter: no disk of this software in %s (see d88info %s)\n",
                           shown, shown);
    } else {
        (void)std::fprintf(stderr, "cutter: no disk A in %s: no file cut\n", shown);
    }
    return false;
}

// The end of the pass: why nothing was cut, when nothing was; the folder's
// names are flushed once, after the last rename; what went wrong with
// that, with reading the image or with writing standard output is said
// once, and makes the exit status 1. Under --strict a pass that is whole
// otherwise but cut a file short, missed one or found no disk A to cut
// ends with kStatusIncomplete.
int finish(const PathChar* imagePath, const CutOptions& options, const PassResult& pass) {
    if (explainNothingCut(imagePath, options, pass)) exitStatus = 1;
    const int flushError = flushOutputFolder();
    if (flushError != 0) {
        (void)std::fprintf(stderr, "cutter: cannot flush %s: %s\n",
                           outputFolderGiven != nullptr ? printablePath(outputFolderGiven) : ".",
                           std::strerror(flushError));
        exitStatus = 1;
    }
    if (readFailed()) {
        (void)std::fprintf(stderr, "cutter: cannot read %s: %s\n", printablePath(imagePath),
                           std::strerror(image.readError()));
        exitStatus = 1;
    }
    if (!standardOutputWritten("cutter", false)) exitStatus = 1;
    if (exitStatus == 0 && options.strict && (cutIncomplete || pass.lastCut < 0))
        return kStatusIncomplete;
    return exitStatus;
}

// A container whose data positions follow from its table, header or map,
// and whose file does not hold what they account for, has every sector
// after a wrong field read from the wrong place: its files are still cut,
// and this is said once, before them, with the place. Under --strict such
// files count as incomplete.
void warnOfMismatchedTable(std::int32_t disk) {
    const d88::ContainerInfo& info = image.container();
    if (!info.tableMismatched()) return;
    cutIncomplete = true;
    char text[256];
    d88::tableMismatchText(info, text, sizeof text);
    (void)std::fprintf(stderr,
                       "warning: disk %d is read from a table that does not match the file: %s\n",
                       static_cast<int>(disk), text);
}

// Says that the disk A about to be cut replaces the files of the one cut
// before it.
void warnReplacing(std::int32_t disk, std::int32_t earlier) {
    (void)std::fprintf(stderr,
                       "warning: disk %d is also disk A: its files replace those of disk %d\n",
                       static_cast<int>(disk), static_cast<int>(earlier));
}

}  // namespace

bool cutFile(const char* name, std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
             std::int32_t n, std::int32_t skip, std::int32_t length) {
    if (skip < 0 || length < 0 || length > kWorkBufferSize - skip) return false;
    const std::int32_t want = skip + length;
    const std::int32_t got = image.readSectors(track, c, h, r, n, workBuffer, want);
    if (readFailed()) return false;
    if (got == 0) {
        warnNothingRead(name, track, c, h, r, n);
        cutIncomplete = true;
        return false;
    }

    // Only what the run counted as read goes out; the rest is zero, never
    // what an earlier read left in the buffer.
    std::memset(workBuffer + got, 0, static_cast<std::size_t>(want - got));
    printProgress(name);
    if (got < want) {
        cutIncomplete = true;
        (void)std::fprintf(stderr,
                           "warning: %s: only %d of %d bytes could be read; the rest is zero\n",
                           name, static_cast<int>(got), static_cast<int>(want));
    }
    writeFile(name, workBuffer + skip, length);
    return true;
}

int runCutter(const PathChar* imagePath, const CutOptions& options) {
    exitStatus = 0;
    cutIncomplete = false;
    resetStandardOutput();
    const PathChar* outputFolder = options.outputFolder;
    // The folder is looked at before the image is read, and entered only
    // after the image is open and known, so that a relative image path is
    // taken from where the program was started.
    if (outputFolder != nullptr) {
        const int error = folderError(outputFolder);
        if (error != 0) return refuseFolder(outputFolder, error);
    }
    if (!image.open(imagePath)) {
        const int error = errno != 0 ? errno : EIO;
        sayCannotOpen();
        (void)std::fprintf(stderr, "cutter: cannot open %s: %s\n", printablePath(imagePath),
                           std::strerror(error));
        return 1;
    }
    imageIdentified = identifyFile(imagePath, imageIdentity);
    outputFolderGiven = outputFolder;
    if (outputFolder != nullptr) {
        const int error = enterFolder(outputFolder);
        if (error != 0) return refuseFolder(outputFolder, error);
    }
    startOutput();
    PassResult pass;
    const std::int32_t disks = image.diskCount();
    for (std::int32_t d = 0; d < disks && !readFailed(); ++d) {
        image.selectDisk(d);
        image.setSectorRange(kFirstSector, kLastSector);
        const int letter = identifyDisk(image, workBuffer);
        if (letter < 0) continue;
        ++pass.recognised;
        sayRecognised(letter);
        if (letter != 'A' || (options.onlyDisk >= 0 && d != options.onlyDisk)) continue;
        if (pass.lastCut >= 0) warnReplacing(d, pass.lastCut);
        pass.lastCut = d;
        warnOfMismatchedTable(d);
        makeCuts();
    }
    return finish(imagePath, options, pass);
}

int runCutter(const PathChar* imagePath, const PathChar* outputFolder) {
    CutOptions options;
    options.outputFolder = outputFolder;
    return runCutter(imagePath, options);
}

}  // namespace cutter
