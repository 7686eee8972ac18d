// Fuzzes the whole cut pass: the input is the image, the pass runs in a
// scratch folder, and every file it leaves must have exactly its cut's length.
// The pass works in a folder of its own, so corpus paths must be absolute.
#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "cutter.h"
#include "disk_layout.h"
#include "fuzz_support.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool inScratch = chdir(fuzzsupport::scratchDir().c_str()) == 0;
    check(inScratch, "chdir to the scratch folder");
    fuzzsupport::writeImage("image.d88", data, size);

    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) std::remove(cut.name);

    check(cutter::runCutter("image.d88") == 0, "the pass succeeds in a writable folder");

    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        struct stat st;
        if (stat(cut.name, &st) != 0) continue;
        check(S_ISREG(st.st_mode) && st.st_size == cut.length,
              "a file has exactly its cut's length");
    }
    return 0;
}
