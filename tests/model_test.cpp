// The reader and the cutter against the reader's plain model, over every
// image of the named catalogues (the fuzzers' seeds), whole disks in the
// other containers and the real sample images: what the fuzzers check on
// every input, the plain test run checks on these.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cut_model.h"
#include "d88_image.h"
#include "disk_layout.h"
#include "flux_images.h"
#include "image_builder.h"
#include "named_images.h"
#include "reader_comparison.h"
#include "reader_model.h"
#include "samples.h"
#include "test_support.h"

using imagebuilder::Bytes;
using imagebuilder::NamedImageFactory;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace imagebuilder {
void PrintTo(const NamedImageFactory& image, std::ostream* os) {
    *os << image.name;
}
}  // namespace imagebuilder

namespace {

using testsupport::operator<<;

// Each case makes its image when it runs, not when the program starts,
// which ctest does once for every test.
std::string testName(const ::testing::TestParamInfo<NamedImageFactory>& info) {
    return testsupport::caseName(info.param.name);
}

// Each image is named as the first file of a KryoFlux stream set, so that a
// stream is read as its own track 0; any other format ignores the name.
const char kImageName[] = "track00.0.raw";

std::string readerAgainstModel(const Bytes& bytes) {
    ScratchDir dir;
    const std::string path = dir / kImageName;
    imagebuilder::writeFile(path, bytes);
    D88Image reader;
    return readermodel::compareReaderWithModel(reader, path, bytes, {{0, bytes}});
}

void cutterAgainstModel(const Bytes& bytes) {
    ScratchDir input;
    ScratchDir work;
    const std::string path = input / kImageName;
    imagebuilder::writeFile(path, bytes);
    const testsupport::RunResult r =
        testsupport::runProgram(testsupport::cutterProgram(), {"cutter", path}, work.path());
    const readermodel::ExpectedPass expected =
        readermodel::expectedCutPass(bytes, path, {{0, bytes}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, expected.err);
    EXPECT_EQ(r.out, expected.out);
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : expected.files) files[name] = testsupport::asString(bytes);
    EXPECT_EQ(testsupport::filesIn(work.path()), files);
}

// Files of the runs' sizes, their bytes from seed.
readermodel::FileBytes randomFiles(std::uint32_t seed) {
    readermodel::FileBytes files;
    std::mt19937 random(seed);
    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        std::vector<std::uint8_t>& bytes = files[cut.name];
        bytes.resize(static_cast<std::size_t>(cut.length));
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    }
    return files;
}

void writeFiles(const fs::path& folder, const readermodel::FileBytes& files) {
    for (const auto& [name, bytes] : files) imagebuilder::writeFile(folder / name, bytes);
}

