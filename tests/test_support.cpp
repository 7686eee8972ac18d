#include "test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testsupport {

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "cutter-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

std::string caseName(const std::string& what) {
    std::string name;
    for (const char ch : what) {
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> filesIn(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = readFile(entry.path());
    }
    return files;
}

std::string asString(const imagebuilder::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

const char* emulatorCommand() {
    return std::getenv("CUTTER_TEST_EMULATOR");
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& argv,
                     const fs::path& dir, bool mergeOutput) {
    ScratchDir capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";

    std::string executable = program;
    std::vector<std::string> words = argv;
    if (const char* emulator = emulatorCommand()) {
        // EMULATOR... -0 ARGV0 PROGRAM ARGS..., as qemu-user takes them.
        words.clear();
        std::istringstream in(emulator);
        for (std::string w; in >> w;) words.push_back(w);
        executable = words.at(0);
        words.insert(words.end(), {"-0", argv.empty() ? program : argv[0], program});
        if (!argv.empty()) words.insert(words.end(), argv.begin() + 1, argv.end());
    }
    std::vector<char*> args;
    for (std::string& a : words) args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err =
            mergeOutput ? out : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        execvp(executable.c_str(), args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");

    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    if (!mergeOutput) result.err = readFile(errPath);
    return result;
}

}  // namespace testsupport
