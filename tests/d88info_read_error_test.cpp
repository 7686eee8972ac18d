// d88info's report built with a read of the image that fails on demand: a
// read that fails ends the report where it failed, and no later disk is
// reported from bytes that can no longer be told from a damaged image.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "failing_stream_read.h"
#include "image_builder.h"
#include "report.h"
#include "test_support.h"

using namespace imagebuilder;

namespace {

// Runs the report on path into a file and yields what it printed.
std::string report(const testsupport::fs::path& path, d88info::Outcome& outcome, int& error,
                   const testsupport::ScratchDir& dir) {
    const std::string printed = dir / "report.txt";
    std::FILE* out = std::fopen(printed.c_str(), "wb");
    if (out == nullptr) return "";
    outcome = d88info::reportImage(path.c_str(), {false, false}, false, error, out);
    (void)std::fclose(out);
    return testsupport::readFile(printed);
}

TEST(D88InfoReadError, EndsTheReportAtTheDiskWhereItFailed) {
    testsupport::ScratchDir dir;
    const testsupport::fs::path one = dir.path() / "one.d88";
    const testsupport::fs::path three = dir.path() / "three.d88";
    writeFile(one, build({softwareDisk('A')}));
    writeFile(three, build({softwareDisk('A'), softwareDisk('B'), softwareDisk('A')}));
    d88info::Outcome outcome = d88info::Outcome::kNotOpened;
    int error = 0;

    // The reads that a report of disk A alone makes: half of them are made
    // before a report of three disks is done with its first.
    const long before = failingread::readsMade();
    ASSERT_NE(report(one, outcome, error, dir), "");
    const long reads = failingread::readsMade() - before;
    ASSERT_GT(reads, 10);
    const std::string whole = report(three, outcome, error, dir);
    ASSERT_EQ(outcome, d88info::Outcome::kShown);
    ASSERT_NE(whole.find("\ndisk 2\n"), std::string::npos) << whole;

    failingread::failRead(EIO, reads / 2);
    const std::string cut = report(three, outcome, error, dir);
    EXPECT_EQ(outcome, d88info::Outcome::kNotRead);
    EXPECT_EQ(error, EIO);
    EXPECT_NE(cut.find("\ndisk 0\n"), std::string::npos) << cut;
    EXPECT_EQ(cut.find("\ndisk 1\n"), std::string::npos) << cut;

    // The next image is read afresh.
    EXPECT_EQ(report(three, outcome, error, dir), whole);
    EXPECT_EQ(outcome, d88info::Outcome::kShown);
}

}  // namespace
