// The frame around every tool's command: a command whose standard output did not all
// arrive (a full disk, a closed stream) ends with a message and status 1, never with
// success.
#pragma once

#include <functional>

namespace tools {

using Command = std::function<int(int argc, char** argv)>;

// Runs `command` and returns its status. When what it wrote to standard output cannot
// be delivered, prints "NAME: cannot write standard output: REASON" on standard error
// and returns 1 instead.
int run_command(const char* name, const Command& command, int argc, char** argv);

}  // namespace tools
