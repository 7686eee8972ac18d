// The cutter's pass called in this process: cutFile with the skips and
// lengths the built-in table never uses, runCutter called twice, and a pass
// that finds every temporary name taken; and the option scanner both
// programs read their command line with.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "cutter.h"
#include "image_builder.h"
#include "options.h"
#include "paths.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace {

using testsupport::operator<<;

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

TEST_F(CutterPass, SaysSoWhenEveryTemporaryNameIsTaken) {
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    std::string last;
    for (int attempt = 0; attempt < 100; ++attempt) {
        last = ".PROG.cutter-" + std::to_string(process) + "-" + std::to_string(attempt);
        writeFile(work.path() / last, {'t'});
    }
    testing::internal::CaptureStderr();
    const int status = runIn(work, {softwareDisk('A')});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("cannot write PROG: its temporary names up to " + last + " are all taken\n"),
              std::string::npos)
        << err;
    const auto left = testsupport::filesIn(work.path());
    EXPECT_EQ(left.count("PROG"), 0u);
    EXPECT_EQ(left.count("DATA"), 1u);
    EXPECT_EQ(left.size(), 100u + 13u);  // the taken names as they were, and the other files
}

// ------------------------------------------------------- the option scanner

const cutter::Option kTestOptions[] = {
    {'t', nullptr, false},
    {'C', "directory", true},
    {'h', "help", false},
};

// What the scanner makes of the arguments after argument 0, item by item:
// an option by its letter and value, an operand in quotes, a fault with
// the name it gives.
std::string scanned(const std::vector<std::string>& arguments) {
    std::vector<fs::path::string_type> words = {fs::u8path("test").native()};
    for (const std::string& a : arguments) words.push_back(fs::u8path(a).native());
    std::vector<cutter::PathChar*> argv;
    for (auto& w : words) argv.push_back(w.data());
    cutter::OptionScanner scanner(static_cast<int>(argv.size()), argv.data(), kTestOptions, 3);
    std::string items;
    for (cutter::ScanItem item = scanner.next(); item.kind != cutter::Scanned::kEnd;
         item = scanner.next()) {
        if (!items.empty()) items += " ";
        if (item.kind == cutter::Scanned::kOption) {
            items += kTestOptions[item.option].letter;
            if (item.value != nullptr)
                items += std::string("=") + cutter::printablePath(item.value);
        } else if (item.kind == cutter::Scanned::kOperand) {
            items += std::string("'") + cutter::printablePath(item.value) + "'";
        } else {
            const char* fault = item.kind == cutter::Scanned::kUnknown        ? "unknown("
                                : item.kind == cutter::Scanned::kMissingValue ? "missing("
                                                                              : "empty(";
            items += fault + std::string(cutter::printablePath(item.name)) + ")";
        }
    }
    return items;
}

struct ScanCase {
    const char* what;
    std::vector<std::string> arguments;
    const char* items;
};

class Scanner : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scanner, ReadsTheCommandLineItemByItem) {
    EXPECT_EQ(scanned(GetParam().arguments), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Scanner,
    ::testing::Values(
        ScanCase{"options around operands", {"-t", "a", "-h", "b"}, "t 'a' h 'b'"},
        ScanCase{"a bundle", {"-tth"}, "t t h"}, ScanCase{"a value joined", {"-Cout"}, "C=out"},
        ScanCase{"a value apart", {"-C", "out", "a"}, "C=out 'a'"},
        // A letter that takes a value takes the rest of its bundle, or else
        // the next argument, whatever it looks like.
        ScanCase{"a value at the end of a bundle", {"-tCout"}, "t C=out"},
        ScanCase{"a value after a bundle", {"-tC", "out"}, "t C=out"},
        ScanCase{"a bundle after the letter is its value", {"-Ct"}, "C=t"},
        ScanCase{
            "a value that looks like an option", {"-C", "-t", "--directory", "--"}, "C=-t C=--"},
        ScanCase{"long values", {"--directory=x", "--directory", "y"}, "C=x C=y"},
        ScanCase{"empty values", {"--directory=", "-C", ""}, "empty(--directory=) empty(-C)"},
        ScanCase{"a value missing", {"-tC"}, "t missing(-C)"},
        ScanCase{"a long value missing", {"a", "--directory"}, "'a' missing(--directory)"},
        ScanCase{"-- ends the options", {"--", "-t", "--", "-"}, "'-t' '--' '-'"},
        ScanCase{"- alone is an operand", {"-", "--help"}, "'-' h"},
        ScanCase{"an unknown letter", {"-xt"}, "unknown(-x) t"},
        ScanCase{"a letter outside ASCII", {"-\xC3\xA9t"}, "unknown(-\xC3\xA9) t"},
        ScanCase{"long names are whole",
                 {"--hel", "--helpme", "--help=1"},
                 "unknown(--hel) unknown(--helpme) unknown(--help=1)"},
        ScanCase{"no arguments", {}, ""}),
    testsupport::NameByWhat());

}  // namespace
