// The CRC32 and SHA-1 d88info gives, held against the published values of
// the CRC-32 check string and of SHA-1's test vectors: this proves each
// build's libraries (libcrypto, or Windows' CNG) and the way they are fed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "checksums.h"
#include "image_builder.h"
#include "test_support.h"

namespace {

// The bytes are text taken times times.
struct Known {
    const char* what;
    const char* text;
    std::size_t times;
    const char* crc32;
    const char* sha1;
};

const Known kKnown[] = {
    {"nothing", "", 1, "00000000", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "abc", 1, "352441C2", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"the CRC check string", "123456789", 1, "CBF43926",
     "f7c3bc1d808e04732adf679965ccc34ca7ae3441"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "171A3F5F",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    // More than one piece of the file's reading.
    {"a million a", "a", 1000000, "DC25BFBC", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

imagebuilder::Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(Checksums, GiveThePublishedValuesOfBytesAndOfFiles) {
    if (!d88info::checksumsBuilt()) GTEST_SKIP() << "this build has no checksums";
    testsupport::ScratchDir dir;
    for (const Known& known : kKnown) {
        std::string bytes;
        for (std::size_t i = 0; i < known.times; ++i) bytes += known.text;
        const d88info::Checksums sums = d88info::checksumsOf(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        ASSERT_TRUE(sums.available) << known.what;
        EXPECT_EQ(d88info::crc32Text(sums), known.crc32) << known.what;
        EXPECT_EQ(d88info::sha1Text(sums), known.sha1) << known.what;

        // The same bytes in a file, after others and before others.
        const testsupport::fs::path file = dir.path() / "bytes";
        imagebuilder::writeFile(file, bytesOf("head" + bytes + "tail"));
        const d88info::Checksums read =
            d88info::checksumsOfFile(file.c_str(), 4, static_cast<std::int64_t>(bytes.size()));
        ASSERT_TRUE(read.available) << known.what;
        EXPECT_EQ(d88info::crc32Text(read), known.crc32) << known.what;
        EXPECT_EQ(d88info::sha1Text(read), known.sha1) << known.what;
    }
}

// A length past the file's end sums what is there; what can't be read, a
// folder or a start past the end, has no sums.
TEST(Checksums, OfAFileSumWhatIsThere) {
    if (!d88info::checksumsBuilt()) GTEST_SKIP() << "this build has no checksums";
    testsupport::ScratchDir dir;
    const testsupport::fs::path file = dir.path() / "abc";
    imagebuilder::writeFile(file, bytesOf("xabc"));
    const d88info::Checksums shortened = d88info::checksumsOfFile(file.c_str(), 1, 100);
    ASSERT_TRUE(shortened.available);
    EXPECT_EQ(d88info::sha1Text(shortened), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_FALSE(d88info::checksumsOfFile(file.c_str(), 5, 1).available);
    EXPECT_FALSE(d88info::checksumsOfFile(dir.path().c_str(), 0, 1).available);
    EXPECT_FALSE(d88info::checksumsOfFile((dir.path() / "none").c_str(), 0, 1).available);
}

}  // namespace
