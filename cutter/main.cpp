#include "cutter.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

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
    return cutter::runCutter(argc, name, argc == 2 ? argv[1] : nullptr);
}
#else
#include <csignal>

int main(int argc, char** argv) {
    // A reader of standard output that goes away, or a file-size limit,
    // makes a write fail, which the pass reports, instead of killing it.
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    return cutter::runCutter(argc, argc > 0 ? argv[0] : nullptr, argc == 2 ? argv[1] : nullptr);
}
#endif
