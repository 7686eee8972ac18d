#include "paths.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>

#include "win32_errno.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cutter {

bool argumentIs(const PathChar* argument, const char* text) {
    const PathChar* rest = afterPrefix(argument, text);
    return rest != nullptr && *rest == 0;
}

const PathChar* afterPrefix(const PathChar* argument, const char* prefix) {
    for (; *prefix != '\0'; ++argument, ++prefix) {
        if (*argument != static_cast<PathChar>(static_cast<unsigned char>(*prefix))) return nullptr;
    }
    return argument;
}

bool isOption(const PathChar* argument) {
    return argument[0] == '-' && argument[1] != 0;
}

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 character of length bytes at text.
std::uint32_t codePointOf(const unsigned char* text, std::size_t length) {
    static const unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    std::uint32_t point = text[0] & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) point = point << 6 | (text[i] & 0x3Fu);
    return point;
}

// Whether the code point reorders or hides text around it: the bidi
// controls, which can make "evil<U+202E>gnp.d88" read as "evil88d.png", and
// the zero-width and invisible characters.
bool isInvisible(std::uint32_t point) {
    return point == 0x061C || (point >= 0x200B && point <= 0x200F) ||
           (point >= 0x202A && point <= 0x202E) || point == 0x2060 ||
           (point >= 0x2066 && point <= 0x2069) || point == 0xFEFF;
}

// The length of the UTF-8 character at text that a message may show as it
// is: 2 to 4 for a well-formed character other than a C1 control (U+0080 to
// U+009F, which terminals obey as they do ESC) or an invisible one, else 0.
std::size_t printableUtf8Length(const unsigned char* text, std::size_t left) {
    const unsigned char lead = text[0];
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the byte after the lead
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2) low = 0xA0;  // not U+0080 to U+009F
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong form
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (left < length || text[1] < low || text[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(text[i])) return 0;
    }
    return isInvisible(codePointOf(text, length)) ? 0 : length;
}

bool isPrintableAscii(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// Whether the printable ASCII byte at i must be escaped all the same.
bool escapesAscii(const unsigned char* text, std::size_t i, std::size_t length, TextKind kind) {
    if (text[i] == '\\') return i + 1 < length && text[i + 1] == 'x';
    return text[i] == '"' && kind == TextKind::kDiskName;
}

// How many bytes of the text at i a message shows as they are: 1 for
// printable ASCII, 2 to 4 for a UTF-8 character of a path, 0 for a byte
// that it shows as \xHH.
std::size_t keptAt(const unsigned char* text, std::size_t i, std::size_t length, TextKind kind) {
    if (isPrintableAscii(text[i])) return escapesAscii(text, i, length, kind) ? 0 : 1;
    return kind == TextKind::kPath ? printableUtf8Length(text + i, length - i) : 0;
}

constexpr std::size_t kEscapeLength = 4;
constexpr char kCutShort[] = "...";

}  // namespace

char* escapeText(const char* text, std::size_t length, TextKind kind, char* out,
                 std::size_t capacity) {
    static const char kHex[] = "0123456789ABCDEF";
    if (capacity == 0) return out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < length;) {
        const std::size_t kept = keptAt(bytes, i, length, kind);
        shown += kept > 0 ? kept : kEscapeLength;
        i += kept > 0 ? kept : 1;
    }
    // A text that does not fit whole keeps room for "..." after its part.
    const bool whole = shown < capacity;
    const std::size_t room = whole                         ? capacity - 1
                             : capacity > sizeof kCutShort ? capacity - sizeof kCutShort
                                                           : 0;
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < length) {
        const std::size_t kept = keptAt(bytes, i, length, kind);
        if (written + (kept > 0 ? kept : kEscapeLength) > room) break;
        if (kept > 0) {
            std::memcpy(out + written, text + i, kept);
            written += kept;
            i += kept;
        } else {
            out[written++] = '\\';
            out[written++] = 'x';
            out[written++] = kHex[bytes[i] >> 4];
            out[written++] = kHex[bytes[i] & 0x0F];
            ++i;
        }
    }
    if (!whole) {
        for (std::size_t k = 0; kCutShort[k] != '\0' && written + 1 < capacity; ++k) {
            out[written++] = kCutShort[k];
        }
    }
    out[written] = '\0';
    return out;
}

#ifdef _WIN32

namespace {

// A path of the longest length Windows allows, each UTF-16 unit taking at
// most three bytes of UTF-8, and room for each of those bytes escaped.
char utf8[3 * 32768 + 1];
char printable[4 * sizeof utf8];

}  // namespace

const char* printablePath(const PathChar* path) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof utf8, nullptr, nullptr);
    if (length == 0) return "?";
    return escapeText(utf8, static_cast<std::size_t>(length - 1), TextKind::kPath, printable,
                      sizeof printable);
}

// GetFileAttributesW, unlike the C runtime's stat, takes a folder's path
// with a trailing backslash as users type it.
int folderError(const PathChar* path) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return errnoOfWin32(GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

int enterFolder(const PathChar* path) {
    return _wchdir(path) == 0 ? 0 : errno;
}

#else

namespace {

// Room for the longest argument Linux passes, each byte escaped.
constexpr std::size_t kLongestArgument = 131072;
char printable[4 * kLongestArgument + sizeof "..."];

}  // namespace

const char* printablePath(const PathChar* path) {
    return escapeText(path, std::strlen(path), TextKind::kPath, printable, sizeof printable);
}

// A folder the user may not enter is refused here too, before the image is
// read, rather than when the pass changes into it.
int folderError(const PathChar* path) {
    struct stat status;
    if (stat(path, &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    return access(path, X_OK) == 0 ? 0 : errno;
}

int enterFolder(const PathChar* path) {
    return chdir(path) == 0 ? 0 : errno;
}

#endif

}  // namespace cutter
