// A plain durable copy, to measure --to-d88 and --put against: the file is
// read 64 KiB at a time and written beside the new name, flushed, closed
// and renamed over it; then the folder is flushed. It checks nothing, so
// it is for the benchmark alone.
//
//   durable_copy FROM TO
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kBuffer = 65536;
unsigned char buffer[kBuffer];

bool writeAll(int file, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(file, bytes, length);
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        (void)std::fputs("usage: durable_copy FROM TO\n", stderr);
        return 2;
    }
    const std::string to = argv[2];
    const std::string temporary = to + ".copy-tmp";
    const int from = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (from < 0 || out < 0) return 1;
    for (;;) {
        const ssize_t got = ::read(from, buffer, kBuffer);
        if (got < 0) return 1;
        if (got == 0) break;
        if (!writeAll(out, buffer, static_cast<std::size_t>(got))) return 1;
    }
    if (::fdatasync(out) != 0 || ::close(out) != 0 || ::close(from) != 0) return 1;
    if (std::rename(temporary.c_str(), to.c_str()) != 0) return 1;
    const int folder = ::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0) return 1;
    return ::close(folder) == 0 ? 0 : 1;
}
