// The errno value that stands for a Win32 error code, so that the messages
// of the Windows build name a failure in the words of the other builds.
#ifndef CUTTER_WIN32_ERRNO_H
#define CUTTER_WIN32_ERRNO_H

#ifdef _WIN32

namespace cutter {

// The errno value for the error code that GetLastError gave; EIO for a
// code without a counterpart.
int errnoOfWin32(unsigned long error);

}  // namespace cutter

#endif

#endif