// --to-d88 and --put against the model. Where every cut is complete,
// putting back what was cut gives the --to-d88 image, and for a D88 file
// the file itself. Random files of the runs' sizes: for a D88 file the new
// image is the model's, byte for byte, or nothing where the model refuses;
// for another container, a cut of the new image gives the files, and
// putting the cut files back into it gives the --to-d88 image again.
void putAgainstModel(const Bytes& bytes) {
    ScratchDir work;
    ScratchDir cut;
    ScratchDir random;
    const std::string image = work / "image";
    imagebuilder::writeFile(image, bytes);
    const std::string program = testsupport::cutterProgram();
    const auto run = [&](const std::vector<std::string>& argv) {
        return testsupport::runProgram(program, argv, work.path());
    };
    run({"cutter", "-C", cut.path().string(), image});
    const testsupport::RunResult converted = run({"cutter", "--to-d88", "to.d88", image});
    const std::string toD88 = converted.status == 0 ? testsupport::readFile(work / "to.d88") : "";

    const readermodel::ExpectedPass pass = readermodel::expectedCutPass(bytes, image);
    ReaderModel model;
    model.open(bytes);
    const bool d88File = model.otherContainer() == nullptr;
    const bool complete = readermodel::cutsComplete(pass);
    if (converted.status == 0 && d88File) {
        EXPECT_TRUE(toD88 == testsupport::asString(bytes));
    }
    if (complete) {
        ASSERT_EQ(converted.status, 0) << converted.err;
        const testsupport::RunResult put =
            run({"cutter", "--put", "put.d88", "-C", cut.path().string(), image});
        ASSERT_EQ(put.status, 0) << put.err;
        EXPECT_TRUE(testsupport::readFile(work / "put.d88") == toD88);
    }

    const readermodel::FileBytes files = randomFiles(static_cast<std::uint32_t>(bytes.size()));
    writeFiles(random.path(), files);
    const testsupport::RunResult put =
        run({"cutter", "--put", "random.d88", "-C", random.path().string(), image});
    if (d88File) {
        std::vector<std::uint8_t> written;
        const bool putAll = readermodel::expectedPut(bytes, files, written);
        EXPECT_EQ(put.status, putAll ? 0 : 1) << put.err;
        EXPECT_EQ(fs::exists(work / "random.d88"), putAll);
        if (putAll) {
            EXPECT_TRUE(testsupport::readFile(work / "random.d88") ==
                        testsupport::asString(written));
        }
    } else if (put.status == 0 && complete) {
        ScratchDir again;
        const std::string edited = work / "random.d88";
        run({"cutter", "-C", again.path().string(), edited});
        std::map<std::string, std::string> expected;
        for (const auto& [name, b] : files) expected[name] = testsupport::asString(b);
        EXPECT_EQ(testsupport::filesIn(again.path()), expected);
        ASSERT_EQ(run({"cutter", "--put", "back.d88", "-C", cut.path().string(), edited}).status,
                  0);
        EXPECT_TRUE(testsupport::readFile(work / "back.d88") == toD88);
    }
}

class ReaderAgainstModel : public ::testing::TestWithParam<NamedImageFactory> {};

TEST_P(ReaderAgainstModel, AnswersEveryQuestionAlike) {
    EXPECT_EQ(readerAgainstModel(GetParam().make()), "");
}

INSTANTIATE_TEST_SUITE_P(Model, ReaderAgainstModel,
                         ::testing::ValuesIn(imagebuilder::namedImageFactories()), testName);
INSTANTIATE_TEST_SUITE_P(Containers, ReaderAgainstModel,
                         ::testing::ValuesIn(imagebuilder::namedContainerFactories()), testName);

class CutterAgainstModel : public ::testing::TestWithParam<NamedImageFactory> {};

TEST_P(CutterAgainstModel, WritesWhatTheModelReads) {
    cutterAgainstModel(GetParam().make());
}

INSTANTIATE_TEST_SUITE_P(Model, CutterAgainstModel,
                         ::testing::ValuesIn(imagebuilder::namedImageFactories()), testName);
INSTANTIATE_TEST_SUITE_P(Containers, CutterAgainstModel,
                         ::testing::ValuesIn(imagebuilder::namedContainerFactories()), testName);

class PutAgainstModel : public ::testing::TestWithParam<NamedImageFactory> {};

TEST_P(PutAgainstModel, WritesWhatTheModelPuts) {
    putAgainstModel(GetParam().make());
}

INSTANTIATE_TEST_SUITE_P(Model, PutAgainstModel,
                         ::testing::ValuesIn(imagebuilder::namedImageFactories()), testName);
INSTANTIATE_TEST_SUITE_P(Containers, PutAgainstModel,
                         ::testing::ValuesIn(imagebuilder::namedContainerFactories()), testName);

// Whole disks in the other containers, beyond a fuzz input's size: the raw
// images are known by their size alone. Each is built when its case runs.
struct WholeDisk {
    std::string what;
    std::function<Bytes()> bytes;
};

imagebuilder::Disk diskAWithFmTrack0() {
    imagebuilder::Disk d = imagebuilder::softwareDisk('A');
    for (imagebuilder::Sector& s : d.tracks[0].sectors) s.density = 0x40;
    return d;
}

// A dump as a worn disk in a real drive gives it: timing jitter, a sector
// of the identification track that reads well only on the second
// revolution, a track of PROG whose dump has no index, a drive a little
// slow.
imagebuilder::FluxOptions fluxDumpOptions() {
    imagebuilder::FluxOptions o;
    o.jitter = 0.15;
    o.weak = {{1, 1}, {150, 5}};
    o.trackWithoutIndex = 151;
    o.rpm = 357;
    return o;
}

