// The cutter's command line: every argument is read here, and the pass is
// given the image and the output folder.
//
//   cutter [-C DIR] [--] IMAGE     cutter --help     cutter --version
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cutter.h"
#include "paths.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#endif

namespace {

using cutter::argumentIs;
using cutter::PathChar;

const char kHelp[] =
    "Copies PROG, DATA and MUS00 to MUS11 off each disk A in the D88 file IMAGE,\n"
    "byte for byte, into the current folder; files of those names are replaced.\n"
    "\n"
    "  -C, --directory=DIR  write the files into DIR, a folder that exists\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "  --                   end the options, for an IMAGE whose name starts with -\n"
    "\n"
    "Standard output names each file as it is cut. Standard error names each disk\n"
    "recognised, warns of files cut short and reports errors; its two Japanese\n"
    "messages are Shift_JIS (read them through iconv -f SHIFT_JIS -t UTF-8).\n"
    "Exit status: 0 when the image was read, 1 for a wrong command line, an image\n"
    "that can't be opened, a folder that can't be used or a file not written.\n";

enum class Request { kCut, kHelp, kVersion, kUsage };

struct CommandLine {
    Request request = Request::kUsage;
    const PathChar* image = nullptr;
    const PathChar* folder = nullptr;
};

// The folder that a -C or --directory argument at argv[i] names, stepping
// i past a value given as the next argument; null when there is none.
const PathChar* folderOption(int argc, PathChar** argv, int& i) {
    const PathChar* argument = argv[i];
    if (argumentIs(argument, "-C") || argumentIs(argument, "--directory")) {
        return i + 1 < argc ? argv[++i] : nullptr;
    }
    if (const PathChar* value = cutter::afterPrefix(argument, "--directory=")) return value;
    return cutter::afterPrefix(argument, "-C");
}

// Options may stand before or after the image, up to "--". Help and version
// answer at once; anything unknown, or not exactly one image, is a usage
// error.
CommandLine parseCommandLine(int argc, PathChar** argv) {
    CommandLine line;
    int images = 0;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const PathChar* argument = argv[i];
        if (!options || !cutter::isOption(argument)) {
            line.image = argument;
            ++images;
        } else if (argumentIs(argument, "--")) {
            options = false;
        } else if (argumentIs(argument, "-h") || argumentIs(argument, "--help")) {
            return CommandLine{Request::kHelp};
        } else if (argumentIs(argument, "-V") || argumentIs(argument, "--version")) {
            return CommandLine{Request::kVersion};
        } else if (const PathChar* folder = folderOption(argc, argv, i)) {
            line.folder = folder;
        } else {
            return CommandLine{};
        }
    }
    if (images == 1) line.request = Request::kCut;
    return line;
}

// Help or the version is all such a run writes: when it did not get out,
// the run fails, as a cut pass does.
int answered() {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    (void)std::fprintf(stderr, "cutter: cannot write standard output: %s\n",
                       std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

const char* usageName(const char* programName) {
    return programName != nullptr && programName[0] != '\0' ? programName : "cutter";
}

// programName is argument 0 as bytes for the usage line, or null.
int runProgram(int argc, PathChar** argv, const char* programName) {
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.request) {
        case Request::kCut:
            return cutter::runCutter(line.image, line.folder);
        case Request::kHelp:
            (void)std::printf("Usage: %s [OPTION]... IMAGE\n", usageName(programName));
            (void)std::fputs(kHelp, stdout);
            return answered();
        case Request::kVersion:
            (void)std::printf("cutter %s\n", CUTTER_VERSION);
            return answered();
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
    return runProgram(argc, argv, argc > 0 ? argv[0] : nullptr);
}
#endif
