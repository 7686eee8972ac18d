// What the fuzz targets share: a scratch folder for the image file, and a
// check that stops the run when an invariant breaks.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzzsupport {

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A folder of its own for this process, made once.
inline const std::string& scratchDir() {
    static const std::string dir = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/cutter-fuzz-XXXXXX";
        check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        return pattern;
    }();
    return dir;
}

inline void writeImage(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "create the image file");
    check(std::fwrite(data, 1, size, f) == size, "write the image file");
    check(std::fclose(f) == 0, "close the image file");
}

}  // namespace fuzzsupport

#endif