std::vector<WholeDisk> wholeDisks() {
    using namespace imagebuilder;
    const Geometry hdb = {77, 26, 1, true};
    const Geometry h01 = {77, 26, 1, false};
    const Geometry of80 = {80, 26, 1, false};
    const Geometry hdm = {77, 8, 3, false};
    const Geometry hd4 = {80, 18, 2, false};
    return {
        {"raw of 1,021,696 bytes", [=] { return buildRaw(diskAWithFmTrack0(), hdb); }},
        {"raw of 1,025,024 bytes", [=] { return buildRaw(uniformSoftwareDisk('A'), h01); }},
        {"HDM", [=] { return buildRaw(geometryDisk(hdm, 0x20), hdm); }},
        {"raw of 1.44 MB", [=] { return buildRaw(geometryDisk(hd4, 0x20), hd4); }},
        {"DIP",
         [] {
             return buildDip(geometryDisk({77, 8, 3, false}, 0x20));
         }},
        {"FDI", [=] { return buildFdi(uniformSoftwareDisk('A'), h01); }},
        {"NFD r0", [] { return buildNfdR0(diskAWithFmTrack0()); }},
        {"FDD with data out of order and fill sectors",
         [] {
             return buildFdd(softwareDisk('A'), {true, true});
         }},
        {"DCP 0x11", [=] { return buildDcp(diskAWithFmTrack0(), 0x11, hdb); }},
        {"IMD", [] { return buildImd(diskAWithFmTrack0()); }},
        {"TD0",
         [] {
             return buildTd0(diskAWithFmTrack0(), {false, "c", 2, 21});
         }},
        {"TD0 compressed",
         [] {
             return buildTd0(diskAWithFmTrack0(), {true, "c", 1, 21});
         }},
        {"SCP with jitter, a weak sector and a track without index",
         [] { return buildScp(diskAWithFmTrack0(), fluxDumpOptions()); }},
        {"DCP 0x21 of 80 cylinders whose map marks 77",
         [=] {
             std::set<int> marked;
             for (int t = 0; t < 154; ++t) marked.insert(t);
             return buildDcp(uniformSoftwareDisk('A', 80), 0x21, of80, {std::nullopt, marked});
         }},
        {"FDI of 80 x 2 x 10 x 512, a 2DD disk",
         [] {
             const Geometry dd10 = {80, 10, 2, false};
             return buildFdi(geometryDisk(dd10, 0x10), dd10);
         }},
        {"D88 of disk A named T98FDDIMAGE.R1",
         [] {
             Disk d = softwareDisk('A');
             d.name = "T98FDDIMAGE.R1";
             return build({d});
         }},
        {"D88 cut short at 1,021,696 bytes",
         [] {
             Bytes d88 = build({softwareDisk('A')});
             d88.resize(1021696);
             return d88;
         }},
        {"SCP, named and not read",
         [] {
             Bytes scp = {'S', 'C', 'P', 0x19};
             scp.resize(70000, 0x5A);
             return scp;
         }},
    };
}

class WholeDiskAgainstModel : public ::testing::TestWithParam<WholeDisk> {};

TEST_P(WholeDiskAgainstModel, ReaderAnswersEveryQuestionAlike) {
    EXPECT_EQ(readerAgainstModel(GetParam().bytes()), "");
}

TEST_P(WholeDiskAgainstModel, CutterWritesWhatTheModelReads) {
    cutterAgainstModel(GetParam().bytes());
}

TEST_P(WholeDiskAgainstModel, PutWritesWhatTheModelPuts) {
    putAgainstModel(GetParam().bytes());
}

INSTANTIATE_TEST_SUITE_P(Containers, WholeDiskAgainstModel, ::testing::ValuesIn(wholeDisks()),
                         testsupport::NameByWhat());

// Disks A and B as flux dumps, SCP and KryoFlux stream sets: the cutter
// cuts from each exactly the files it cuts from the D88 image of the same
// sectors, and the reader answers as the model does.
struct FluxDump {
    std::string what;
    char letter;
    bool kryoFlux;
};

