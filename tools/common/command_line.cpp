// One rule for every tool's command line and exit statuses.
#include "tools/common/command_line.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/common/tool_main.h"

namespace tools {
namespace {

// The name messages start with: the tool being run.
const char* g_tool = "tool";

// Standard output is flushed first because it may be buffered while standard error is not, which
// could put the message ahead of earlier output. Handing status back lets a caller report and
// return in one statement.
int message(const std::string& text, int status) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", g_tool, text.c_str());
    return status;
}

bool is_help(const char* word) { return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0; }

int dispatch(const Tool& tool, int argc, char** argv) {
    if (argc < 2) {
        std::fputs(tool.usage, stderr);
        return kWrongUsage;
    }
    const std::string_view command = argv[1];
    if (is_help(argv[1]) || command == "help") return std::fputs(tool.usage, stdout), kSuccess;
    for (const Subcommand& sub : tool.commands) {
        if (command != sub.name) continue;
        // The scan covers all words before run is called, so a help word keeps the command from
        // starting, even where it was meant as another option's value.
        for (int i = 2; i < argc; ++i)
            if (is_help(argv[i])) return std::fputs(sub.help, stdout), kSuccess;
        return sub.run(argc, argv);
    }
    return wrong_usage("unknown command '" + std::string(command) + "' (see '" + tool.name + " --help')");
}

}  // namespace

int fail(const std::string& text) { return message(text, kFailure); }

int wrong_usage(const std::string& text) { return message(text, kWrongUsage); }

int run_tool(const Tool& tool, int argc, char** argv) {
    // Set before run_command so that messages from here on carry the tool's name. Only the pointer
    // is kept, so the string must outlive the run.
    g_tool = tool.name;
    return run_command(tool.name, [&tool](int count, char** words) { return dispatch(tool, count, words); },
                       argc, argv);
}

}  // namespace tools
