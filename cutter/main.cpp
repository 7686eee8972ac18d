// The cutter's command line: every argument is read here, and the pass is
// given the image and the output folder.
//
//   cutter [-C DIR] [--disk N] [--strict] [--messages=sjis|utf-8] [--] IMAGE
//   cutter --to-d88 NEW [--messages=...] [--] IMAGE
//   cutter --put NEW [-C DIR] [--messages=...] [--] IMAGE
//   cutter --help     cutter --version
#include <cstdint>
#include <cstdio>

#include "cutter.h"
#include "messages.h"
#include "options.h"
#include "output_file.h"
#include "paths.h"
#include "standard_output.h"
#include "write_image.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#endif

namespace {

using cutter::PathChar;
using cutter::Scanned;

const char kHelp[] =
    "Copies PROG, DATA and MUS00 to MUS11 off each disk A in the D88 file IMAGE\n"
    "(or an image in another container: NFD, FDD, FDI, DCP/DCU, DIM, raw, IMD,\n"
    "TD0, HFE, HxC MFM, or a flux dump: an SCP file, any file of a KryoFlux\n"
    "stream set), byte for byte, into the current folder; files of those names\n"
    "are replaced.\n"
    "\n"
    "  -C, --directory=DIR  write the files into DIR, a folder that exists\n"
    "  --disk=N             cut the files of disk N alone (from 0, as d88info counts)\n"
    "  --strict             exit 4 when a file is cut short or missing, a disk A is\n"
    "                       read from a table that does not match the file, or no\n"
    "                       disk A was cut\n"
    "  --messages=WHICH     write the two Japanese messages in sjis or utf-8\n"
    "  --to-d88=NEW         write NEW, a D88 image of the disks IMAGE holds, in\n"
    "                       whatever container IMAGE is; nothing is cut\n"
    "  --put=NEW            write NEW, the D88 image of IMAGE with the files PROG,\n"
    "                       DATA and MUS00 to MUS11 of the current folder (of DIR\n"
    "                       with -C) in the sectors of each disk A that a cut reads\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "  --                   end the options, for an IMAGE whose name starts with -\n"
    "\n"
    "Standard output names each file as it is cut. Standard error names each disk\n"
    "recognised, warns of files cut short or not found and reports errors. Its two\n"
    "Japanese messages are UTF-8 where standard error is a terminal of a UTF-8\n"
    "locale (on Windows: a console), else Shift_JIS bytes (read them through\n"
    "iconv -f SHIFT_JIS -t UTF-8); --messages chooses. When a file is missing or\n"
    "cut short, d88info IMAGE says why. The web page cutter.html runs the cutter\n"
    "and d88info in a browser.\n"
    "IMAGE is never written. NEW replaces what stands at its name only once it is\n"
    "written whole; --put writes nothing unless all fourteen files fit their runs.\n"
    "\n"
    "Exit status:\n"
    "  0  the image was read (with --strict: and every file was cut whole)\n"
    "  1  a wrong command line, an image that can't be opened or read, a folder\n"
    "     that can't be used, a file not written, standard output failing, or\n"
    "     a --disk that is not disk A\n"
    "  2  a value --disk or --messages does not take\n"
    "  4  with --strict: a file cut short or missing, or no disk A cut\n"
    "With --to-d88 or --put: 0 when NEW was written, 1 when not, 2 for a wrong\n"
    "command line.\n"
    "\n"
    "Edit a file and put it back:\n"
    "  cutter game.d88                      # PROG, DATA, MUS00 ... MUS11\n"
    "  (edit MUS03)\n"
    "  cutter --put new.d88 game.d88        # new.d88 holds the edited MUS03\n"
    "  cutter new.d88                       # cuts the edited MUS03 again\n";

enum OptionIndex {
    kDirectory,
    kHelpOption,
    kVersionOption,
    kDisk,
    kStrict,
    kMessages,
    kToD88Option,
    kPutOption,
};

const cutter::Option kOptions[] = {
    {'C', "directory", true}, {'h', "help", false},    {'V', "version", false},
    {'\0', "disk", true},     {'\0', "strict", false}, {'\0', "messages", true},
    {'\0', "to-d88", true},   {'\0', "put", true},
};

enum class Request { kCut, kToD88, kPut, kHelp, kVersion, kUsage, kBadValue, kWriteUsage };

// The exit status of a value an option does not take. Every other wrong
// command line ends with 1, as it always did.
constexpr int kStatusBadValue = 2;

struct CommandLine {
    Request request = Request::kUsage;
    const PathChar* image = nullptr;
    cutter::CutOptions cut;
    // How the Japanese messages are written; unset, as standard error can
    // show them.
    bool encodingGiven = false;
    cutter::MessageEncoding encoding = cutter::MessageEncoding::kShiftJis;
    // NEW of --to-d88 or --put, how often those two were named, whether
    // the last was --to-d88, and whether --disk or --strict was.
    const PathChar* newImage = nullptr;
    int writes = 0;
    bool toD88 = false;
    bool cutOnly = false;
};

// What an option that takes a value needs, for the message that says it is
// missing.
const char* valueNeeded(int option) {
    switch (option) {
        case kDisk:
            return "a disk number";
        case kMessages:
            return "sjis or utf-8";
        case kToD88Option:
        case kPutOption:
            return "the new image's name";
        default:
            return "a folder";
    }
}

// A disk number: decimal digits only, as large as they say up to the
// largest 32-bit value (far past the 64 disks an image holds). -1 for
// anything else.
std::int32_t diskNumber(const PathChar* text) {
    std::int64_t value = 0;
    for (const PathChar* at = text; *at != 0; ++at) {
        if (*at < '0' || *at > '9') return -1;
        value = value * 10 + (*at - '0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return text[0] != 0 ? static_cast<std::int32_t>(value) : -1;
}

// Names the option that makes the command line wrong, on the line before
// the usage line.
void sayWhatIsWrong(const cutter::ScanItem& item) {
    const char* name = cutter::printablePath(item.name);
    switch (item.kind) {
        case Scanned::kUnknown:
            (void)std::fprintf(stderr, "cutter: unknown option '%s'\n", name);
            break;
        case Scanned::kMissingValue:
            (void)std::fprintf(stderr, "cutter: option '%s' needs %s\n", name,
                               valueNeeded(item.option));
            break;
        case Scanned::kEmptyValue:
            (void)std::fprintf(stderr, "cutter: option '%s' has an empty value\n", name);
            break;
        default:
            break;
    }
}

// A command line that asks for nothing but the request.
CommandLine only(Request request) {
    CommandLine line;
    line.request = request;
    return line;
}

// A command line that names --to-d88 or --put and is wrong for them ends
// with status 2, whatever is wrong; any other keeps the status it has.
CommandLine wrongLine(const CommandLine& line, Request request) {
    return only(line.writes > 0 ? Request::kWriteUsage : request);
}

// What the options name beside one image: a cut, or the writing of NEW,
// for which -C is the folder of the files --put puts, and which cut no
// file, so that --disk and --strict are not theirs.
CommandLine requestOf(CommandLine line, int images) {
    if (images != 1) return wrongLine(line, Request::kUsage);
    if (line.writes == 0) {
        line.request = Request::kCut;
    } else if (line.writes > 1) {
        (void)std::fputs("cutter: give --to-d88 or --put once\n", stderr);
        return wrongLine(line, Request::kUsage);
    } else if (line.toD88 && line.cut.outputFolder != nullptr) {
        (void)std::fputs("cutter: --to-d88 takes no folder\n", stderr);
        return wrongLine(line, Request::kUsage);
    } else if (line.cutOnly) {
        (void)std::fputs("cutter: --disk and --strict are for cutting, not for --to-d88 or --put\n",
                         stderr);
        return wrongLine(line, Request::kUsage);
    } else {
        line.request = line.toD88 ? Request::kToD88 : Request::kPut;
    }
    return line;
}

// Reads the value of --disk or --messages into line; false, with the
// message said, for a value the option does not take.
bool takeValue(const cutter::ScanItem& item, CommandLine& line) {
    if (item.option == kDisk) {
        line.cut.onlyDisk = diskNumber(item.value);
        if (line.cut.onlyDisk >= 0) return true;
        (void)std::fprintf(stderr, "cutter: --disk takes a disk number from 0, not '%s'\n",
                           cutter::printablePath(item.value));
        return false;
    }
    line.encodingGiven = true;
    if (cutter::argumentIs(item.value, "sjis")) {
        line.encoding = cutter::MessageEncoding::kShiftJis;
        return true;
    }
    if (cutter::argumentIs(item.value, "utf-8")) {
        line.encoding = cutter::MessageEncoding::kUtf8;
        return true;
    }
    (void)std::fprintf(stderr, "cutter: --messages takes sjis or utf-8, not '%s'\n",
                       cutter::printablePath(item.value));
    return false;
}

// Help and version answer at once; an option that is wrong, or not exactly
// one image, is a usage error.
CommandLine parseCommandLine(int argc, PathChar** argv) {
    CommandLine line;
    int images = 0;
    cutter::OptionScanner scanner(argc, argv, kOptions, sizeof kOptions / sizeof kOptions[0]);
    for (cutter::ScanItem item = scanner.next(); item.kind != Scanned::kEnd;
         item = scanner.next()) {
        if (item.option == kToD88Option || item.option == kPutOption) {
            ++line.writes;
            line.toD88 = item.option == kToD88Option;
        }
        if (item.kind == Scanned::kOperand) {
            line.image = item.value;
            ++images;
        } else if (item.kind != Scanned::kOption) {
            sayWhatIsWrong(item);
            // A value missing from the options that came later is as
            // wrong as one they do not take.
            const bool newer = item.kind != Scanned::kUnknown &&
                               (item.option == kDisk || item.option == kMessages);
            return wrongLine(line, newer ? Request::kBadValue : Request::kUsage);
        } else if (item.option == kHelpOption) {
            return only(Request::kHelp);
        } else if (item.option == kVersionOption) {
            return only(Request::kVersion);
        } else if (item.option == kStrict) {
            line.cut.strict = true;
            line.cutOnly = true;
        } else if (item.option == kDirectory) {
            line.cut.outputFolder = item.value;
        } else if (item.option == kToD88Option || item.option == kPutOption) {
            line.newImage = item.value;
        } else if (!takeValue(item, line)) {
            return wrongLine(line, Request::kBadValue);
        } else if (item.option == kDisk) {
            line.cutOnly = true;
        }
    }
    return requestOf(line, images);
}

// Whatever the run wrote on standard output must have got out, the help or
// the version as much as a pass's progress lines: else the run fails.
int answered(int status) {
    return cutter::standardOutputWritten("cutter", true) ? status : 1;
}

const char* usageName(const char* programName) {
    return programName != nullptr && programName[0] != '\0' ? programName : "cutter";
}

// On Windows a console takes the messages as characters; a choice of
// UTF-8 there means them.
void chooseMessageEncoding(const CommandLine& line) {
    if (!line.encodingGiven) {
        cutter::setMessageEncoding(cutter::encodingForStandardError());
    } else if (line.encoding == cutter::MessageEncoding::kUtf8 &&
               cutter::encodingForStandardError() == cutter::MessageEncoding::kConsole) {
        cutter::setMessageEncoding(cutter::MessageEncoding::kConsole);
    } else {
        cutter::setMessageEncoding(line.encoding);
    }
}

// programName is argument 0 as bytes for the usage line, or null.
int runProgram(int argc, PathChar** argv, const char* programName) {
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.request) {
        case Request::kCut:
            chooseMessageEncoding(line);
            return answered(cutter::runCutter(line.image, line.cut));
        case Request::kToD88:
            chooseMessageEncoding(line);
            return answered(cutter::runToD88(line.newImage, line.image));
        case Request::kPut:
            chooseMessageEncoding(line);
            return answered(cutter::runPut(line.newImage, line.cut.outputFolder, line.image));
        case Request::kHelp:
            (void)std::printf("Usage: %s [OPTION]... IMAGE\n", usageName(programName));
            (void)std::printf("  or:  %s --to-d88 NEW IMAGE\n", usageName(programName));
            (void)std::printf("  or:  %s --put NEW [-C DIR] IMAGE\n", usageName(programName));
            (void)std::fputs(kHelp, stdout);
            return answered(0);
        case Request::kVersion:
            (void)std::printf("cutter %s\n", CUTTER_VERSION);
            return answered(0);
        case Request::kWriteUsage:
            (void)std::fprintf(stderr, "Usage: %s --to-d88 NEW IMAGE\n", usageName(programName));
            (void)std::fprintf(stderr, "  or:  %s --put NEW [-C DIR] IMAGE\n",
                               usageName(programName));
            (void)std::fprintf(stderr, "Try '%s --help' for more information.\n",
                               usageName(programName));
            return kStatusBadValue;
        case Request::kUsage:
        case Request::kBadValue:
            break;
    }
    (void)std::fprintf(stderr, "Usage: %s [d88file]\n", usageName(programName));
    (void)std::fprintf(stderr, "Try '%s --help' for more information.\n", usageName(programName));
    return line.request == Request::kBadValue ? kStatusBadValue : 1;
}

}  // namespace

#ifdef _WIN32
// The arguments come as wide strings so that an image in a folder whose name
// the ANSI code page can't spell still opens. The messages' bytes go out
// exactly as they are, line ends included.
int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    char name[3 * MAX_PATH] = "";
    if (argc > 0 && argv[0] != nullptr &&
        WideCharToMultiByte(CP_ACP, 0, argv[0], -1, name, sizeof name, nullptr, nullptr) == 0) {
        name[0] = '\0';
    }
    return runProgram(argc, argv, name);
}
#else
#include <csignal>

int main(int argc, char** argv) {
    // A reader of standard output that goes away, or a file-size limit,
    // makes a write fail, which the pass reports, instead of killing it.
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    // Ctrl-C, a kill or a closed terminal leaves no temporary file behind.
    cutter::removeTemporaryOnSignals();
    return runProgram(argc, argv, argc > 0 ? argv[0] : nullptr);
}
#endif
