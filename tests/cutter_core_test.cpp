// The cutter's pass called in this process: cutFile with the skips and
// lengths the built-in table never uses, and runCutter called twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cutter.h"
#include "image_builder.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace {

// Runs the cutter on the image in an empty folder of its own, which stays
// the current folder until the end of the test, so that cutFile can then
// be called on the image the pass left open.
class CutterPass : public ::testing::Test {
protected:
    void SetUp() override { previous = fs::current_path(); }
    void TearDown() override { fs::current_path(previous); }

    int runIn(const ScratchDir& folder, const std::vector<Disk>& disks) {
        const fs::path image = input.path() / "image.d88";
        writeFile(image, build(disks));
        fs::current_path(folder.path());
        return cutter::runCutter(image.c_str());
    }

    ScratchDir input;
    ScratchDir work;
    fs::path previous;
};

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST_F(CutterPass, CutFileWritesTheBytesAfterTheSkip) {
    ASSERT_EQ(runIn(work, {softwareDisk('A')}), 0);
    const Bytes prog = spanBytes('A', {{150, 1, 26}, {151, 1, 26}, {152, 1, 26}, {153, 1, 10}});

    ASSERT_TRUE(cutter::cutFile("SKIP", 150, 75, 0, 1, 1, 300, 1000));
    EXPECT_EQ(testsupport::readFile(work.path() / "SKIP"),
              testsupport::asString(slice(prog, 300, 1000)));

    // The skip and the length together may fill the work buffer, no more.
    ASSERT_TRUE(cutter::cutFile("EDGE", 150, 75, 0, 1, 1, 22528 - 256, 256));
    EXPECT_EQ(testsupport::readFile(work.path() / "EDGE"),
              testsupport::asString(slice(prog, 22528 - 256, 256)));
}

struct RefusedCase {
    int skip;
    int length;
};

TEST_F(CutterPass, CutFileRefusesASkipOrLengthTheBufferCantHold) {
    ASSERT_EQ(runIn(work, {softwareDisk('A')}), 0);
    const auto before = testsupport::filesIn(work.path());
    for (const RefusedCase c :
         {RefusedCase{-1, 256}, RefusedCase{0, -1}, RefusedCase{300, -1}, RefusedCase{1, 22528},
          RefusedCase{22528, 1}, RefusedCase{0x7FFFFFFF, 0x7FFFFFFF}}) {
        EXPECT_FALSE(cutter::cutFile("REFUSED", 150, 75, 0, 1, 1, c.skip, c.length))
            << c.skip << " " << c.length;
    }
    EXPECT_EQ(testsupport::filesIn(work.path()), before);
}

TEST_F(CutterPass, ASecondPassStartsWithExitStatus0) {
    fs::create_directory(work.path() / "PROG");  // a folder in the way: status 1
    ASSERT_EQ(runIn(work, {softwareDisk('A')}), 1);
    ScratchDir clean;
    EXPECT_EQ(runIn(clean, {softwareDisk('A')}), 0);
    EXPECT_EQ(testsupport::filesIn(clean.path()).size(), 14u);
}

}  // namespace
