// The command line of every installed tool: one rule for exit statuses, messages that
// name the tool, and help for the tool and for each of its commands.
#pragma once

#include <span>
#include <string>

namespace tools {

// Exit statuses of every tool.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;     // a failure, or a command that found something to warn about
inline constexpr int kWrongUsage = 2;  // a command line the tool does not take

// Prints "TOOL: MESSAGE" on standard error, after what standard output already holds,
// and returns kFailure.
int fail(const std::string& message);

// The same for a command line the tool does not take; returns kWrongUsage.
int wrong_usage(const std::string& message);

struct Subcommand {
    const char* name;
    const char* help;                   // what `TOOL NAME --help` prints
    int (*run)(int argc, char** argv);  // the whole command line: argv[1] is `name`
};

struct Tool {
    const char* name;
    const char* usage;  // every command's synopsis, what `TOOL --help` prints
    std::span<const Subcommand> commands;
};

// Runs a tool's command line. No command: the usage on standard error, kWrongUsage.
// "--help", "-h" or "help" alone: the usage on standard output. "--help" or "-h"
// anywhere after a command: that command's help. An unknown command: kWrongUsage.
// Output that cannot be delivered turns any status into kFailure (see tool_main.h).
int run_tool(const Tool& tool, int argc, char** argv);

}  // namespace tools
