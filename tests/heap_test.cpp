// The program's own code allocates nothing: a whole cut pass makes no
// allocation but those the C library makes inside fopen or fdopen, which
// open the image's stream, however many disks the image holds; the output
// files are written with the system's own calls, which allocate nothing.
// malloc and operator new are replaced in this test program to count; fopen
// and fdopen are wrapped to tell their allocations from the others.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cell_encoder.h"
#include "cutter.h"
#include "image_builder.h"
#include "test_support.h"
#include "write_image.h"

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define COUNTS_MALLOC 1
#include <dlfcn.h>
#include <unistd.h>
#else
#define COUNTS_MALLOC 0
#endif

namespace {

struct Counts {
    long mallocs = 0;      // every malloc, calloc and realloc
    long insideFopen = 0;  // of those, the ones fopen or fdopen made
    long fopens = 0;
    long news = 0;  // operator new, whatever it is given
};

bool counting = false;
bool inFopen = false;
Counts counts;

[[maybe_unused]] void countAllocation() {
    if (!counting) return;
    ++counts.mallocs;
    if (inFopen) ++counts.insideFopen;
}

}  // namespace

#if COUNTS_MALLOC
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    countAllocation();
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}

using FopenFunction = FILE* (*)(const char*, const char*);
FILE* fopen(const char* path, const char* mode) {
    static const auto real = reinterpret_cast<FopenFunction>(dlsym(RTLD_NEXT, "fopen"));
    if (counting) ++counts.fopens;
    inFopen = true;
    FILE* f = real(path, mode);
    inFopen = false;
    return f;
}

using FdopenFunction = FILE* (*)(int, const char*);
FILE* fdopen(int fd, const char* mode) {
    if (counting) ++counts.fopens;
    inFopen = true;
    static const auto real = reinterpret_cast<FdopenFunction>(dlsym(RTLD_NEXT, "fdopen"));
    FILE* f = real(fd, mode);
    inFopen = false;
    return f;
}
}
#endif

// These are the replacements themselves: memory from this new goes back
// through this delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (counting) ++counts.news;
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// With intoFolder the pass is given the output folder; else it runs there.
Counts countCutPass(int disksA, bool intoFolder) {
    testsupport::ScratchDir input;
    testsupport::ScratchDir work;
    const std::string image = input / "image.d88";
    imagebuilder::writeFile(
        image, imagebuilder::build(std::vector<imagebuilder::Disk>(
                   static_cast<std::size_t>(disksA), imagebuilder::softwareDisk('A'))));
    const std::string previous = std::filesystem::current_path().string();
    if (!intoFolder) std::filesystem::current_path(work.path());

    counts = Counts{};
    const std::filesystem::path imagePath(image);
    const std::filesystem::path folder(work.path());
    counting = true;
    const int status = cutter::runCutter(imagePath.c_str(), intoFolder ? folder.c_str() : nullptr);
    counting = false;

    std::filesystem::current_path(previous);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::filesIn(work.path()).size(), 14u);
    return counts;
}

TEST(Heap, ACutPassAllocatesOnlyInsideFopen) {
    for (int disks : {1, 64}) {
        for (bool intoFolder : {false, true}) {
            const Counts c = countCutPass(disks, intoFolder);
            EXPECT_EQ(c.news, 0) << disks << " disks";
#if COUNTS_MALLOC
            // The image only: the fourteen files of each disk A need no stream.
            EXPECT_EQ(c.fopens, 1);
            EXPECT_EQ(c.mallocs - c.insideFopen, 0) << disks << " disks";
            std::printf("%d disks%s: %ld fopen calls, %ld allocations inside them, %ld elsewhere\n",
                        disks, intoFolder ? ", output folder given" : "", c.fopens, c.insideFopen,
                        c.mallocs - c.insideFopen);
#endif
        }
    }
#if !COUNTS_MALLOC
    GTEST_SKIP() << "malloc is counted only with the GNU C library and no sanitizer";
#endif
}

// A bit-cell image's tracks are read and decoded in fixed buffers.
TEST(Heap, ACutPassOfAnHfeImageAllocatesOnlyInsideFopen) {
    testsupport::ScratchDir input;
    testsupport::ScratchDir work;
    const std::string image = input / "image.hfe";
    imagebuilder::Disk a = imagebuilder::softwareDisk('A');
    for (imagebuilder::Sector& s : a.tracks[0].sectors) s.density = 0x40;
    imagebuilder::writeFile(image, imagebuilder::buildHfe(a, {3, true}));
    const std::string previous = std::filesystem::current_path().string();
    counts = Counts{};
    const std::filesystem::path imagePath(image);
    const std::filesystem::path folder(work.path());
    counting = true;
    const int status = cutter::runCutter(imagePath.c_str(), folder.c_str());
    counting = false;
    std::filesystem::current_path(previous);  // the pass works in its output folder
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::filesIn(work.path()).size(), 14u);
    EXPECT_EQ(counts.news, 0);
#if COUNTS_MALLOC
    EXPECT_EQ(counts.fopens, 1);
    EXPECT_EQ(counts.mallocs - counts.insideFopen, 0);
#else
    GTEST_SKIP() << "malloc is counted only with the GNU C library and no sanitizer";
#endif
}

// --to-d88 and --put stream the new image through their fixed buffers:
// nothing allocates but fopen, of the image and of each file put.
TEST(Heap, WritingANewImageAllocatesOnlyInsideFopen) {
    testsupport::ScratchDir work;
    // Paths, for the wide strings of Windows, made before the counting.
    const std::filesystem::path image = work.path() / "image.d88";
    const std::filesystem::path newImage = "new.d88";
    imagebuilder::writeFile(image, imagebuilder::build(std::vector<imagebuilder::Disk>(
                                       64, imagebuilder::softwareDisk('A'))));
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(work.path());
    ASSERT_EQ(cutter::runCutter(image.c_str()), 0);
    for (const bool put : {false, true}) {
        counts = Counts{};
        counting = true;
        const int status = put ? cutter::runPut(newImage.c_str(), nullptr, image.c_str())
                               : cutter::runToD88(newImage.c_str(), image.c_str());
        counting = false;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(counts.news, 0);
#if COUNTS_MALLOC
        EXPECT_EQ(counts.fopens, put ? 15 : 1);
        EXPECT_EQ(counts.mallocs - counts.insideFopen, 0) << (put ? "--put" : "--to-d88");
#endif
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(testsupport::readFile(work / "new.d88"), testsupport::readFile(image));
#if !COUNTS_MALLOC
    GTEST_SKIP() << "malloc is counted only with the GNU C library and no sanitizer";
#endif
}

}  // namespace
