#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testsupport {

#ifdef _WIN32
ScratchDir::ScratchDir() {
    static unsigned made = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "cutter-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount()) + "-" + std::to_string(made++);
        root = fs::temp_directory_path() / name;
        if (fs::create_directory(root)) return;
    }
    throw std::runtime_error("cannot make a scratch folder");
}
#else
ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "cutter-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
}
#endif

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

#ifdef _WIN32
const char* emulatorCommand() {
    return nullptr;
}

namespace {

// The build puts the programs beside the tests.
std::string besideThisProgram(const std::string& name) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) throw std::runtime_error("GetModuleFileNameW failed");
    return (fs::path(self).parent_path() / name).string();
}

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

// Quotes an argument so that the C runtime's parser gives it back whole.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += ch;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    const HANDLE h = CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &sa, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFileW failed");
    return h;
}

}  // namespace

std::string cutterProgram() {
    return besideThisProgram("cutter.exe");
}
std::string d88infoProgram() {
    return besideThisProgram("d88info.exe");
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& argv,
                     const fs::path& dir, bool mergeOutput) {
    if (argv.empty()) throw std::runtime_error("Windows always passes argument 0");
    ScratchDir capture;
    const fs::path outPath = capture.path() / "out";
    const fs::path errPath = capture.path() / "err";

    std::wstring commandLine;
    for (const std::string& a : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(widen(a));

    const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = mergeOutput ? out : inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessW(widen(program).c_str(), commandLine.data(), nullptr,
                                        nullptr, TRUE, 0, nullptr, dir.wstring().c_str(), &si, &pi);
    RunResult result;
    if (started) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code)) result.status = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(in);
    CloseHandle(out);
    if (!mergeOutput) CloseHandle(err);
    if (!started) throw std::runtime_error("CreateProcessW failed");
    result.out = readFile(outPath);
    if (!mergeOutput) result.err = readFile(errPath);
    return result;
}
#else
std::string cutterProgram() {
    return CUTTER_PROGRAM;
}
std::string d88infoProgram() {
    return D88INFO_PROGRAM;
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

#endif

}  // namespace testsupport
