#include "checksums.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef D88INFO_CHECKSUMS
#include <zlib.h>
#ifdef _WIN32
// windows.h first: bcrypt.h uses its types.
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif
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

#ifdef _WIN32

// SHA-1 from Windows' own CNG (bcrypt.dll, in every Windows since Vista),
// which the static Windows build links as it links the C library.
class Sha1 {
public:
    Sha1() {
        ok_ = BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA1_ALGORITHM, nullptr, 0) == 0 &&
              BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0) == 0;
    }
    ~Sha1() {
        if (hash_ != nullptr) (void)BCryptDestroyHash(hash_);
        if (algorithm_ != nullptr) (void)BCryptCloseAlgorithmProvider(algorithm_, 0);
    }
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    // BCryptHashData takes a length of type ULONG, 32 bits on Windows: a
    // run is given to it in pieces that fit.
    void add(const unsigned char* bytes, std::size_t length) {
        while (ok_ && length > 0) {
            const ULONG piece = static_cast<ULONG>(length < kPiece ? length : kPiece);
            ok_ = BCryptHashData(hash_, const_cast<PUCHAR>(bytes), piece, 0) == 0;
            bytes += piece;
            length -= piece;
        }
    }

    bool finish(unsigned char (&digest)[20]) {
        return ok_ && BCryptFinishHash(hash_, digest, sizeof digest, 0) == 0;
    }

private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    bool ok_ = false;
};

#else

// SHA-1 from libcrypto's digests.
class Sha1 {
public:
    Sha1() : context_(EVP_MD_CTX_new()) {
        ok_ = context_ != nullptr && EVP_DigestInit_ex(context_, EVP_sha1(), nullptr) == 1;
    }
    ~Sha1() { EVP_MD_CTX_free(context_); }
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void add(const unsigned char* bytes, std::size_t length) {
        ok_ = ok_ && EVP_DigestUpdate(context_, bytes, length) == 1;
    }

    bool finish(unsigned char (&digest)[20]) {
        unsigned int size = 0;
        return ok_ && EVP_DigestFinal_ex(context_, digest, &size) == 1 && size == sizeof digest;
    }

private:
    EVP_MD_CTX* context_;
    bool ok_ = false;
};

#endif

// One run of sums: the SHA-1 so far and the CRC so far.
class Summer {
public:
    Summer() : crc_(static_cast<std::uint32_t>(::crc32(0, nullptr, 0))) {}

    void add(const unsigned char* bytes, std::size_t length) {
        if (length == 0) return;
        crc_ = addCrc(crc_, bytes, length);
        sha1_.add(bytes, length);
    }

    Checksums finish() {
        Checksums sums = {};
        sums.available = sha1_.finish(sums.sha1);
        sums.crc32 = crc_;
        return sums;
    }

private:
    Sha1 sha1_;
    std::uint32_t crc_;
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
