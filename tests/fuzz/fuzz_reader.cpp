// Fuzzes the reader against its plain model: the input is an image file;
// every disk found is selected, its name and media byte read, and a spread
// of tracks listed and read with sectors and runs of many sizes, under
// several sector ranges, each question put to the reader and to the model.
// The first answer that differs stops the run with both answers.
#include <cstdint>
#include <string>
#include <vector>

#include "d88_image.h"
#include "fuzz_support.h"
#include "reader_comparison.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::keepStandardError();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzzsupport::scratchDir() + "/image.d88";
    static D88Image image;  // one reader for every input: each open replaces the last
    fuzzsupport::writeImage(path, data, size);
    const std::string difference = readermodel::compareReaderWithModel(
        image, path, std::vector<std::uint8_t>(data, data + size));
    if (!difference.empty()) fuzzsupport::fail("the reader and its model differ: " + difference);
    return 0;
}
