// Runs of consecutive sectors across tracks: readSectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d88_image.h"
#include "image_builder.h"
#include "test_support.h"

using namespace imagebuilder;
using testsupport::ScratchDir;

namespace {

Bytes spanBytes(const std::vector<Span>& spans) {
    return imagebuilder::spanBytes('A', spans);
}

class SectorRuns : public ::testing::Test {
protected:
    // Tracks 20 to 25 and 150 to 153, 26 sectors of 256 bytes each.
    static Disk standardDisk() {
        Disk d;
        for (int t = 20; t <= 25; ++t) d.track(t, sequentialTrack('A', t));
        for (int t = 150; t <= 153; ++t) d.track(t, sequentialTrack('A', t));
        return d;
    }

    void open(const Disk& d) {
        writeFile(path, build({d}));
        ASSERT_TRUE(image.open(path.c_str()));
        ASSERT_TRUE(image.selectDisk(0));
        image.setSectorRange(1, 26);
    }

    // Reads a run into a buffer larger than the run and checks that
    // nothing past the counted bytes was written.
    Bytes run(int t, int c, int h, int r, int n, int total, int expected) {
        std::vector<unsigned char> buffer(32768, 0xAA);
        const int got = image.readSectors(t, c, h, r, n, buffer.data(), total);
        EXPECT_EQ(got, expected);
        const std::size_t counted = got > 0 ? static_cast<std::size_t>(got) : 0;
        const std::size_t limit = total > 0 ? static_cast<std::size_t>(total) : 0;
        for (std::size_t i = limit > counted ? limit : counted; i < buffer.size(); ++i) {
            if (buffer[i] != 0xAA) {
                ADD_FAILURE() << "byte " << i << " written past the run";
                break;
            }
        }
        return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(counted));
    }

    ScratchDir dir;
    std::string path = dir / "image.d88";
    D88Image image;
};

TEST_F(SectorRuns, CrossesFromTheSecondSideToTheNextCylinder) {
    open(standardDisk());
    EXPECT_EQ(run(21, 10, 1, 21, 1, 1792, 1792), spanBytes({{21, 21, 26}, {22, 1, 1}}));
}

TEST_F(SectorRuns, CrossesFourTracks) {
    open(standardDisk());
    EXPECT_EQ(run(150, 75, 0, 1, 1, 22528, 22528),
              spanBytes({{150, 1, 26}, {151, 1, 26}, {152, 1, 26}, {153, 1, 10}}));
}

TEST_F(SectorRuns, ReadsOnlyPartOfTheLastSectorOfAnUnevenTotal) {
    open(standardDisk());
    Bytes expected = spanBytes({{20, 3, 4}});
    expected.resize(300);
    EXPECT_EQ(run(20, 10, 0, 3, 1, 300, 300), expected);
}

TEST_F(SectorRuns, ReadsNothingForAnEmptyOrNegativeTotal) {
    open(standardDisk());
    EXPECT_TRUE(run(20, 10, 0, 1, 1, 0, 0).empty());
    EXPECT_TRUE(run(20, 10, 0, 1, 1, -256, 0).empty());
}

TEST_F(SectorRuns, EndsAtTheFirstMissingSector) {
    Disk d = standardDisk();
    d.tracks[22].sectors.erase(d.tracks[22].sectors.begin() + 2);  // R 3 of track 22
    open(d);
    EXPECT_TRUE(run(22, 11, 0, 3, 1, 1024, 0).empty());
    EXPECT_EQ(run(21, 10, 1, 25, 1, 2048, 4 * 256), spanBytes({{21, 25, 26}, {22, 1, 2}}));
}

TEST_F(SectorRuns, DoesNotCountAShortSector) {
    Disk d = standardDisk();
    d.tracks[20].sectors[1].data.resize(255);  // R 2 is one byte short
    open(d);
    EXPECT_EQ(run(20, 10, 0, 1, 1, 768, 256), spanBytes({{20, 1, 1}}));
    EXPECT_EQ(run(20, 10, 0, 1, 1, 256 + 255, 256 + 255).size(), 511u);
}

TEST_F(SectorRuns, TakesOnlyTheSectorLengthOfALongerSector) {
    Disk d = standardDisk();
    d.tracks[20].sectors[0].data.resize(400, 0x77);
    open(d);
    Bytes expected = sectorBytes('A', 20, 1, 256);
    const Bytes next = spanBytes({{20, 2, 2}});
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(run(20, 10, 0, 1, 1, 512, 512), expected);
}

TEST_F(SectorRuns, EndingAtTheLastSectorLeavesTheNextTrackAlone) {
    Disk d = standardDisk();
    d.tracks.erase(22);
    open(d);
    EXPECT_EQ(run(21, 10, 1, 1, 1, 26 * 256, 26 * 256), spanBytes({{21, 1, 26}}));
    EXPECT_EQ(run(21, 10, 1, 1, 1, 27 * 256, 26 * 256), spanBytes({{21, 1, 26}}));
}

TEST_F(SectorRuns, AStartAboveTheLastSectorStaysOnItsTrack) {
    Disk d = standardDisk();
    d.track(20, sequentialTrack('A', 20, 1, 30));
    open(d);
    EXPECT_EQ(run(20, 10, 0, 27, 1, 4 * 256, 4 * 256), spanBytes({{20, 27, 30}}));
    EXPECT_EQ(run(20, 10, 0, 27, 1, 5 * 256, 4 * 256), spanBytes({{20, 27, 30}}));
}

TEST_F(SectorRuns, FollowsTheSectorRangeInForce) {
    open(standardDisk());
    image.setSectorRange(5, 6);
    // R 5, 6 of track 20, then R 5, 6 of track 21.
    EXPECT_EQ(run(20, 10, 0, 5, 1, 1024, 1024), spanBytes({{20, 5, 6}, {21, 5, 6}}));
}

TEST_F(SectorRuns, AnyNonzeroHeadIsTheSecondSide) {
    Disk d = standardDisk();
    for (Sector& s : d.tracks[21].sectors) s.h = 2;
    open(d);
    // Track 21 carries H 2; after it comes track 22, C 11 H 0.
    EXPECT_EQ(run(21, 10, 2, 26, 1, 512, 512), spanBytes({{21, 26, 26}, {22, 1, 1}}));
}

TEST_F(SectorRuns, RefusesSizeCodesWhoseLengthDoesNotFit) {
    Disk d = standardDisk();
    for (Sector& s : d.tracks[20].sectors) s.n = 24;
    open(d);
    for (int n : {-1, 24, 25, 255}) {
        EXPECT_TRUE(run(20, 10, 0, 1, n, 256, 0).empty()) << n;
    }
}

TEST_F(SectorRuns, ReadsSizeCodeZeroSectors) {
    Disk d;
    d.track(0, sequentialTrack('A', 0, 1, 26, 0));
    open(d);
    const int got = image.readSectors(0, 0, 0, 1, 0, std::vector<unsigned char>(512).data(), 512);
    EXPECT_EQ(got, 512);
}

}  // namespace
