/*
 * Builds the answer to the first help or version word as one string, prints it and returns the
 * exit status, or -1 to let the program carry on.
 */
#include "platform/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace pc98 {

int answer_help_or_version(int argc, const char* const* argv, const char* name, const char* usage) {
    std::string answer;
    for (int i = 1; i < argc && answer.empty(); ++i) {
        if (std::strcmp(argv[i], "--help") == 0) answer = usage;
        else if (std::strcmp(argv[i], "--version") == 0) answer = std::string(name) + " (lamp-panels) " LAMPPANEL_VERSION "\n";
    }
    if (answer.empty()) return -1;
    errno = 0;
    // Buffered output may fail only at the flush, so both calls must succeed.
    if (std::fputs(answer.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", name, std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

}  // namespace pc98
