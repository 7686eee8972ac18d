// What a whole cut pass must do with an image, worked out on the reader's
// model: the messages on each stream and the files left behind.
#ifndef TESTS_MODEL_CUT_MODEL_H
#define TESTS_MODEL_CUT_MODEL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace readermodel {

struct ExpectedPass {
    std::string out;                                         // the progress lines
    std::string err;                                         // recognition and warning lines
    std::map<std::string, std::vector<std::uint8_t>> files;  // by name, with their bytes
};

// Every disk in file order: its identification sector read from the model,
// a recognition line when the signature is there and, for each disk A, the
// cuts: the bytes the run counted, then zeros, a warning when it came up
// short, and no file but a warning when not even its first sector was
// found. A later disk A's files replace the earlier's, with a warning
// after its recognition line. A pass that cuts nothing ends with the line
// that says why, naming the image as shownPath. members: the other files of
// a KryoFlux stream set, by track index.
ExpectedPass expectedCutPass(const std::vector<std::uint8_t>& image, const std::string& shownPath,
                             const std::map<int, std::vector<std::uint8_t>>& members = {});

// Whether every cut of the pass read its run whole: fourteen files, none
// cut short, none missing on any disk A.
bool cutsComplete(const ExpectedPass& pass);

using FileBytes = std::map<std::string, std::vector<std::uint8_t>>;

// What cutter --put must write for a D88 file and the files given, worked
// out on the model: the file, with each disk A's runs holding the files,
// sector after sector as a cut reads them, the rest of a run zero; every
// other byte as it was. False when the files can't be put: one is missing
// or longer than its run, a run ends (at a sector missing or short) before
// its file does, or no disk is lettered A.
bool expectedPut(const std::vector<std::uint8_t>& image, const FileBytes& files,
                 std::vector<std::uint8_t>& written);

}  // namespace readermodel

#endif