class FluxDumps : public ::testing::TestWithParam<FluxDump> {};

std::map<std::string, std::string> cutFiles(const std::string& image) {
    ScratchDir work;
    const testsupport::RunResult r =
        testsupport::runProgram(testsupport::cutterProgram(), {"cutter", image}, work.path());
    EXPECT_EQ(r.status, 0) << image << ": " << r.err;
    return testsupport::filesIn(work.path());
}

TEST_P(FluxDumps, CutTheFilesOfTheD88OfTheSameSectors) {
    imagebuilder::Disk disk =
        GetParam().letter == 'A' ? diskAWithFmTrack0() : imagebuilder::softwareDisk('B');
    ScratchDir dir;
    const std::string d88 = dir / "disk.d88";
    imagebuilder::writeFile(d88, imagebuilder::build({disk}));
    std::string image;
    std::map<int, Bytes> members;
    Bytes bytes;
    if (GetParam().kryoFlux) {
        const auto files = imagebuilder::buildKryoFlux(disk, fluxDumpOptions(), "disk");
        for (const auto& [name, content] : files) {
            imagebuilder::writeFile(dir / name, content);
            const int track = std::stoi(name.substr(4, 2)) * 2 + (name[7] - '0');
            members[track] = content;
        }
        // Any file of the set is the image: one from its middle.
        image = dir / "disk40.1.raw";
        bytes = files.at("disk40.1.raw");
    } else {
        image = dir / "disk.scp";
        bytes = imagebuilder::buildScp(disk, fluxDumpOptions());
        imagebuilder::writeFile(image, bytes);
    }
    const std::map<std::string, std::string> fromD88 = cutFiles(d88);
    EXPECT_EQ(fromD88.size(), GetParam().letter == 'A' ? 14u : 0u);
    EXPECT_EQ(cutFiles(image), fromD88);
    if (GetParam().kryoFlux) {
        // Named from its own folder, with the files written into another:
        // the set's other files are still found beside the image once the
        // cutter has entered that folder.
        ScratchDir out;
        const testsupport::RunResult r = testsupport::runProgram(
            testsupport::cutterProgram(), {"cutter", "-C", out.path().string(), "disk40.1.raw"},
            dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testsupport::filesIn(out.path()), fromD88);
    }
    // --to-d88 writes the D88 image of the same sectors: the built one,
    // but for the disk's name, which a flux dump does not keep.
    const std::string made = dir / "made.d88";
    const testsupport::RunResult written = testsupport::runProgram(
        testsupport::cutterProgram(), {"cutter", "--to-d88", made, image}, dir.path());
    EXPECT_EQ(written.status, 0) << written.err;
    std::string expected = testsupport::readFile(d88);
    std::fill(expected.begin(), expected.begin() + 17, '\0');
    EXPECT_TRUE(testsupport::readFile(made) == expected);
    D88Image reader;
    EXPECT_EQ(readermodel::compareReaderWithModel(reader, image, bytes, members), "");
}

INSTANTIATE_TEST_SUITE_P(Flux, FluxDumps,
                         ::testing::Values(FluxDump{"disk A as SCP", 'A', false},
                                           FluxDump{"disk A as KryoFlux streams", 'A', true},
                                           FluxDump{"disk B as SCP", 'B', false},
                                           FluxDump{"disk B as KryoFlux streams", 'B', true}),
                         testsupport::NameByWhat());

class ReaderAgainstModelOnSamples : public ::testing::TestWithParam<testsupport::SampleImage> {};

TEST_P(ReaderAgainstModelOnSamples, AnswersEveryQuestionAlike) {
    const std::string path = std::string(CUTTER_SAMPLES_DIR) + "/" + GetParam().what;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not here";
    const Bytes bytes = [&] {
        const std::string text = testsupport::readFile(path);
        return Bytes(text.begin(), text.end());
    }();
    D88Image reader;
    EXPECT_EQ(readermodel::compareReaderWithModel(reader, path, bytes), "");
}

INSTANTIATE_TEST_SUITE_P(Model, ReaderAgainstModelOnSamples,
                         ::testing::ValuesIn(testsupport::kSampleImages),
                         testsupport::NameByWhat());

}  // namespace
