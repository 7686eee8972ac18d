/*
 * Runs programs as child processes and gathers their exit status, ending signal and output, and
 * keeps the scratch folders and file readers that such tests need. Each run writes its output to
 * files in a scratch folder of its own, which are read back once the program has ended. The
 * process code exists twice: the Windows half handles captured streams alone, while the POSIX half
 * also sets up pipes, pseudo-terminals, limits, environment changes and a change of user. There,
 * whatever the parent shares with the child is made before the fork, and the child arranges its
 * streams before it gives up root and starts the program.
 */
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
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
    // The counter goes up with each attempt, so two names differ even when they are made by one
    // process within the same clock tick.
    static unsigned made = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "cutter-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount()) + "-" + std::to_string(made++);
        root = fs::temp_directory_path() / name;
        // create_directory returns false when the folder already exists, and the loop then tries
        // another name, so a folder left by someone else is never taken over. Other errors leave
        // as exceptions.
        if (fs::create_directory(root)) return;
    }
    throw std::runtime_error("cannot make a scratch folder");
}
#else
ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "cutter-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, which is why it gets the string's own
    // buffer. The folder is open to its owner alone: one made by root can't be entered by the user
    // nobody until it is given away or its permissions are widened.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
}
#endif

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken write or search permission from the folder, which would keep its
    // entries from being removed. Both calls report through an error code, because an exception
    // must not leave a destructor.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

std::string caseName(const std::string& what) {
    std::string name;
    for (const char ch : what) {
        // isalnum needs a value in the range of unsigned char, and a plain char may be negative.
        // Characters are replaced one for one, so "size code -1" gives "size_code__1". Two
        // descriptions that differ in punctuation alone would give the same name, and GoogleTest
        // wants the names in a suite to be unique.
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

std::string readFile(const fs::path& path) {
    // Binary mode keeps Windows from turning CR LF into LF, so tests compare the bytes as they are
    // on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> filesIn(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Subfolders are passed over, and a link to a regular file counts as that file. The
        // iterator's order is unspecified, but the map sorts by name, so two listings can be
        // compared directly.
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = readFile(entry.path());
    }
    return files;
}

std::string asString(const imagebuilder::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

long countLines(const std::string& text, const std::string& needle) {
    long count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A line counts once however often it holds needle, and a last line without a newline
        // counts too. A needle that contains a newline can't match.
        if (line.find(needle) != std::string::npos) ++count;
    }
    return count;
}

std::string recognised(char letter) {
    // The bytes are written as escapes so that they don't depend on the encoding of the source
    // file. The full stop is no hex digit and so ends the last escape.
    return std::string("Disk ") + letter +
           " \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";
}

#ifdef _WIN32
const char* emulatorCommand() {
    return nullptr;
}

std::string straceProgram() {
    return std::string();
}

namespace {

// The build puts the programs beside the tests.
std::string besideThisProgram(const std::string& name) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A path that doesn't fit is cut off and reported as the full buffer size, so a length of
    // MAX_PATH is a failure just as 0 is.
    if (length == 0 || length == MAX_PATH) throw std::runtime_error("GetModuleFileNameW failed");
    return (fs::path(self).parent_path() / name).string();
}

std::wstring widen(const std::string& utf8) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    // Otherwise the first call measures and the second converts; as the length is passed
    // explicitly, no terminating null is counted.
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
    // An empty argument has to be quoted, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special to the parser just when a quote follows them. One backslash
        // before a quote becomes three, two for itself and one for the quote; before any other
        // character the count stays the same.
        out.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += ch;
    }
    // The closing quote follows these, so they are doubled: a folder name ending in one backslash
    // gets two, or the parser would take the closing quote as part of the argument.
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable, without which the child could not use it as a standard
    // stream. The caller owns the handle and must close it.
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
    // An empty list can't be passed on faithfully here, so it is refused rather than run with
    // something else.
    if (argv.empty()) throw std::runtime_error("Windows always passes argument 0");
    ScratchDir capture;
    const fs::path outPath = capture.path() / "out";
    const fs::path errPath = capture.path() / "err";

    std::wstring commandLine;
    // argv[0] goes into the command line as well, since CreateProcessW does not add the program's
    // name to it.
    for (const std::string& a : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(widen(a));

    const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    // Merged streams share one handle and so one file position, which keeps the output in the
    // order it was written. That handle must then be closed just once, as below.
    const HANDLE err = mergeOutput ? out : inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to the command line buffer, so it gets the string's modifiable data
    // rather than a constant. The environment is inherited, and dir becomes the current folder.
    const BOOL started = CreateProcessW(widen(program).c_str(), commandLine.data(), nullptr,
                                        nullptr, TRUE, 0, nullptr, dir.wstring().c_str(), &si, &pi);
    RunResult result;
    if (started) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        // The 32-bit code is stored as an int, so a crash code such as 0xC0000005 shows up as a
        // negative status. The signal stays 0 here.
        if (GetExitCodeProcess(pi.hProcess, &code)) result.status = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(in);
    CloseHandle(out);
    if (!mergeOutput) CloseHandle(err);
    // The failure is reported after the handles are closed, so that none is left open by the
    // exception.
    if (!started) throw std::runtime_error("CreateProcessW failed");
    result.out = readFile(outPath);
    if (!mergeOutput) result.err = readFile(errPath);
    return result;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& argv,
                     const fs::path& dir, const RunOptions& options) {
    // Options this half can't honour raise an error instead of being dropped, so a test can't pass
    // without the condition it asked for. mergeOutput is the one that is carried out.
    if (options.out != Stream::captured || options.err != Stream::captured || options.input ||
        options.fileSizeLimit != 0 || options.memoryLimit != 0 || options.timeoutSeconds != 0 ||
        options.unprivileged || !options.environment.empty()) {
        throw std::runtime_error("only captured streams on Windows");
    }
    return runProgram(program, argv, dir, options.mergeOutput);
}

