// Where things lie on the software's disks: the identification sector with
// its disk signature, the sector range of a track, and the fourteen runs of
// sectors that hold the program, its data and the music pieces.
#ifndef CUTTER_DISK_LAYOUT_H
#define CUTTER_DISK_LAYOUT_H

#include <cstdint>

#include "disk_geometry.h"

class D88Image;

namespace cutter {

// Every track of these disks runs from sector 1 to sector 26.
constexpr std::int32_t kFirstSector = 1;
constexpr std::int32_t kLastSector = 26;

// The disks are of 77 cylinders of two sides: tracks 0 to 153.
constexpr int kDiskTracks = 77 * 2;

// The identification sector is track 1, C 0 H 1 R 1, a 256-byte sector:
// byte 0 is the disk letter, bytes 1 to 15 the disk signature.
constexpr std::int32_t kIdTrack = 1;
constexpr std::int32_t kIdC = 0;
constexpr std::int32_t kIdH = 1;
constexpr std::int32_t kIdR = 1;
constexpr std::int32_t kIdN = 1;
constexpr std::int32_t kIdSectorSize = 256;
constexpr int kSignatureLength = 15;
extern const unsigned char kDiskSignature[kSignatureLength];

// The largest run that is cut: PROG, 88 sectors of 256 bytes.
constexpr std::int32_t kWorkBufferSize = 22528;

// The fourteen runs that are cut, PROG, DATA and the twelve music pieces,
// all of sectors of kRunSectorSize bytes; their lengths add up to
// kRunBytes.
constexpr int kCutCount = 14;
constexpr std::int32_t kRunSectorSize = 256;
constexpr std::int32_t kRunBytes = 51456;

// One file to cut: the run of length bytes starting at the given sector.
struct Cut {
    char name[16];
    d88::SectorAddress start;
    std::int32_t length;
};

// Cut k of the list in the order the cuts are made: PROG, DATA, then the
// music pieces MUS00 to MUS11. False past the last cut.
bool cutAt(int k, Cut& cut);

// Reads disk's identification sector into sector, which must hold
// kIdSectorSize bytes, and yields the disk letter (0 to 255) when the
// signature is there, -1 when it is not. Bytes the read does not deliver
// are zero, so a short sector never carries the signature.
int identifyDisk(D88Image& image, unsigned char* sector);

}  // namespace cutter

#endif
