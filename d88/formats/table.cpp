// The recognition order: the one list every file is held against, first
// row first; the first format that recognises the file is its format.
//
// 1. Evidence: a D88 file whose first header agrees with the file (its
//    track table pointing in order into the disk, its first track right
//    after the header), even where the file ends before the disk does.
//    It outranks a signature alone (a D88 disk may be named
//    "T98FDDIMAGE.R0") and an exact size (a D88 cut short at 1,025,024
//    bytes is no raw image).
// 2. Signatures whose headers agree: NFD r0 and r1, FDD, DIM (its
//    signature and a media type of its list), then the formats named and
//    not read (their own file says how each is told), archives last.
// 3. Headers whose fields agree with each other and with the file: FDI.
// 4. Exact sizes, only of a file whose start could not be a D88 header:
//    raw images, DIP, DCP/DCU (a media type, and a size that agrees with
//    its map or with every track), DMK (a header that agrees with the size).
// 5. D88, as the reader takes any other file: one that is no D88 image is
//    told by what its first header lacks.
#include "format.h"

namespace d88 {

extern const Format kD88AgreeingFormat;  // d88.cpp
extern const Format kNfdR0Format;        // nfd.cpp
extern const Format kNfdR1Format;        // nfd.cpp
extern const Format kFddFormat;          // fdd.cpp
extern const Format kDimFormat;          // uniform.cpp
extern const Format kFdiFormat;          // uniform.cpp
extern const Format kRawFormat;          // uniform.cpp
extern const Format kDipFormat;          // uniform.cpp
extern const Format kDcpFormat;          // uniform.cpp
extern const Format kImdFormat;          // imd.cpp
extern const Format kTd0Format;          // td0.cpp
extern const Format kHfeFormat;          // hfe.cpp
extern const Format kHxcMfmFormat;       // mfm.cpp
extern const Format kScpFormat;          // scp.cpp
extern const Format kKryoFluxFormat;     // kryoflux.cpp
extern const Format kMfiFormat;          // named.cpp
extern const Format k86fFormat;          // named.cpp
extern const Format kPsiFormat;          // named.cpp
extern const Format kPriFormat;          // named.cpp
extern const Format kTransCopyFormat;    // named.cpp
extern const Format kCpcDskFormat;       // named.cpp
extern const Format kCpcEdskFormat;      // named.cpp
extern const Format kDmkFormat;          // named.cpp
extern const Format kZipFormat;          // named.cpp
extern const Format kGzipFormat;         // named.cpp
extern const Format k7zFormat;           // named.cpp
extern const Format kLzhFormat;          // named.cpp
extern const Format kRarFormat;          // named.cpp

namespace {

const Format* const kRecognitionOrder[] = {
    // 1. evidence
    &kD88AgreeingFormat,
    // 2. signatures whose headers agree
    &kNfdR0Format,
    &kNfdR1Format,
    &kFddFormat,
    &kDimFormat,
    &kImdFormat,
    &kTd0Format,
    &kHfeFormat,
    &kHxcMfmFormat,
    &kScpFormat,
    &kKryoFluxFormat,
    &kMfiFormat,
    &k86fFormat,
    &kPsiFormat,
    &kPriFormat,
    &kTransCopyFormat,
    &kCpcDskFormat,
    &kCpcEdskFormat,
    &kZipFormat,
    &kGzipFormat,
    &k7zFormat,
    &kLzhFormat,
    &kRarFormat,
    // 3. headers whose fields agree
    &kFdiFormat,
    // 4. exact sizes
    &kRawFormat,
    &kDipFormat,
    &kDcpFormat,
    &kDmkFormat,
    // 5. any other file
    &kD88Format,
};

}  // namespace

const Format* const* formatsInOrder(int& count) {
    count = static_cast<int>(sizeof kRecognitionOrder / sizeof kRecognitionOrder[0]);
    return kRecognitionOrder;
}

}  // namespace d88
