#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cutter {

namespace {

int firstError = 0;  // the errno of the first write that failed, or 0
bool told = false;

}  // namespace

void resetStandardOutput() {
    firstError = 0;
    told = false;
    std::clearerr(stdout);
}

void noteStandardOutputError(int error) {
    if (firstError == 0) firstError = error != 0 ? error : EIO;
}

// Whatever was printed after a failed write waits in the buffer, so the
// flush fails in its turn and says why.
void flushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0) noteStandardOutputError(errno);
}

bool standardOutputWritten(const char* program, bool closing, bool quietOnBrokenPipe) {
    flushStandardOutput();
    // A failure with nothing left to flush counts without its reason.
    if (std::ferror(stdout) != 0) noteStandardOutputError(EIO);
    if (closing) {
        errno = 0;
        if (std::fclose(stdout) != 0) noteStandardOutputError(errno);
    }
    if (firstError == 0) return true;
    if (firstError == EPIPE && quietOnBrokenPipe) return false;
    if (!told) {
        (void)std::fprintf(stderr, "%s: cannot write standard output: %s\n", program,
                           std::strerror(firstError));
        told = true;
    }
    return false;
}

}  // namespace cutter