bool permissionsBind() {
    return false;
}

void giveToUnprivileged(const fs::path&) {}
#else
std::string cutterProgram() {
    // The path is a macro that the build must define; there is no fallback at run time.
    return CUTTER_PROGRAM;
}
std::string d88infoProgram() {
    return D88INFO_PROGRAM;
}

const char* emulatorCommand() {
    return std::getenv("CUTTER_TEST_EMULATOR");
}

std::vector<std::string> straceCommand(const std::string& strace, const std::string& log,
                                       const std::vector<std::string>& options) {
    // LeakSanitizer can't work under a tracer: a sanitizer build of the
    // traced program checks everything but leaks.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // An existing ASAN_OPTIONS is kept and the leak setting is put last, where it overrides an
    // earlier one. The -E option sets the variable for the traced program, not for this process.
    // The caller still has to append the program and its arguments.
    std::vector<std::string> words = {
        strace, "-o", log, "-E",
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0"};
    words.insert(words.end(), options.begin(), options.end());
    return words;
}

std::vector<std::string> straceReads(const std::string& strace, const std::string& log,
                                     const std::string& path, long failing) {
    std::vector<std::string> options = {"-P", path, "-e", "trace=read"};
    // A failing value of 3 gives "inject=read:error=EIO:when=3"; 0 leaves every read alone and
    // just traces.
    if (failing != 0) {
        options.insert(options.end(),
                       {"-e", "inject=read:error=EIO:when=" + std::to_string(failing)});
    }
    return straceCommand(strace, log, options);
}

std::string straceProgram() {
    // The search and the trial run happen once per process, and later calls return the stored
    // answer, be it a path or empty.
    static const std::string found = [] {
        for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
            if (!fs::exists(path)) continue;
            // Tracing may be forbidden where the tests run: try it once.
            ScratchDir here;
            const RunResult r =
                runProgram(path, {"strace", "-o", "/dev/null", "true"}, here.path());
            if (r.status == 0) return std::string(path);
        }
        return std::string();
    }();
    return found;
}

