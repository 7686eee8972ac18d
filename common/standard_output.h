// Standard output, whose failures both programs tell the same way: the
// first write that failed is remembered, and said once, with its reason,
// as "PROGRAM: cannot write standard output: REASON".
#ifndef CUTTER_STANDARD_OUTPUT_H
#define CUTTER_STANDARD_OUTPUT_H

namespace cutter {

// Forgets earlier failures, for a second pass in one process.
void resetStandardOutput();

// Notes that a write to standard output failed with error (an errno
// value; 0 when the reason is not known).
void noteStandardOutputError(int error);

// Sends what waits in standard output's buffer, noting a failure.
void flushStandardOutput();

// Flushes standard output and, when closing, closes it, so that a failure
// the last write or the close itself shows is seen too. Yields false when
// any write to it failed; the first such failure is then said on standard
// error, once however often this is asked, unless it was a pipe whose
// reader went away (EPIPE) and quietOnBrokenPipe says to keep that still.
bool standardOutputWritten(const char* program, bool closing, bool quietOnBrokenPipe = false);

}  // namespace cutter

#endif
