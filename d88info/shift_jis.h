// Shift_JIS, the code that PC-98 software writes Japanese text in, read
// by the system's own converter.
#ifndef D88INFO_SHIFT_JIS_H
#define D88INFO_SHIFT_JIS_H

#include <cstddef>
#include <string>

namespace d88info {

// The most bytes read as Shift_JIS at once: an NFD comment's 256.
constexpr std::size_t kMaxShiftJisBytes = 256;

// The bytes, at most kMaxShiftJisBytes of them, read as Shift_JIS
// (Microsoft's code page 932, which PC-98 disks keep to), in UTF-8; false
// where they are not Shift_JIS or the system has no converter for it.
bool shiftJisToUtf8(const char* bytes, std::size_t length, std::string& text);

}  // namespace d88info

#endif