namespace {

struct Identity {
    uid_t user;
    gid_t group;
};

// The user nobody, whom root runs a program as where permissions must bind.
std::optional<Identity> unprivilegedIdentity() {
    static const std::optional<Identity> found = []() -> std::optional<Identity> {
        const passwd* nobody = getpwnam("nobody");
        // A nobody with user ID 0 would still be root, so it counts as missing. The two IDs are
        // copied out because getpwnam's record is overwritten by later lookups.
        if (nobody == nullptr || nobody->pw_uid == 0) return std::nullopt;
        return Identity{nobody->pw_uid, nobody->pw_gid};
    }();
    return found;
}

// In the child: becomes who, with no supplementary groups. False when that
// fails.
bool becomeUser(const Identity& who) {
    // The order matters: changing the groups takes root's rights, which setuid gives up for good,
    // so the user comes last.
    return setgroups(0, nullptr) == 0 && setgid(who.group) == 0 && setuid(who.user) == 0;
}

// Puts the stream at fd in the child: a captured file is already open as
// captured; the others are made here. False when that fails.
bool setUpStream(int fd, Stream how, int captured) {
    switch (how) {
        case Stream::captured:
            return dup2(captured, fd) >= 0;
        case Stream::brokenPipe: {
            int ends[2];
            if (pipe(ends) != 0) return false;
            // With no reader left, a write raises SIGPIPE. runProgram has restored its default
            // action, so a program that doesn't handle the signal is ended by it.
            close(ends[0]);
            return dup2(ends[1], fd) >= 0;
        }
        case Stream::full: {
            const int full = ::open("/dev/full", O_WRONLY);
            return full >= 0 && dup2(full, fd) >= 0;
        }
        case Stream::closed:
            // A descriptor that was not open to begin with is already in the wanted state, so
            // EBADF counts as success.
            return close(fd) == 0 || errno == EBADF;
        case Stream::discarded: {
            const int null = ::open("/dev/null", O_WRONLY);
            return null >= 0 && dup2(null, fd) >= 0;
        }
        case Stream::terminal:  // captured is then the terminal's own end
            return dup2(captured, fd) >= 0;
    }
    return false;
}

// A pseudo-terminal that passes the bytes written to it through as they
// are (no CR before each LF): the end a program writes to, and the end
// this process reads from.
struct Terminal {
    // -1 stands for an end that isn't open, as in the empty Terminal that runProgram holds when
    // neither stream goes to a terminal.
    int reading = -1;
    int writing = -1;
};

Terminal openTerminal() {
    Terminal t;
    t.reading = posix_openpt(O_RDWR | O_NOCTTY);
    // The other end can't be opened until it has been granted and unlocked. O_NOCTTY on both ends
    // keeps the terminal from becoming the controlling one of this process.
    if (t.reading < 0 || grantpt(t.reading) != 0 || unlockpt(t.reading) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    const char* name = ptsname(t.reading);
    if (name != nullptr) t.writing = ::open(name, O_RDWR | O_NOCTTY);
    termios modes;
    if (t.writing < 0 || tcgetattr(t.writing, &modes) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal's other end");
    // Output processing is what would put a CR before each LF; without it, terminal output can be
    // compared with a captured file byte for byte.
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(t.writing, TCSANOW, &modes) != 0)
        throw std::runtime_error("cannot set a pseudo-terminal's modes");
    return t;
}

// What is left to read of the terminal once its other end is closed
// everywhere; closes it.
std::string drainTerminal(int reading) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(reading, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EIO once the other end is gone
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(reading);
    return text;
}

// In the child: the environment as the changes say.
void changeEnvironment(const std::vector<std::string>& changes) {
    for (const std::string& change : changes) {
        // The first equals sign splits the change: "A=b=c" sets A to "b=c", and "A=" sets it to an
        // empty value rather than removing it. An existing value is overwritten.
        const std::size_t equals = change.find('=');
        if (equals == std::string::npos) {
            unsetenv(change.c_str());
        } else {
            setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
        }
    }
}

// Waits for the child, killing it once timeoutSeconds have passed (when
// not 0); yields its wait status, or -1 when it was killed.
int waitFor(pid_t child, int timeoutSeconds) {
    // The clock counts whole seconds and the test below is "greater than", so a limit of 5 kills
    // the child between about 5 and 6 seconds after this point, never early.
    const std::time_t deadline = std::time(nullptr) + timeoutSeconds;
    for (;;) {
        int status = 0;
        // Without a limit this blocks until the child ends. With one it returns 0 at once while
        // the child runs, and the loop sleeps 10 ms between looks.
        const pid_t done = waitpid(child, &status, timeoutSeconds == 0 ? 0 : WNOHANG);
        if (done == child) return status;
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (timeoutSeconds != 0 && std::time(nullptr) > deadline) {
            // The killed child is still waited for, so that it leaves no zombie and has stopped
            // writing before its output is read.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        if (done == 0) usleep(10000);
    }
}

}  // namespace

bool permissionsBind() {
    if (geteuid() != 0) return true;
    // Root may lack the right to change user, as in some containers, and
    // the build may lie in a folder that user can't enter: try both once
    // in a child.
    static const bool canDrop = [] {
        const std::optional<Identity> who = unprivilegedIdentity();
        if (!who) return false;
        const std::string program = cutterProgram();
        const pid_t child = fork();
        if (child < 0) return false;
        // The child leaves through _exit, so it neither runs the parent's exit handlers nor
        // flushes its buffered output a second time. access checks by the real user ID, which
        // setuid has changed as well when called by root.
        if (child == 0) _exit(becomeUser(*who) && access(program.c_str(), X_OK) == 0 ? 0 : 1);
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return canDrop;
}

void giveToUnprivileged(const fs::path& path) {
    if (geteuid() != 0) return;
    const std::optional<Identity> who = unprivilegedIdentity();
    if (!who) throw std::runtime_error("no user nobody to give " + path.string() + " to");
    const auto give = [&](const fs::path& p) {
        // lchown changes a link itself and not its target, which may lie outside the folder being
        // given away.
        if (lchown(p.c_str(), who->user, who->group) != 0) {
            throw std::runtime_error("cannot give " + p.string() + " to nobody");
        }
    };
    give(path);
    // A path that is itself a link ends here, even if it points to a folder. The walk below
    // doesn't descend into linked folders either, as that is the iterator's default.
    if (!fs::is_directory(fs::symlink_status(path))) return;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
        give(entry.path());
    }
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& argv,
                     const fs::path& dir, bool mergeOutput) {
    RunOptions options;
    options.mergeOutput = mergeOutput;
    return runProgram(program, argv, dir, options);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& argv,
                     const fs::path& dir, const RunOptions& options) {
    // The output files live apart from dir, so they never show up when a test lists the files the
    // program left there.
    ScratchDir capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";

    std::string executable = program;
    std::vector<std::string> words = argv;
    // The emulator's command line is split at white space, so its words can't hold spaces. With
    // "emu -x", program P and arguments {"cutter", "a"}, the result is emu -x -0 cutter P a. An
    // empty argument list can't be reproduced this way: P then serves as argument 0.
    if (const char* emulator = emulatorCommand()) {
        words.clear();
        std::istringstream in(emulator);
        for (std::string w; in >> w;) words.push_back(w);
        // A variable that is set but blank yields no words, and at() then throws instead of
        // running the program without an emulator.
        executable = words.at(0);
        words.insert(words.end(), {"-0", argv.empty() ? program : argv[0], program});
        if (!argv.empty()) words.insert(words.end(), argv.begin() + 1, argv.end());
    }
    std::vector<char*> args;
    // The pointers lead into the strings of words, so words must not change from here until the
    // program is started. An empty list leaves just the final null, which gives the program no
    // argument 0.
    for (std::string& a : words) args.push_back(a.data());
    args.push_back(nullptr);

    // Looked up before the fork: getpwnam is no call for a forked child.
    const std::optional<Identity> dropTo =
        options.unprivileged && geteuid() == 0 ? unprivilegedIdentity() : std::nullopt;
    // Stopping here keeps the program from running as root, under which a permission test would
    // prove nothing.
    if (options.unprivileged && geteuid() == 0 && !dropTo) {
        throw std::runtime_error("no user nobody to run the program as");
    }

    int input[2] = {-1, -1};
    if (options.input && pipe(input) != 0) throw std::runtime_error("pipe failed");
    const bool toTerminal = options.out == Stream::terminal || options.err == Stream::terminal;
    const Terminal terminal = toTerminal ? openTerminal() : Terminal{};
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // The program starts with the signals' own actions, whatever this
        // test ignores or was started ignoring: a shell starts a background
        // job with SIGINT ignored, and nohup with SIGHUP, which the cutter
        // then leaves ignored.
        for (const int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // When merged, both streams share one open file and therefore one position; opening the
        // file twice would let them overwrite each other.
        const int err =
            options.mergeOutput ? out : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = options.input ? input[0] : ::open("/dev/null", O_RDONLY);
        // If the child kept its copy of the writing end, its standard input would never reach the
        // end of file.
        if (options.input) close(input[1]);
        // Soft and hard limit are equal, so a program without privileges can't raise either again.
        // A value of 0 is never applied, as the checks below skip it.
        const rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                              static_cast<rlim_t>(options.fileSizeLimit)};
        const rlimit memory = {static_cast<rlim_t>(options.memoryLimit),
                               static_cast<rlim_t>(options.memoryLimit)};
        // The streams are opened as root; the folder is entered as the user
        // the program runs as.
        const auto endFor = [&](Stream how, int captured) {
            return how == Stream::terminal ? terminal.writing : captured;
        };
        if (toTerminal) close(terminal.reading);
        changeEnvironment(options.environment);
        // The steps run from left to right and stop at the first failure. The change of user comes
        // after the streams, because the capture folder is open to its owner alone, and before
        // chdir, so that entering dir is subject to that user's permissions.
        if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 ||
            !setUpStream(1, options.out, endFor(options.out, out)) ||
            !setUpStream(2, options.err, endFor(options.err, err)) ||
            (dropTo && !becomeUser(*dropTo)) || chdir(dir.c_str()) != 0 ||
            (options.fileSizeLimit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) ||
            (options.memoryLimit != 0 && setrlimit(RLIMIT_AS, &memory) != 0)) {
            // A failed setup reaches the test as exit status 127, not as an exception, and looks
            // the same as a program that itself exits with 127.
            _exit(127);
        }
        // This comes after chdir, so a relative path with a slash is looked up from dir. A bare
        // name is searched for in PATH as the environment changes have left it.
        execvp(executable.c_str(), args.data());
        _exit(127);
    }
    if (options.input) {
        // The program may stop reading at any point: a write that fails
        // then ends the input.
        std::signal(SIGPIPE, SIG_IGN);
        // While this process held a reading end, writes would not fail after the program is gone,
        // and a full pipe would block forever.
        close(input[0]);
        const std::string& bytes = *options.input;
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t written = write(input[1], bytes.data() + at, bytes.size() - at);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            // A write may take just part of the bytes, so the next one carries on from where it
            // stopped.
            at += static_cast<std::size_t>(written);
        }
        // This is what gives the program its end of input; it has to come before the wait, or a
        // program that reads to the end would never finish.
        close(input[1]);
    }
    // The reading end reports its end once no writing end is open, so this copy must be closed
    // before the terminal is drained.
    if (toTerminal) close(terminal.writing);
    const int status = waitFor(child, options.timeoutSeconds);

    RunResult result;
    // waitFor's -1 is ruled out first, as it is no real wait status. An exit with 3 gives status 3
    // and signal 0, a death by SIGKILL from elsewhere gives -1 and 9, and a timeout gives -1 and
    // 0.
    result.status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = status >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const std::string shown = toTerminal ? drainTerminal(terminal.reading) : std::string();
    // The child creates the capture file whatever kind of stream was asked for, so a closed, full
    // or discarded stream reads back as empty text. If both streams go to the terminal, out and
    // err each hold the whole mixed text.
    result.out = options.out == Stream::terminal ? shown : readFile(outPath);
    if (options.err == Stream::terminal) {
        result.err = shown;
    } else if (!options.mergeOutput) {
        // With merged output there is no separate error file, and err stays empty.
        result.err = readFile(errPath);
    }
    return result;
}

#endif

}  // namespace testsupport
