// What d88info learns of an image from the reader: the facts of the image
// and of each of its disks, gathered and judged before anything is printed,
// so that the report can start with what they add up to.
#ifndef D88INFO_INSPECTION_H
#define D88INFO_INSPECTION_H

#include <cstdint>

#include "checksums.h"
#include "container.h"
#include "disk_view.h"
#include "judgements.h"
#include "paths.h"

namespace d88info {

struct DiskFacts {
    std::int32_t index;
    d88::DiskView view;
    SizeJudgement size;
    bool ofContainer;  // the disk is another container's, presented as a D88 image
    // Its sectors from this track on are read from a table that does not
    // match the file; -1 where it matches.
    std::int32_t suspectTrack;
    bool selected;  // whether its header could be read for lookups; nothing below if not
    char name[d88::kNameFieldSize];
    // The tracks, for a D88 image only.
    TrackTable table;
    int present;  // tracks with a record inside the disk
    TrackSummary tracks[d88::kMaxTracks];
    Geometry geometry;
    int mediaOfTracks;  // as mediaOfGeometry
    KnownGeometry known;
    // What the cutter makes of it.
    int letter;           // the disk letter, -1 without the signature
    std::int32_t idRead;  // the bytes the lookup of the identification sector read
    unsigned char idBytes[1 + cutter::kSignatureLength];  // the first of them
    int cutCount;                                         // 0 but for a disk A
    CutFacts cuts[kMaxCuts];
    // The checksums of the disk's bytes in a D88 file, and of each cut's
    // file as the cutter writes it (none for a cut that writes none).
    Checksums sums;
    Checksums fileSums[kMaxCuts];
};

// Why the disks of an image stop being listed before the last one found,
// or after the last of the 64 that are read.
enum class DiskListEnd {
    kNone,
    kHeaderUnreadable,  // the header of the next disk can't be read
    kFoundAgain,        // the next is found at the same offset as the disk before it
    kReadError,         // a read of the image failed
    kMoreDisks,         // the 64 disks read are listed, and another header follows
};

struct ImageFacts {
    d88::ImageHead head;  // of the D88 image the file is read as
    d88::ContainerInfo container;
    std::int32_t disks;  // the disks the reader found
    // A D88 image whose first header is at fault (judgement.fault) but one
    // of whose disks carries the signature is a D88 image all the same.
    ImageJudgement judgement;
    int inspected;  // the disks gathered, from the first
    DiskListEnd end;
    int readError;   // the errno of the first read that failed while gathering, or 0
    Checksums sums;  // of the whole file
    const cutter::PathChar* path;
    DiskFacts disk[d88::kMaxDisks];
};

// The first disk gathered that carries the disk signature, or -1.
int signatureDisk(const ImageFacts& facts);

// Opens the image, judges it and gathers the facts of its disks, as far as
// a read of it goes without failing; null, with errno saying why, when it
// can't be opened. The image stays open for listDisk and listTrack until
// closeImage, and the facts stand until the next image is inspected.
const ImageFacts* inspectImage(const cutter::PathChar* path);

// The errno of the first read of the open image that failed, or 0.
int readError();

void closeImage();

// Makes disk index the one listTrack lists; false when its header can't be
// read.
bool listDisk(std::int32_t index);

// Lists the sector records of track into dest (room for kMaxListed); with
// pastDiskEnd on past the disk's end. Yields how many were listed.
int listTrack(int track, bool pastDiskEnd, d88::SectorView* dest);

// Whether the disk's cut k reads a sector from a table that does not
// match the file.
bool cutIsSuspect(const DiskFacts& disk, int k);

// The map of a disk, row by row: mapDisk makes it the one listed and
// yields how many tracks its map draws (0 when its header can't be read),
// then mapRow lays out a track's row into cells (room for kMaxMapCells),
// says whether the disk has the track and gives the C and H of its first
// record (else those the track index names). A start that several tracks
// share is walked once. A track the disk lacks has a cell for each sector
// a cut needed of it.
int mapDisk(const DiskFacts& disk);
int mapRow(int track, MapCell* cells, bool& present, int& c, int& h);

}  // namespace d88info

#endif
