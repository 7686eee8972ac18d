// What the fuzz targets share: a scratch folder for the image file, and a
// way to stop the run with a report when something is wrong.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzzsupport {

// libFuzzer's -close_fd_mask takes standard output and standard error away
// from the target after LLVMFuzzerInitialize; reports go to a copy of
// standard error made there.
inline std::FILE*& reportStream() {
    static std::FILE* stream = nullptr;
    return stream;
}

inline void keepStandardError() {
    const int copy = dup(2);
    if (copy >= 0) reportStream() = fdopen(copy, "w");
}

[[noreturn]] inline void fail(const std::string& what) {
    std::FILE* out = reportStream() != nullptr ? reportStream() : stderr;
    std::fprintf(out, "%s\n", what.c_str());
    std::fflush(out);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(std::string("invariant broken: ") + what);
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
