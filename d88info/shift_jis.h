// Shift_JIS, the code that PC-98 software writes Japanese text in, read
// by the system's own converter.
#ifndef D88INFO_SHIFT_JIS_H
#define D88INFO_SHIFT_JIS_H

#include <cstddef>
#include <string>

namespace d88info {

// The bytes, at most 64 of them as in a disk's name, read as Shift_JIS
// (Microsoft's code page 932, which PC-98 disks keep to), in UTF-8; false
// where they are not Shift_JIS or the system has no converter for it.
bool shiftJisToUtf8(const char* bytes, std::size_t length, std::string& text);

}  // namespace d88info

#endif
