// Scratch folders and program runs for the tests.
#ifndef TESTS_TEST_SUPPORT_H
#define TESTS_TEST_SUPPORT_H

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "image_builder.h"

namespace testsupport {

namespace fs = std::filesystem;

// A new empty folder, removed with everything in it at the end of its scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return root; }
    std::string operator/(const std::string& name) const { return (root / name).string(); }

private:
    fs::path root;
};

// A test name made of a case's description: "max 0" gives "max_0".
std::string caseName(const std::string& what);

// A case of a parameterised suite is printed as its description, the
// field `what`. GoogleTest looks the operator up only in the case's own
// namespace: a test file names it there with `using testsupport::operator<<;`.
template <typename Case, typename = decltype(std::declval<const Case&>().what)>
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.what;
}

// Names each case of a parameterised suite by its description, the field
// `what` of the parameter.
struct NameByWhat {
    template <typename ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return caseName(info.param.what);
    }
};

std::string readFile(const fs::path& path);

// Every regular file directly inside dir, by name, with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& dir);

std::string asString(const imagebuilder::Bytes& bytes);

struct RunResult {
    int status = -1;  // the exit status, or -1 when the program did not exit
    int signal = 0;   // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// The command that runs the programs under test on another architecture
// (CUTTER_TEST_EMULATOR, a qemu-user command line), or null.
const char* emulatorCommand();

// The strace program when it is installed and can trace a program here,
// else empty.
std::string straceProgram();

// The start of a command line that runs a program under strace, with the
// options given (what to trace, what to inject), writing its trace to log.
std::vector<std::string> straceCommand(const std::string& strace, const std::string& log,
                                       const std::vector<std::string>& options);

// The start of a command line that runs a program under strace, tracing
// its reads of path into log and, when failing is not 0, making the
// failing-th of them fail with EIO.
std::vector<std::string> straceReads(const std::string& strace, const std::string& log,
                                     const std::string& path, long failing = 0);

// How many lines of text hold needle.
long countLines(const std::string& text, const std::string& needle);

// The cutter's line for a disk it recognised, in Shift_JIS ("Disk A" and
// "recognised"), which the cut and the put both print.
std::string recognised(char letter);

// The built programs under test.
std::string cutterProgram();
std::string d88infoProgram();

// Runs program in dir with exactly the given argument vector (argv[0]
// included; an empty vector gives the program no argument 0 at all).
// With mergeOutput, standard output and standard error share one file
// and out holds both, in the order they were written.
RunResult runProgram(const std::string& program, const std::vector<std::string>& argv,
                     const fs::path& dir, bool mergeOutput = false);

// Where a standard output stream of the program goes. All but a captured
// file exist only on POSIX systems.
enum class Stream {
    captured,    // a file, read into the result
    brokenPipe,  // a pipe whose reading end is closed: every write fails
    full,        // /dev/full: every write fails for lack of space
    closed,      // no file at all
    discarded,   // /dev/null: every write succeeds and is forgotten
    terminal,    // a pseudo-terminal, whose output is read into the result (a few
                 // kilobytes at most: nothing reads it while the program runs)
};

struct RunOptions {
    bool mergeOutput = false;  // as runProgram's mergeOutput
    Stream out = Stream::captured;
    Stream err = Stream::captured;
    std::optional<std::string> input;  // fed to standard input through a pipe
    long fileSizeLimit = 0;            // the largest file it may write, 0 for no limit
    long memoryLimit = 0;              // the most address space it may map, 0 for no limit
    int timeoutSeconds = 0;            // then it is killed and counts as not exited
    bool unprivileged = false;         // when this process is root, run it as nobody
    // Changes to the program's environment: "NAME=VALUE" sets, "NAME" unsets.
    std::vector<std::string> environment;
};

// Whether file permissions bind a program run with options.unprivileged:
// they do when this process is not root, and when it is, as long as there
// is a user nobody and root may become it. Never on Windows, whose
// read-only attribute and folders work otherwise.
bool permissionsBind();

// When this process is root, gives path and everything in it to the user
// that options.unprivileged runs a program as; else does nothing.
void giveToUnprivileged(const fs::path& path);

// The same with the program's streams and limits set up as options say;
// POSIX only but for the defaults.
RunResult runProgram(const std::string& program, const std::vector<std::string>& argv,
                     const fs::path& dir, const RunOptions& options);

}  // namespace testsupport

#endif
