// The frame around every tool's command: a command whose standard output did not all
// arrive (a full disk, a closed stream) ends with a message and the tool's failure
// status, never with success.
#pragma once

namespace tools {

using Command = int (*)(int argc, char** argv);

// Runs `command` and returns its status. When what it wrote to standard output cannot
// be delivered, prints "NAME: cannot write standard output: REASON" on standard error
// and returns `failure_status` instead.
int run_command(const char* name, int failure_status, Command command, int argc, char** argv);

}  // namespace tools
