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

}  // namespace
