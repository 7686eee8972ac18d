// The reader and the cutter against the reader's plain model, over every
// image of the named catalogue (the fuzzers' seeds) and the real sample
// images: what the fuzzers check on every input, the plain test run checks
// on these.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "cut_model.h"
#include "d88_image.h"
#include "image_builder.h"
#include "named_images.h"
#include "reader_comparison.h"
#include "test_support.h"

using imagebuilder::Bytes;
using imagebuilder::NamedImage;
using testsupport::ScratchDir;

namespace imagebuilder {
void PrintTo(const NamedImage& image, std::ostream* os) {
    *os << image.name;
}
}  // namespace imagebuilder

namespace {

std::string testName(const ::testing::TestParamInfo<NamedImage>& info) {
    return testsupport::caseName(info.param.name);
}

class ReaderAgainstModel : public ::testing::TestWithParam<NamedImage> {};

TEST_P(ReaderAgainstModel, AnswersEveryQuestionAlike) {
    ScratchDir dir;
    const std::string path = dir / "image.d88";
    imagebuilder::writeFile(path, GetParam().bytes);
    D88Image reader;
    EXPECT_EQ(readermodel::compareReaderWithModel(reader, path, GetParam().bytes), "");
}

INSTANTIATE_TEST_SUITE_P(Model, ReaderAgainstModel,
                         ::testing::ValuesIn(imagebuilder::namedImages()), testName);

class CutterAgainstModel : public ::testing::TestWithParam<NamedImage> {};

TEST_P(CutterAgainstModel, WritesWhatTheModelReads) {
    ScratchDir input;
    ScratchDir work;
    const std::string path = input / "image.d88";
    imagebuilder::writeFile(path, GetParam().bytes);
    const testsupport::RunResult r =
        testsupport::runProgram(testsupport::cutterProgram(), {"cutter", path}, work.path());
    const readermodel::ExpectedPass expected = readermodel::expectedCutPass(GetParam().bytes);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, expected.err);
    EXPECT_EQ(r.out, expected.out);
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : expected.files) files[name] = testsupport::asString(bytes);
    EXPECT_EQ(testsupport::filesIn(work.path()), files);
}

INSTANTIATE_TEST_SUITE_P(Model, CutterAgainstModel,
                         ::testing::ValuesIn(imagebuilder::namedImages()), testName);

class ReaderAgainstModelOnSamples : public ::testing::TestWithParam<const char*> {};

TEST_P(ReaderAgainstModelOnSamples, AnswersEveryQuestionAlike) {
    const std::string path = std::string(CUTTER_SAMPLES_DIR) + "/" + GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not here";
    const Bytes bytes = [&] {
        const std::string text = testsupport::readFile(path);
        return Bytes(text.begin(), text.end());
    }();
    D88Image reader;
    EXPECT_EQ(readermodel::compareReaderWithModel(reader, path, bytes), "");
}

INSTANTIATE_TEST_SUITE_P(Model, ReaderAgainstModelOnSamples,
                         ::testing::Values("HuBASIC_Format_2D.d88",
                                           "CPM_Format_2D_turboCPM_X1turbo.d88", "SOS_TEST.d88",
                                           "2019FM77AVDemo.d77", "FPUTEST.D77"),
                         [](const auto& info) { return testsupport::caseName(info.param); });

}  // namespace
