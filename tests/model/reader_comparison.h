// The reader against its model: the same spread of questions put to both,
// every answer compared.
#ifndef TESTS_MODEL_READER_COMPARISON_H
#define TESTS_MODEL_READER_COMPARISON_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class D88Image;

namespace readermodel {

// Opens the image at path (which holds bytes) on the reader and bytes on
// the model; selects every disk found and the indexes either side; lists
// and reads a spread of tracks with sectors and runs of many sizes under
// several sector ranges; opens the image again over the open one, and
// closes it. No read of the image may fail meanwhile. Compares the result of every call and the
// bytes it leaves in its destination: what it counted, whatever else the model wrote (the part of a
// short sector that ended a run) and a guard after each, and at the end of each disk every
// destination whole.
//
// Yields "" when every answer agrees, otherwise the first difference with
// both answers.
std::string compareReaderWithModel(D88Image& reader, const std::string& path,
                                   const std::vector<std::uint8_t>& bytes,
                                   const std::map<int, std::vector<std::uint8_t>>& members = {});

}  // namespace readermodel

#endif
