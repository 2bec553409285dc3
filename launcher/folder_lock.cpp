// Taking the lock file with flock, and naming its holder from /proc/locks.
#include "launcher/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "launcher/file_system.h"

namespace launcher {
namespace {

// "process 1234 (lamp-panel)" for the holder of a flock on the file `info` describes,
// from the kernel's list of locks; "another process" when it is not found.
std::string holder_of(const struct stat& info) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, where;
        if (!(fields >> number >> kind) || kind != "FLOCK" || !(fields >> advisory >> mode >> pid >> where)) continue;
        unsigned major_number = 0, minor_number = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3) continue;
        if (major_number != major(info.st_dev) || minor_number != minor(info.st_dev) || inode != info.st_ino) continue;
        std::string command;
        std::getline(std::ifstream("/proc/" + pid + "/comm"), command);
        return "process " + pid + (command.empty() ? "" : " (" + command + ")");
    }
    return "another process";
}

}  // namespace

FolderLock::FolderLock(const fs::path& folder, std::chrono::seconds patience) {
    const fs::path file = folder / ".lock";
    fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat info {};
    if (fd_ < 0 || fstat(fd_, &info) != 0) {
        // A folder the user may not write is what the user must hear of, not its lock file.
        error_ = reason(errno == EACCES || errno == EROFS ? folder : file, errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        error_ = reason(file, std::string("not a regular file"));
        return;
    }
    if ((info.st_mode & 077) != 0) fchmod(fd_, 0600);  // as an older launcher may have left it
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error_ = reason(file, errno);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_.assign(1, '\'');
    error_ += file.string();
    error_ += "' is held by ";
    error_ += holder_of(info);
    error_ += " for more than ";
    error_ += std::to_string(patience.count());
    error_ += " seconds";
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace launcher
