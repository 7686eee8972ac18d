// The cutter's command line: every argument is read here, and the pass is
// given the image and the output folder.
//
//   cutter [-C DIR] [--] IMAGE     cutter --help     cutter --version
//   cutter --to-d88 NEW [--] IMAGE   cutter --put NEW [-C DIR] [--] IMAGE
#include <cstdio>

#include "cutter.h"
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
    "Copies PROG, DATA and MUS00 to MUS11 off each disk A in the D88 file IMAGE,\n"
    "byte for byte, into the current folder; files of those names are replaced.\n"
    "\n"
    "  -C, --directory=DIR  write the files into DIR, a folder that exists\n"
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
    "recognised, warns of files cut short or not found and reports errors; its two\n"
    "Japanese messages are Shift_JIS (read them through iconv -f SHIFT_JIS -t UTF-8).\n"
    "When a file is missing or cut short, d88info IMAGE says why.\n"
    "IMAGE is never written. NEW replaces what stands at its name only once it is\n"
    "written whole; --put writes nothing unless all fourteen files fit their runs.\n"
    "Exit status: 0 when the image was read, 1 for a wrong command line, an image\n"
    "that can't be opened, a folder that can't be used or a file not written.\n"
    "With --to-d88 or --put: 0 when NEW was written, 1 when not, 2 for a wrong\n"
    "command line.\n"
    "\n"
    "Edit a file and put it back:\n"
    "  cutter game.d88                      # PROG, DATA, MUS00 ... MUS11\n"
    "  (edit MUS03)\n"
    "  cutter --put new.d88 game.d88        # new.d88 holds the edited MUS03\n"
    "  cutter new.d88                       # cuts the edited MUS03 again\n";

enum OptionIndex { kDirectory, kHelpOption, kVersionOption, kToD88Option, kPutOption };

const cutter::Option kOptions[] = {
    {'C', "directory", true}, {'h', "help", false}, {'V', "version", false},
    {'\0', "to-d88", true},   {'\0', "put", true},
};

enum class Request { kCut, kToD88, kPut, kHelp, kVersion, kUsage, kWriteUsage };

struct CommandLine {
    Request request = Request::kUsage;
    const PathChar* image = nullptr;
    const PathChar* folder = nullptr;
    const PathChar* newImage = nullptr;  // NEW of --to-d88 or --put
    int writes = 0;                      // how often --to-d88 and --put were named
    bool toD88 = false;
};

// A command line that names --to-d88 or --put is wrong for them with
// status 2; any other stays a usage error of the cut.
CommandLine wrongLine(const CommandLine& line) {
    CommandLine wrong;
    wrong.request = line.writes > 0 ? Request::kWriteUsage : Request::kUsage;
    return wrong;
}

// What the options name beside one image: a cut, or the writing of NEW,
// for which -C is the folder of the files --put puts and no option of
// --to-d88.
CommandLine requestOf(CommandLine line, int images) {
    if (images != 1) return wrongLine(line);
    if (line.writes == 0) {
        line.request = Request::kCut;
    } else if (line.writes > 1) {
        (void)std::fputs("cutter: give --to-d88 or --put once\n", stderr);
        return wrongLine(line);
    } else if (line.toD88 && line.folder != nullptr) {
        (void)std::fputs("cutter: --to-d88 takes no folder\n", stderr);
        return wrongLine(line);
    } else {
        line.request = line.toD88 ? Request::kToD88 : Request::kPut;
    }
    return line;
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
                               item.option == kDirectory ? "a folder" : "the new image's name");
            break;
        case Scanned::kEmptyValue:
            (void)std::fprintf(stderr, "cutter: option '%s' has an empty value\n", name);
            break;
        default:
            break;
    }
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
            return wrongLine(line);
        } else if (item.option == kHelpOption) {
            return CommandLine{Request::kHelp};
        } else if (item.option == kVersionOption) {
            return CommandLine{Request::kVersion};
        } else if (item.option == kDirectory) {
            line.folder = item.value;
        } else {
            line.newImage = item.value;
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

// programName is argument 0 as bytes for the usage line, or null.
int runProgram(int argc, PathChar** argv, const char* programName) {
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.request) {
        case Request::kCut:
            return answered(cutter::runCutter(line.image, line.folder));
        case Request::kToD88:
            return answered(cutter::runToD88(line.newImage, line.image));
        case Request::kPut:
            return answered(cutter::runPut(line.newImage, line.folder, line.image));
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
            return 2;
        case Request::kUsage:
            break;
    }
    (void)std::fprintf(stderr, "Usage: %s [d88file]\n", usageName(programName));
    return 1;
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
