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
// that says why, naming the image as shownPath.
ExpectedPass expectedCutPass(const std::vector<std::uint8_t>& image, const std::string& shownPath);

}  // namespace readermodel

#endif
