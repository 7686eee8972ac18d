// How both programs show a path or a disk name in a message: bytes that
// could steer a terminal or start a line of their own are escaped, the rest
// stays as it is.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "image_builder.h"
#include "paths.h"
#include "test_support.h"

using cutter::TextKind;
using testsupport::RunResult;

namespace {

using testsupport::operator<<;

std::string escaped(const std::string& text, TextKind kind, std::size_t capacity = 256) {
    std::string out(capacity, '#');
    return cutter::escapeText(text.data(), text.size(), kind, out.data(), capacity);
}

struct EscapeCase {
    const char* what;
    std::string text;
    std::string path;  // as a path shows it
    std::string name;  // as a disk name shows it
};

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, ShowsTheBytes) {
    EXPECT_EQ(escaped(GetParam().text, TextKind::kPath), GetParam().path);
    EXPECT_EQ(escaped(GetParam().text, TextKind::kDiskName), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    PrintableText, Escape,
    ::testing::Values(
        EscapeCase{"printable ASCII", "game 1.d88", "game 1.d88", "game 1.d88"},
        EscapeCase{"control bytes", std::string("\x1B[2J\n\t\x7F\0", 8),
                   "\\x1B[2J\\x0A\\x09\\x7F\\x00", "\\x1B[2J\\x0A\\x09\\x7F\\x00"},
        EscapeCase{"a backslash before an x", "\\x41", "\\x5Cx41", "\\x5Cx41"},
        EscapeCase{"a backslash elsewhere", "C:\\Users\\", "C:\\Users\\", "C:\\Users\\"},
        EscapeCase{"a backslash before an escaped byte", "\\\x1B", "\\\\x1B", "\\\\x1B"},
        EscapeCase{"a double quote", "say \"hi\"", "say \"hi\"", "say \\x22hi\\x22"},
        // U+30B2 U+30FC U+30E0 and U+1F600: UTF-8 stays in a path.
        EscapeCase{"UTF-8", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 \xF0\x9F\x98\x80",
                   "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 \xF0\x9F\x98\x80",
                   "\\xE3\\x82\\xB2\\xE3\\x83\\xBC\\xE3\\x83\\xA0 \\xF0\\x9F\\x98\\x80"},
        EscapeCase{"the first and last UTF-8 characters past the C1 controls",
                   "\xC2\xA0\xF4\x8F\xBF\xBF", "\xC2\xA0\xF4\x8F\xBF\xBF",
                   "\\xC2\\xA0\\xF4\\x8F\\xBF\\xBF"},
        // U+009B is CSI to a terminal, as ESC [ is.
        EscapeCase{"a C1 control in UTF-8",
                   "\xC2\x9B"
                   "2J",
                   "\\xC2\\x9B2J", "\\xC2\\x9B2J"},
        EscapeCase{"bytes that are no UTF-8",
                   "\x83\x51 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE3\x82",
                   "\\x83Q \\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80 \\xE3\\x82",
                   "\\x83Q \\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80 \\xE3\\x82"},
        // A lead byte and a second byte that fit, and a third that is no
        // continuation byte: the lead and the second are no character.
        EscapeCase{"a third byte that is no continuation", "\xE3\x82\x41 \xF0\x9F\x98\x41",
                   "\\xE3\\x82A \\xF0\\x9F\\x98A", "\\xE3\\x82A \\xF0\\x9F\\x98A"},
        // U+202E makes "evil<U+202E>gnp.d88" read as "evil88d.png"; U+061C,
        // U+202A and U+2069 are the other ends of the bidi controls.
        EscapeCase{
            "bidi controls", "evil\xE2\x80\xAEgnp.d88 \xD8\x9C\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9",
            "evil\\xE2\\x80\\xAEgnp.d88 \\xD8\\x9C\\xE2\\x80\\xAA\\xE2\\x81\\xA6\\xE2\\x81\\xA9",
            "evil\\xE2\\x80\\xAEgnp.d88 \\xD8\\x9C\\xE2\\x80\\xAA\\xE2\\x81\\xA6\\xE2\\x81\\xA9"},
        EscapeCase{"zero-width and invisible characters",
                   "a\xE2\x80\x8B\xE2\x80\x8F\xE2\x81\xA0\xEF\xBB\xBF"
                   "b",
                   "a\\xE2\\x80\\x8B\\xE2\\x80\\x8F\\xE2\\x81\\xA0\\xEF\\xBB\\xBFb",
                   "a\\xE2\\x80\\x8B\\xE2\\x80\\x8F\\xE2\\x81\\xA0\\xEF\\xBB\\xBFb"},
        // U+061B, U+200A, U+2010, U+2029, U+202F, U+2061, U+206A and U+FEFE
        // border them and stay.
        EscapeCase{"the characters beside them",
                   "\xD8\x9B \xE2\x80\x8A \xE2\x80\x90 \xE2\x80\xA9 "
                   "\xE2\x80\xAF \xE2\x81\xA1 \xE2\x81\xAA \xEF\xBB\xBE",
                   "\xD8\x9B \xE2\x80\x8A \xE2\x80\x90 \xE2\x80\xA9 "
                   "\xE2\x80\xAF \xE2\x81\xA1 \xE2\x81\xAA \xEF\xBB\xBE",
                   "\\xD8\\x9B \\xE2\\x80\\x8A \\xE2\\x80\\x90 \\xE2\\x80\\xA9 "
                   "\\xE2\\x80\\xAF \\xE2\\x81\\xA1 \\xE2\\x81\\xAA \\xEF\\xBB\\xBE"},
        EscapeCase{"nothing", "", "", ""}),
    testsupport::NameByWhat());

TEST(PrintableText, ATextTooLongEndsInDots) {
    // Room for 7 bytes and the NUL: the whole of a 7-byte text, or 4 of a
    // longer one and "...".
    EXPECT_EQ(escaped("1234567", TextKind::kPath, 8), "1234567");
    EXPECT_EQ(escaped("12345678", TextKind::kPath, 8), "1234...");
    // An escape is never cut in two, nor a UTF-8 character.
    EXPECT_EQ(escaped("12\x01"
                      "45",
                      TextKind::kPath, 8),
              "12...");
    EXPECT_EQ(escaped("123\xE3\x82\xB2", TextKind::kPath, 8), "123\xE3\x82\xB2");
    EXPECT_EQ(escaped("12\xE3\x82\xB2xyz", TextKind::kPath, 8), "12...");
    EXPECT_EQ(escaped("1\x01", TextKind::kPath, 6), "1\\x01");
    EXPECT_EQ(escaped("anything", TextKind::kPath, 1), "");
}

// The cutter names the folder it can't use with the same escapes.
TEST(PrintableText, TheCutterEscapesAPathItNames) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names hold no control characters";
#else
    testsupport::ScratchDir dir;
    imagebuilder::writeFile(dir / "image.d88",
                            imagebuilder::build({imagebuilder::softwareDisk('A')}));
    const std::string folder = "out\x1B]0;owned\x07\nPROG";
    const RunResult r = testsupport::runProgram(testsupport::cutterProgram(),
                                                {"cutter", "-C", folder, "image.d88"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cutter: cannot use out\\x1B]0;owned\\x07\\x0APROG: " +
                         std::string(std::strerror(ENOENT)) + "\n");
#endif
}

// Both programs escape a bidi control in a path they name, which would
// show "evil<U+202E>gnp.d88" as "evil88d.png".
TEST(PrintableText, BothProgramsEscapeABidiControlInAPath) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows takes a narrow argument in its ANSI code page, not as UTF-8";
#endif
    testsupport::ScratchDir dir;
    const std::string image = "evil\xE2\x80\xAEgnp.d88";
    const std::string shown = "evil\\xE2\\x80\\xAEgnp.d88: " + std::string(std::strerror(ENOENT));
    const RunResult cut = testsupport::runProgram(testsupport::cutterProgram(),
                                                  {"cutter", "-C", image, "x.d88"}, dir.path());
    EXPECT_EQ(cut.err, "cutter: cannot use " + shown + "\n");
    const RunResult info =
        testsupport::runProgram(testsupport::d88infoProgram(), {"d88info", image}, dir.path());
    EXPECT_EQ(info.err, "d88info: cannot open " + shown + "\n");
}

}  // namespace
