// Fuzzes the whole cut pass against the reader's model: the input is the
// image, the pass runs in a scratch folder with its standard output and
// error caught in files, and what it wrote on each (the recognition of each
// disk, the progress and warning lines) and every file it left must be what
// the model says, byte for byte. Then the image is converted and the files
// put back: where every cut is complete, the put of what was cut is the
// converted image (for a D88 file, the file itself); and files of the runs'
// sizes made of the input go where the model puts them, every other byte
// unchanged, or nowhere where the model refuses them. The pass works in a
// folder of its own, so corpus paths must be absolute.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cut_model.h"
#include "cutter.h"
#include "disk_layout.h"
#include "fuzz_support.h"
#include "reader_model.h"
#include "write_image.h"

using fuzzsupport::check;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The image's name in the scratch folder.
constexpr char kImageName[] = "track00.0.raw";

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

int cutPass() {
    return cutter::runCutter(kImageName);
}

// Runs the pass with standard output and standard error going to files,
// and yields the exit status and what was written on each.
int runCaught(std::string& out, std::string& err, int (*pass)() = cutPass) {
    static const int savedOut = dup(1);
    static const int savedErr = dup(2);
    check(savedOut >= 0 && savedErr >= 0, "keep standard output and error");
    const int outFile = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFile = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(outFile >= 0 && errFile >= 0, "create the files that catch the output");
    std::fflush(stdout);
    std::fflush(stderr);
    check(dup2(outFile, 1) == 1 && dup2(errFile, 2) == 2, "catch standard output and error");
    const int status = pass();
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

int toD88() {
    return cutter::runToD88("to.d88", kImageName);
}

int putCut() {
    return cutter::runPut("put.d88", nullptr, kImageName);
}

int putMade() {
    return cutter::runPut("made.d88", "made", kImageName);
}

bool contentOf(const char* path, Bytes& bytes) {
    bytes.clear();
    return readWhole(path, bytes);
}

// Files of the runs' sizes, made of the input's bytes, in the folder made.
readermodel::FileBytes madeFiles(const std::uint8_t* data, std::size_t size) {
    static const bool folder = mkdir("made", 0700) == 0 || errno == EEXIST;
    check(folder, "make the folder of the files to put");
    readermodel::FileBytes files;
    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        Bytes& bytes = files[cut.name];
        bytes.resize(static_cast<std::size_t>(cut.length));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>((size > 0 ? data[(i * 7 + k) % size] : 0) ^ i ^ k);
        }
        fuzzsupport::writeImage(std::string("made/") + cut.name, bytes.data(), bytes.size());
    }
    return files;
}

void checkWrites(const std::uint8_t* data, std::size_t size,
                 const readermodel::ExpectedPass& expected) {
    const Bytes image(data, data + size);
    ReaderModel model;
    model.open(image);
    const bool d88File = model.otherContainer() == nullptr;
    const bool complete = readermodel::cutsComplete(expected);
    for (const char* name : {"to.d88", "put.d88", "made.d88"}) std::remove(name);

    std::string out;
    std::string err;
    Bytes converted;
    const bool convertedWritten = runCaught(out, err, toD88) == 0;
    check(convertedWritten == contentOf("to.d88", converted), "--to-d88 writes when it says so");
    if (convertedWritten && d88File)
        check(converted == image, "--to-d88 of a D88 file is the file");
    if (complete) {
        check(convertedWritten, "--to-d88 writes an image whose cuts are complete");
        check(runCaught(out, err, putCut) == 0, "the cut files are put back");
        Bytes put;
        check(contentOf("put.d88", put) && put == converted,
              "putting back what was cut gives the --to-d88 image");
    }

    const readermodel::FileBytes files = madeFiles(data, size);
    const int status = runCaught(out, err, putMade);
    Bytes made;
    const bool written = contentOf("made.d88", made);
    check(written == (status == 0), "--put writes when it says so");
    if (!d88File) return;
    Bytes expectedImage;
    const bool putAll = readermodel::expectedPut(image, files, expectedImage);
    if (putAll != written) {
        fuzzsupport::fail(
            std::string("the put and the model differ: ") +
            (written ? "the put wrote, the model refuses" : "the model puts, the put refused: ") +
            visible(err));
    }
    if (written) check(made == expectedImage, "the put writes the model's image, byte for byte");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::keepStandardError();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool inScratch = chdir(fuzzsupport::scratchDir().c_str()) == 0;
    check(inScratch, "chdir to the scratch folder");
    // Named as the first file of a KryoFlux stream set (see fuzz_reader).
    fuzzsupport::writeImage(kImageName, data, size);

    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) std::remove(cut.name);

    std::string out;
    std::string err;
    const int status = runCaught(out, err);
    check(status == 0, "the pass succeeds in a writable folder");

    const Bytes bytes(data, data + size);
    const readermodel::ExpectedPass expected =
        readermodel::expectedCutPass(bytes, kImageName, {{0, bytes}});
    compareText("standard error", err, expected.err);
    compareText("standard output", out, expected.out);
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        Bytes left;
        const bool exists = readWhole(cut.name, left);
        const auto found = expected.files.find(cut.name);
        compareFile(cut.name, exists ? &left : nullptr,
                    found != expected.files.end() ? &found->second : nullptr);
    }
    checkWrites(data, size, expected);
    return 0;
}
