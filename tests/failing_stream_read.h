// A read of the image that fails on demand: the reader's read, replaced in
// a test build of the reader (d88_failing) by one that can be told to fail.
#ifndef TESTS_FAILING_STREAM_READ_H
#define TESTS_FAILING_STREAM_READ_H

#include <cstddef>

namespace failingread {

// Makes the read after the next `after` reads of any stream fail with
// error, having delivered at most `delivered` of the bytes it was asked
// for. The reads before and after it go through.
void failRead(int error, long after = 0, std::size_t delivered = 0);

// How many reads were made so far.
long readsMade();

}  // namespace failingread

#endif
