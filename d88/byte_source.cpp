#include "byte_source.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "stream_read.h"

namespace d88 {

namespace {

// A refill that does not start at the walk's start, for a request that
// lies more than kLongJump past the end of the request before it, follows
// a walk that jumped over data no real sector has: nothing says what is
// near, so it reads kShortFill bytes, and a walk over long records copies
// little more than their headers.
constexpr std::int64_t kLongJump = 16384;
constexpr std::int32_t kShortFill = 4096;

}  // namespace

ByteSource::~ByteSource() {
    close();
}

bool ByteSource::open(const char* path) {
    close();
    keepPath(path, kept);
    file.keepPath(kept);
#ifdef _WIN32
    return adopt(std::fopen(path, "rb"));
#else
    return adopt(openForReading(path));
#endif
}

#ifdef _WIN32
bool ByteSource::open(const wchar_t* path) {
    close();
    keepPath(path, wideKept);
    file.keepPath(wideKept);
    return adopt(_wfopen(path, L"rb"));
}
#endif

namespace {

// The folder the program runs in, into room of size characters; false
// when it does not fit.
bool currentFolder(char* room, std::size_t size) {
#ifdef _WIN32
    return _getcwd(room, static_cast<int>(size)) != nullptr;
#else
    return getcwd(room, size) != nullptr;
#endif
}

#ifdef _WIN32
bool currentFolder(wchar_t* room, std::size_t size) {
    return _wgetcwd(room, static_cast<int>(size)) != nullptr;
}
#endif

template <typename Char>
bool isAbsolute(const Char* path) {
#ifdef _WIN32
    return path[0] == '/' || path[0] == '\\' || (path[0] != 0 && path[1] == ':');
#else
    return path[0] == '/';
#endif
}

}  // namespace

// A relative path is kept with the folder it was opened from before it, so
// that the set's other files are found beside the image also after the
// program has changed folder (the cutter enters its output folder once the
// image is open).
template <typename Char>
void ByteSource::keepPath(const Char* given, Char* into) {
    std::size_t folder = 0;
    if (!isAbsolute(given) && currentFolder(into, kPathRoom)) {
        while (into[folder] != 0) ++folder;
        if (folder > 0 && into[folder - 1] != '/' && folder + 1 < kPathRoom) into[folder++] = '/';
    }
    std::size_t length = 0;
    while (folder + length < kPathRoom && given[length] != 0) ++length;
    if (folder + length == kPathRoom) {  // too long to keep: no set is found
        into[0] = 0;
        return;
    }
    for (std::size_t i = 0; i < length; ++i) into[folder + i] = given[i];
    into[folder + length] = 0;
}

// Takes the stream just opened, when there is one and its size can be told.
bool ByteSource::adopt(std::FILE* opened) {
    failure = 0;
    file.adopt(opened);
    if (opened == nullptr) return false;
    // The window is the stream's buffer: each read lands there straight
    // from the system.
    (void)std::setvbuf(opened, nullptr, _IONBF, 0);
    errno = 0;
    const std::int64_t length = file.size();
    if (length < 0) {
        const int reason = errno;
        close();
        errno = reason;
        return false;
    }
    int error = 0;
    container = recognizeContainer(file, length, presentedTrack, error);
    if (error != 0) {
        close();
        errno = error;
        return false;
    }
    imageSize = container.info.imageSize;
    return true;
}

void ByteSource::close() {
    if (file.stream() != nullptr) (void)std::fclose(file.stream());  // nothing to flush
    file.adopt(nullptr);
    kept[0] = 0;
#ifdef _WIN32
    wideKept[0] = 0;
#endif
    container = Layout();
    presentedTrack.track = -1;
    imageSize = 0;
    windowStart = 0;
    windowLength = 0;
    requestEnd = 0;
}

// A request the window does not hold whole: one that reaches the image's
// end, or one that makes the window refill.
HeldBytes ByteSource::bytesNotHeld(std::int64_t position, std::int32_t need, std::int64_t anchor) {
    const bool afterJump = position - requestEnd > kLongJump;
    requestEnd = position + need;
    if (need <= 0 || position < 0 || position >= imageSize) return {nullptr, 0};
    const std::int64_t end = position + need < imageSize ? position + need : imageSize;
    const std::int64_t windowEnd = windowStart + windowLength;
    if ((position < windowStart || end > windowEnd) && !refill(position, end, anchor, afterJump)) {
        return {nullptr, 0};
    }
    const std::int64_t heldEnd = windowStart + windowLength;
    const std::int64_t held = (end < heldEnd ? end : heldEnd) - position;
    if (held <= 0) return {nullptr, 0};
    return {window + (position - windowStart), static_cast<std::int32_t>(held)};
}

// The one rule for refills: one read, from the walk's start when the
// request fits a window from there, else from the request itself; a whole
// window, or kShortFill bytes after a long jump; never past the image's end.
bool ByteSource::refill(std::int64_t position, std::int64_t end, std::int64_t anchor,
                        bool afterJump) {
    const bool fromAnchor = anchor <= position && end - anchor <= kWindowSize;
    const std::int64_t start = fromAnchor ? anchor : position;
    const bool shortFill = !fromAnchor && afterJump && end - position <= kShortFill;
    std::int64_t count = shortFill ? kShortFill : kWindowSize;
    if (count > imageSize - start) count = imageSize - start;
    int error = 0;
    const std::size_t got = readImage(start, window, static_cast<std::size_t>(count), error);
    windowStart = start;
    windowLength = error == 0 ? static_cast<std::int32_t>(got) : 0;
    if (error == 0) return true;
    // Nothing of a failed read is kept: the next request reads again.
    noteFailure(error);
    return false;
}

// Every byte of the image is fetched here and only here: up to count bytes
// of the image from position on, into dest; yields how many arrived, and
// error becomes the errno of a read that failed, else 0. The bytes of a D88
// file are the file's own; another container computes them. Both read the
// file through the one ImageFile, which seeks only where the stream does
// not already stand.
std::size_t ByteSource::readImage(std::int64_t position, unsigned char* dest, std::size_t count,
                                  int& error) {
    return readPresented(container, file, position, dest, count, presentedTrack, error);
}

// The first failure is the one told.
void ByteSource::noteFailure(int error) {
    if (failure == 0) failure = error != 0 ? error : EIO;
}

}  // namespace d88
