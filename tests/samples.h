// The real images that other tools wrote, kept beside the project in the
// folder CUTTER_SAMPLES_DIR names, and what each holds.
#ifndef TESTS_SAMPLES_H
#define TESTS_SAMPLES_H

#include "test_support.h"  // prints a sample by its file name

namespace testsupport {

struct SampleImage {
    const char* what;  // the file's name
    const char* name;  // its one disk's name
    int media;
    const char* mediaName;  // as d88info names the media byte
    long long size;
    int tracks;  // all of them hold sectorsPerTrack sectors of size code sizeCode
    int sectorsPerTrack;
    int sizeCode;
    const char* mediaNote;  // the note d88info adds on the media byte, or null
};

constexpr SampleImage kSampleImages[] = {
    {"HuBASIC_Format_2D.d88", "by_github_ORYZAP", 0x00, "2D", 348848, 80, 16, 1, nullptr},
    {"CPM_Format_2D_turboCPM_X1turbo.d88", "", 0x00, "2D", 348848, 80, 16, 1, nullptr},
    {"SOS_TEST.d88", "", 0x00, "2D", 348848, 80, 16, 1, nullptr},
    {"2019FM77AVDemo.d77", "D77IMG", 0x00, "2D", 348848, 80, 16, 1, nullptr},
    // A 2HD disk whose media byte says 2D.
    {"FPUTEST.D77", "D77_DISK", 0x00, "2D", 1281968, 154, 8, 3,
     "  note: the media byte says 2D, but the tracks are those of a 2HD disk"},
};

}  // namespace testsupport

#endif
