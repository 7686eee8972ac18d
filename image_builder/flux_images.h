// Flux dumps of disks, as a flux reader would write them from the disk in
// a drive: each track's cells (the cell encoder's IBM FM and MFM) turned
// into the times between flux transitions, several revolutions of each,
// with the jitter of a real drive; kept as an SCP file or as a set of
// KryoFlux stream files.
#ifndef TESTING_FLUX_IMAGES_H
#define TESTING_FLUX_IMAGES_H

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "image_builder.h"

namespace imagebuilder {

struct FluxOptions {
    int revolutions = 5;
    // Each transition moved at random by up to this share of a cell.
    double jitter = 0.1;
    unsigned seed = 1;
    // The drive's speed; the cells are written as at 360 rpm.
    double rpm = 360;
    // Sectors (track index, R) whose data reads bad on the first
    // revolution only: a weak sector that a retry reads.
    std::set<std::pair<int, int>> weak;
    // A track whose dump has no index (-1: none such).
    int trackWithoutIndex = -1;
    // Every ID field written with a wrong CRC on every revolution: nothing
    // reads good, so every revolution is decoded (a crafted dump's worst).
    bool everyIdBad = false;
    // The cells of a revolution, 0 for a real track's (166,666 in MFM,
    // 83,333 in FM): fewer make a small dump of short tracks.
    std::int64_t cellsPerRevolution = 0;
};

// The disk's tracks as an SCP file: both heads, 25 ns ticks, the flux
// starting at the index, a 360 rpm drive.
Bytes buildScp(const Disk& disk, const FluxOptions& options = {});

// The disk's tracks as KryoFlux stream files, by their names
// (prefix + "CC.H.raw"); each begins a little before its first index and
// ends a little after its last.
std::map<std::string, Bytes> buildKryoFlux(const Disk& disk, const FluxOptions& options = {},
                                           const std::string& prefix = "track");

// Writes those files into folder; yields the path of the first.
std::filesystem::path writeKryoFlux(const std::filesystem::path& folder, const Disk& disk,
                                    const FluxOptions& options = {},
                                    const std::string& prefix = "track");

}  // namespace imagebuilder

#endif
