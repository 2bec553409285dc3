// Standard output checked once at the end of a tool's run.
#include "tools/common/tool_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {
namespace {

// A closed standard descriptor is opened on /dev/null for reading only: writes to it still
// fail as they would on the closed stream, and no file the command opens can take its
// number and receive what was meant for standard output.
void hold_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) ::close(held);
    }
}

}  // namespace

int run_command(const char* name, const Command& command, int argc, char** argv) {
    hold_closed_standard_descriptors();
    const int status = command(argc, argv);
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return status;
    // A failed flush tells why; an earlier failure whose data is already gone does not.
    if (!flushed && errno != 0)
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", name, std::strerror(errno));
    else
        std::fprintf(stderr, "%s: cannot write standard output\n", name);
    return 1;
}

}  // namespace tools
