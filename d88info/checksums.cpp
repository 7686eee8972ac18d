#include "checksums.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef D88INFO_CHECKSUMS
#include <openssl/evp.h>
#include <zlib.h>
#endif

namespace d88info {

namespace {

// The file is read in pieces of this size.
constexpr std::size_t kPiece = 1 << 16;

#ifdef D88INFO_CHECKSUMS

// zlib's crc32 takes a length of type uInt: a run is given to it in
// pieces that fit.
std::uint32_t addCrc(std::uint32_t crc, const unsigned char* bytes, std::size_t length) {
    uLong sum = crc;
    while (length > 0) {
        const uInt piece = static_cast<uInt>(length < kPiece ? length : kPiece);
        sum = ::crc32(sum, bytes, piece);
        bytes += piece;
        length -= piece;
    }
    return static_cast<std::uint32_t>(sum);
}

// One run of sums: a SHA-1 digest context and the CRC so far.
class Summer {
public:
    Summer()
        : context_(EVP_MD_CTX_new()), crc_(static_cast<std::uint32_t>(::crc32(0, nullptr, 0))) {
        ok_ = context_ != nullptr && EVP_DigestInit_ex(context_, EVP_sha1(), nullptr) == 1;
    }
    ~Summer() { EVP_MD_CTX_free(context_); }
    Summer(const Summer&) = delete;
    Summer& operator=(const Summer&) = delete;

    void add(const unsigned char* bytes, std::size_t length) {
        if (length == 0) return;
        crc_ = addCrc(crc_, bytes, length);
        ok_ = ok_ && EVP_DigestUpdate(context_, bytes, length) == 1;
    }

    Checksums finish() {
        Checksums sums = {};
        unsigned int size = 0;
        sums.available =
            ok_ && EVP_DigestFinal_ex(context_, sums.sha1, &size) == 1 && size == sizeof sums.sha1;
        sums.crc32 = crc_;
        return sums;
    }

private:
    EVP_MD_CTX* context_;
    std::uint32_t crc_;
    bool ok_;
};

#else

// Without the libraries nothing is summed.
class Summer {
public:
    void add(const unsigned char* /*bytes*/, std::size_t /*length*/) {}
    Checksums finish() { return Checksums{}; }
};

#endif

std::FILE* openForReading(const cutter::PathChar* path) {
#ifdef _WIN32
    return _wfopen(path, L"rb");
#else
    return std::fopen(path, "rb");
#endif
}

}  // namespace

bool checksumsBuilt() {
#ifdef D88INFO_CHECKSUMS
    return true;
#else
    return false;
#endif
}

Checksums checksumsOf(const unsigned char* bytes, std::size_t length) {
    Summer summer;
    summer.add(bytes, length);
    return summer.finish();
}

Checksums checksumsOfFile(const cutter::PathChar* path, std::int64_t offset, std::int64_t length) {
#ifndef D88INFO_CHECKSUMS
    (void)path;
    return Checksums{};
#endif
    if (offset < 0 || length < 0) return Checksums{};
    // The file is opened again to be summed: a pipe or a device would not
    // give the same bytes twice, or would wait for them.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) return Checksums{};
    std::FILE* file = openForReading(path);
    if (file == nullptr) return Checksums{};
    static unsigned char piece[kPiece];
    Summer summer;
    bool failed = false;
    for (std::int64_t skipped = 0; skipped < offset && !failed;) {
        const std::int64_t left = offset - skipped;
        const std::size_t want =
            left < static_cast<std::int64_t>(kPiece) ? static_cast<std::size_t>(left) : kPiece;
        const std::size_t got = std::fread(piece, 1, want, file);
        skipped += static_cast<std::int64_t>(got);
        if (got < want) failed = std::ferror(file) != 0 || skipped < offset;
    }
    for (std::int64_t read = 0; read < length && !failed;) {
        const std::int64_t left = length - read;
        const std::size_t want =
            left < static_cast<std::int64_t>(kPiece) ? static_cast<std::size_t>(left) : kPiece;
        const std::size_t got = std::fread(piece, 1, want, file);
        summer.add(piece, got);
        read += static_cast<std::int64_t>(got);
        if (got < want) {
            failed = std::ferror(file) != 0;
            break;  // the file ends here
        }
    }
    (void)std::fclose(file);
    if (failed) return Checksums{};
    return summer.finish();
}

std::string crc32Text(const Checksums& sums) {
    char text[9];
    (void)std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(sums.crc32));
    return text;
}

std::string sha1Text(const Checksums& sums) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : sums.sha1) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

}  // namespace d88info
