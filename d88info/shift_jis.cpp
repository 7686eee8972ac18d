/*
 * Turns Shift_JIS bytes into UTF-8 with the system's converter: on Windows by way of UTF-16 in two
 * calls, elsewhere straight through iconv. Both forms clear text first and fill it only on
 * success, so an answer of false leaves it empty.
 */
#include "shift_jis.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cstdint>
#endif

namespace d88info {

#ifdef _WIN32

bool shiftJisToUtf8(const char* bytes, std::size_t length, std::string& text) {
    text.clear();
    // No bytes count as success, which must be settled here, as MultiByteToWideChar fails on a
    // size of 0.
    if (length == 0) return true;
    const int size = static_cast<int>(length);
    wchar_t wide[kMaxShiftJisBytes];
    if (size > static_cast<int>(sizeof wide / sizeof wide[0])) return false;
    const int units = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, size, wide,
                                          static_cast<int>(sizeof wide / sizeof wide[0]));
    if (units <= 0) return false;
    // A UTF-16 unit needs at most 3 bytes of UTF-8; a surrogate pair makes 4 bytes from 2 units.
    char utf8[3 * kMaxShiftJisBytes];
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8, nullptr, nullptr);
    if (written <= 0) return false;
    text.assign(utf8, static_cast<std::size_t>(written));
    return true;
}

#else

namespace {

// iconv_open's answer when it has no such converter.
bool failed(iconv_t converter) {
    return reinterpret_cast<std::intptr_t>(converter) == -1;
}

// The names the C libraries know the code by: glibc's and musl's (which
// Emscripten's is).
iconv_t openConverter() {
    iconv_t converter = nullptr;
    for (const char* name : {"CP932", "SHIFT_JIS", "SJIS", "shiftjis"}) {
        converter = iconv_open("UTF-8", name);
        if (!failed(converter)) break;
    }
    return converter;
}

}  // namespace

bool shiftJisToUtf8(const char* bytes, std::size_t length, std::string& text) {
    text.clear();
    // Opened once and shared by all calls, so each call first resets it to its initial state,
    // which a call that failed halfway may have left changed.
    static const iconv_t converter = openConverter();
    if (failed(converter)) return false;
    (void)iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string in(bytes, length);
    char out[4 * kMaxShiftJisBytes];
    char* from = &in[0];
    std::size_t left = length;
    char* to = out;
    std::size_t room = sizeof out;
    if (iconv(converter, &from, &left, &to, &room) == static_cast<std::size_t>(-1) || left != 0) {
        return false;
    }
    // A call without input writes out whatever the converter still holds back.
    if (iconv(converter, nullptr, nullptr, &to, &room) == static_cast<std::size_t>(-1)) {
        return false;
    }
    text.assign(out, static_cast<std::size_t>(to - out));
    return true;
}

#endif

}  // namespace d88info
