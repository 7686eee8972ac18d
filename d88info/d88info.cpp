// d88info: says what is in a D88 image, and why the cutter cuts what it
// cuts from it. It only reads.
//
//   d88info [-j] [-m] [-t] [-h] [-V] [--] IMAGE...
//
// For each image: its size and disks, and what the cutter writes of it; for
// each disk its place, size, name, media byte, tracks and geometry, whether
// it carries the software's disk signature (and why not) and, for a disk A,
// how each of the cutter's fourteen cuts reads. With -m, a map of each
// disk's sectors; with -t, every track's sector records in file order, with
// what is unusual about them and where the lookup stops reaching them. With
// -j, all of it as one JSON document.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

#include "json_report.h"
#include "options.h"
#include "paths.h"
#include "report.h"
#include "standard_output.h"

namespace {

using cutter::PathChar;
using cutter::Scanned;

const char kUsageLine[] = "usage: d88info [-j] [-m] [-t] [-h] [-V] [--] IMAGE...\n";
const char kHelp[] =
    "  Shows the disks in each disk image (a D88 file, or the one disk of an\n"
    "  NFD, FDD, FDI, DCP/DCU, DIM, raw, IMD, TD0, HFE or HxC MFM image, or a\n"
    "  flux dump: an SCP file, any file of a KryoFlux stream set), their\n"
    "  tracks and geometry, whether each carries the disk signature, and for a\n"
    "  disk A how each of the cutter's files reads: complete, short or\n"
    "  missing; for a flux dump, how each track read: sectors good on the\n"
    "  first try, after retries, never.\n"
    "  -j, --json     write the report as one JSON document for all the images\n"
    "  -m, --map      also draw each disk: a line per cylinder, a mark per sector\n"
    "  -t             also list every track's sector IDs (C H R N) in file order\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end the options, for an IMAGE whose name starts with -\n"
    "  Options may follow the images. The reports go to standard output, one\n"
    "  blank line between two; an image that can't be opened is named on\n"
    "  standard error. Exit status: 0 when every image was read and is a disk\n"
    "  image, 1 when one could not be opened or read or standard output failed,\n"
    "  2 for a wrong command line, 3 when a file was read but is no disk image\n"
    "  (also one of a format it names and the cutter does not read: SCP, ZIP...).\n"
    "  The web page cutter.html shows the same report, with a map of each disk.\n";

// The exit statuses, one for each meaning; a failure outranks a file that
// is no disk image.
constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusNoDiskImage = 3;

// What stopped the report on the image, with the errno value that says why.
void reportFailure(const char* what, const PathChar* path, int error) {
    (void)std::fprintf(stderr, "d88info: cannot %s %s: %s\n", what, cutter::printablePath(path),
                       std::strerror(error != 0 ? error : EIO));
}

// Whatever the command line asked for, a failed write of standard output
// is said once at the end and makes the exit status 1; a reader that went
// away (d88info ... | head) is no failure to tell of.
int finish(int status) {
    return cutter::standardOutputWritten("d88info", true, true) ? status : kStatusFailed;
}

// A wrong command line gets the usage line and where to read more.
int usageError() {
    (void)std::fputs(kUsageLine, stderr);
    (void)std::fputs("Try 'd88info --help' for more information.\n", stderr);
    return kStatusUsage;
}

enum OptionIndex { kJson, kMap, kListIds, kHelpOption, kVersionOption };

// The image whose report is being made, for the message when memory runs out.
const PathChar* imageBeingReported = nullptr;

const cutter::Option kOptions[] = {
    {'j', "json", false}, {'m', "map", false},     {'t', nullptr, false},
    {'h', "help", false}, {'V', "version", false},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

// Options may stand anywhere before "--", as GNU tools take them; all are
// read before the first image is shown.
int runProgram(int argc, PathChar** argv) {
    d88info::ReportOptions report = {false, false};
    bool json = false;
    int images = 0;
    cutter::OptionScanner options(argc, argv, kOptions, kOptionCount);
    for (cutter::ScanItem item = options.next(); item.kind != Scanned::kEnd;
         item = options.next()) {
        if (item.kind == Scanned::kOperand) {
            ++images;
        } else if (item.kind != Scanned::kOption) {
            (void)std::fprintf(stderr, "d88info: unknown option '%s'\n",
                               cutter::printablePath(item.name));
            return usageError();
        } else if (item.option == kHelpOption) {
            (void)std::fputs(kUsageLine, stdout);
            (void)std::fputs(kHelp, stdout);
            return 0;
        } else if (item.option == kVersionOption) {
            (void)std::printf("d88info %s\n", CUTTER_VERSION);
            return 0;
        } else if (item.option == kListIds) {
            report.listIds = true;
        } else if (item.option == kMap) {
            report.map = true;
        } else if (item.option == kJson) {
            json = true;
        }
    }
    if (images == 0) return usageError();
    int status = 0;
    int shown = 0;
    if (json) d88info::startJson(stdout);
    cutter::OptionScanner operands(argc, argv, kOptions, kOptionCount);
    for (cutter::ScanItem item = operands.next(); item.kind != Scanned::kEnd;
         item = operands.next()) {
        if (item.kind != Scanned::kOperand) continue;
        imageBeingReported = item.value;
        int error = 0;
        const d88info::Outcome outcome =
            json ? d88info::addImageJson(item.value, report, error)
                 : d88info::reportImage(item.value, report, shown > 0, error, stdout);
        switch (outcome) {
            case d88info::Outcome::kShown:
                ++shown;
                break;
            case d88info::Outcome::kNoDiskImage:
                ++shown;
                if (status == 0) status = kStatusNoDiskImage;
                break;
            case d88info::Outcome::kNotOpened:
                reportFailure("open", item.value, error);
                status = kStatusFailed;
                break;
            case d88info::Outcome::kNotRead:
                ++shown;
                reportFailure("read", item.value, error);
                status = kStatusFailed;
                break;
        }
        cutter::flushStandardOutput();
    }
    imageBeingReported = nullptr;
    if (json) d88info::endJson();
    return status;
}

// The report is the one part of either program that takes memory from the
// heap, in the JSON and the words it builds; a report that can't have it
// ends the program with a message and status 1 rather than an abort. What
// was written of the report before stays written.
int runWithinMemory(int argc, PathChar** argv) {
    try {
        return runProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        cutter::flushStandardOutput();
        if (imageBeingReported != nullptr) {
            reportFailure("report", imageBeingReported, ENOMEM);
        } else {
            (void)std::fprintf(stderr, "d88info: %s\n", std::strerror(ENOMEM));
        }
        return kStatusFailed;
    }
}

}  // namespace

#ifdef _WIN32
// The same bytes as everywhere else: LF line ends, so that reports diff. The
// arguments come as wide strings, so that an image in a folder whose name
// the ANSI code page can't spell still opens.
int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return finish(runWithinMemory(argc, argv));
}
#else
int main(int argc, char** argv) {
    // A reader of the report that goes away ends the program at once, as it
    // ends cat or grep: SIGPIPE keeps, or gets back, its own action. A
    // file-size limit makes a write fail, which is said at the end.
    (void)std::signal(SIGPIPE, SIG_DFL);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    return finish(runWithinMemory(argc, argv));
}
#endif
