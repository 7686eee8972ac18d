/*
 * Writes two fixed messages to standard error, each held as Shift_JIS bytes, UTF-8 bytes and, on
 * Windows, wide text. One file-wide setting picks the form, and both message functions read it at
 * each call. encodingForStandardError only reports what suits the stream: its answer takes effect
 * once a caller hands it to setMessageEncoding, which has to happen before the first message.
 */
#include "messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cutter {

namespace {

// Shift_JIS (code page 932); the full stop is the ASCII one.
constexpr char kCannotOpenShiftJis[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";
// The leading space parts the words from the letter that sayRecognised prints just before them.
constexpr char kRecognisedShiftJis[] =
    " \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";

// The same words in UTF-8.
constexpr char kCannotOpenUtf8[] =
    "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE3\x82\xAA\xE3\x83\xBC"
    "\xE3\x83\x97\xE3\x83\xB3\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93.\n";
constexpr char kRecognisedUtf8[] =
    " \xE3\x82\x92\xE8\xAA\x8D\xE8\xAD\x98\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F.\n";

MessageEncoding chosen = MessageEncoding::kShiftJis;

// Whether a locale name's character set, after its '.', is UTF-8 ("UTF-8",
// "utf8", any case; a modifier after '@' ends it).
bool namesUtf8(const char* locale) {
    const char* dot = std::strchr(locale, '.');
    if (dot == nullptr) return false;
    char set[8] = "";
    int length = 0;
    for (const char* at = dot + 1; *at != '\0' && *at != '@'; ++at) {
        if (*at == '-') continue;
        // Five characters are enough: four for "utf8" and a fifth that makes a longer name fail
        // the comparison. Stopping at a sixth keeps set, terminator included, within its 8 bytes.
        // "ja_JP.UTF-8@x" skips the dash, stops at '@' and leaves "utf8".
        if (length == 5) return false;
        const char c = *at;
        set[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    set[length] = '\0';
    return std::strcmp(set, "utf8") == 0;
}

#ifdef _WIN32
// Standard error as a console, or null when it is not one.
HANDLE errorConsole() {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails on a file or a pipe, so redirected output yields null here; the mode
    // itself is not used.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

void writeConsole(const wchar_t* text) {
    const HANDLE console = errorConsole();
    if (console == nullptr) return;
    DWORD written = 0;
    (void)WriteConsoleW(console, text, static_cast<DWORD>(std::wcslen(text)), &written, nullptr);
}
#endif

}  // namespace

bool localeIsUtf8() {
    const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // The first variable that is set and not empty decides alone: LC_ALL=C gives false even
        // when LANG is en_US.UTF-8.
        if (value != nullptr && value[0] != '\0') return namesUtf8(value);
    }
    return false;
}

MessageEncoding encodingForStandardError() {
#if defined(__EMSCRIPTEN__)
    // The web page reads the bytes and decodes them itself.
    return MessageEncoding::kShiftJis;
#elif defined(_WIN32)
    return errorConsole() != nullptr ? MessageEncoding::kConsole : MessageEncoding::kShiftJis;
#else
    return ::isatty(STDERR_FILENO) == 1 && localeIsUtf8() ? MessageEncoding::kUtf8
                                                          : MessageEncoding::kShiftJis;
#endif
}

void setMessageEncoding(MessageEncoding encoding) {
    chosen = encoding;
}

// Outside Windows, kConsole has no branch of its own and comes out as Shift_JIS.
void sayCannotOpen() {
#ifdef _WIN32
    if (chosen == MessageEncoding::kConsole) {
        writeConsole(
            L"\u30D5\u30A1\u30A4\u30EB\u3092\u30AA\u30FC\u30D7\u30F3\u3067\u304D\u307E"
            L"\u305B\u3093.\n");
        return;
    }
#endif
    (void)std::fputs(chosen == MessageEncoding::kUtf8 ? kCannotOpenUtf8 : kCannotOpenShiftJis,
                     stderr);
}

void sayRecognised(int letter) {
#ifdef _WIN32
    if (chosen == MessageEncoding::kConsole) {
        wchar_t line[] = L"Disk ? \u3092\u8A8D\u8B58\u3057\u307E\u3057\u305F.\n";
        // Index 5 is the '?' in the local copy of the text. 0x41 puts 'A' there; 0x83, or a
        // negative value from a signed char, is no character by itself and gives U+FFFD.
        line[5] = letter >= 0 && letter < 0x80 ? static_cast<wchar_t>(letter) : L'\uFFFD';
        writeConsole(line);
        return;
    }
#endif
    (void)std::fprintf(stderr, "Disk %c%s", letter,
                       chosen == MessageEncoding::kUtf8 ? kRecognisedUtf8 : kRecognisedShiftJis);
}

}  // namespace cutter
