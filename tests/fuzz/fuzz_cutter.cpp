// Fuzzes the whole cut pass against the reader's model: the input is the
// image, the pass runs in a scratch folder with its standard output and
// error caught in files, and what it wrote on each (the recognition of each
// disk, the progress and warning lines) and every file it left must be what
// the model says, byte for byte. The pass works in a folder of its own, so
// corpus paths must be absolute.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cut_model.h"
#include "cutter.h"
#include "disk_layout.h"
#include "fuzz_support.h"

using fuzzsupport::check;

namespace {

using Bytes = std::vector<std::uint8_t>;

bool readWhole(const char* path, Bytes& bytes) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    bytes.clear();
    unsigned char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) {
        bytes.insert(bytes.end(), block, block + got);
    }
    check(std::ferror(f) == 0 && std::fclose(f) == 0, "read a file the pass left");
    return true;
}

// Control bytes and the Shift_JIS of the messages as \xNN, for the report.
std::string visible(const std::string& text) {
    std::string out;
    char escaped[8];
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += ch;
        } else {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

void compareText(const char* stream, const std::string& fromPass, const std::string& fromModel) {
    if (fromPass == fromModel) return;
    fuzzsupport::fail(std::string("the pass and the model differ on ") + stream + ":\n  pass:  \"" +
                      visible(fromPass) + "\"\n  model: \"" + visible(fromModel) + "\"");
}

void compareFile(const char* name, const Bytes* fromPass, const Bytes* fromModel) {
    if (fromPass == nullptr || fromModel == nullptr) {
        if (fromPass == fromModel) return;
        fuzzsupport::fail(std::string("the pass and the model differ on ") + name + ": " +
                          (fromPass != nullptr ? "the pass left it, the model has none"
                                               : "the model has it, the pass left none"));
    }
    if (*fromPass == *fromModel) return;
    std::size_t i = 0;
    while (i < fromPass->size() && i < fromModel->size() && (*fromPass)[i] == (*fromModel)[i]) ++i;
    fuzzsupport::fail(std::string("the pass and the model differ on ") + name + ": " +
                      std::to_string(fromPass->size()) + " bytes against " +
                      std::to_string(fromModel->size()) + ", the first difference at byte " +
                      std::to_string(i));
}

// Runs the pass with standard output and standard error going to files,
// and yields the exit status and what was written on each.
int runCaught(std::string& out, std::string& err) {
    static const int savedOut = dup(1);
    static const int savedErr = dup(2);
    check(savedOut >= 0 && savedErr >= 0, "keep standard output and error");
    const int outFile = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFile = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(outFile >= 0 && errFile >= 0, "create the files that catch the output");
    std::fflush(stdout);
    std::fflush(stderr);
    check(dup2(outFile, 1) == 1 && dup2(errFile, 2) == 2, "catch standard output and error");
    const int status = cutter::runCutter("image.d88");
    std::fflush(stdout);
    std::fflush(stderr);
    check(dup2(savedOut, 1) == 1 && dup2(savedErr, 2) == 2, "give back standard output and error");
    check(close(outFile) == 0 && close(errFile) == 0, "close the files that catch the output");

    Bytes bytes;
    check(readWhole("stdout.txt", bytes), "read the caught standard output");
    out.assign(bytes.begin(), bytes.end());
    check(readWhole("stderr.txt", bytes), "read the caught standard error");
    err.assign(bytes.begin(), bytes.end());
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::keepStandardError();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool inScratch = chdir(fuzzsupport::scratchDir().c_str()) == 0;
    check(inScratch, "chdir to the scratch folder");
    fuzzsupport::writeImage("image.d88", data, size);

    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) std::remove(cut.name);

    std::string out;
    std::string err;
    const int status = runCaught(out, err);
    check(status == 0, "the pass succeeds in a writable folder");

    const readermodel::ExpectedPass expected =
        readermodel::expectedCutPass(Bytes(data, data + size), "image.d88");
    compareText("standard error", err, expected.err);
    compareText("standard output", out, expected.out);
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        Bytes left;
        const bool exists = readWhole(cut.name, left);
        const auto found = expected.files.find(cut.name);
        compareFile(cut.name, exists ? &left : nullptr,
                    found != expected.files.end() ? &found->second : nullptr);
    }
    return 0;
}
