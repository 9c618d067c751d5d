// Reading the turn restrictions file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "roadmesh/errors.h"
#include "roadmesh/searches/hyperpath_td.h"
#include "roadmesh/searches/turn_restrictions_file.h"

namespace roadmesh {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw Error("Unable to open turn restrictions file '" + path + "': " + why);
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// Opened without blocking and checked on the descriptor itself: a FIFO at
// the path would otherwise wait for a writer for ever, and a check of the
// path before opening could see another file than the one opened.
TurnRestrictionsRead read_turn_restrictions_file(const std::string& path, const FileIdentity* known) {
    if (path.find('\0') != std::string::npos) refuse(path, "the path holds a NUL byte");
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) refuse(path, std::strerror(errno));
    struct stat info;
    if (::fstat(file.get(), &info) != 0) refuse(path, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) refuse(path, std::string(kind_of(info.st_mode)) + ", expected a regular file");

    TurnRestrictionsRead read;
    read.identity.device = static_cast<std::uint64_t>(info.st_dev);
    read.identity.inode = static_cast<std::uint64_t>(info.st_ino);
    read.identity.size = static_cast<std::uint64_t>(info.st_size);
    read.identity.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (known != nullptr && *known == read.identity) return read;

    std::string& text = read.text.emplace();
    text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // the end, or a read error: the lines so far stand
        }
    }
    return read;
}

TurnRestrictions turn_restriction_lines(std::string_view text) {
    TurnRestrictions lines;
    for_each_line(text, [&](std::string_view line) { lines.emplace(line); });
    return lines;
}

TurnRestrictions Hyperpath_TD::get_turn_restrictions(const std::string& path) {
    return turn_restriction_lines(*read_turn_restrictions_file(path).text);
}

}  // namespace roadmesh
