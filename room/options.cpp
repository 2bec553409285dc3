/*
 * Reads the command line from left to right into an Options, checking numbers and the program name
 * as they come. Every option but --local takes the next argument as its value, and a repeated one
 * overwrites the earlier value. The first mistake ends the parse with a message in error, and the
 * two required options are checked at the end.
 */
#include "room/options.h"

#include <charconv>
#include <cstring>

#include "programs/program_list.h"

namespace room {

namespace {

std::optional<int> parse_number(const std::string& text, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit the number, so "80x" leaves ptr
    // short of end and is refused. "-1" parses but is below 0, and "70000" is over the 65535 that
    // parse_port passes.
    if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > max) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int> parse_port(const std::string& text) { return parse_number(text, 65535); }

std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--local") {
            options.local = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = option.rfind("--", 0) == 0 ? "option '" + option + "' needs a value" : "unknown option '" + option + "'";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (option == "--link-fd" || option == "--ready-fd") {
            const auto fd = parse_number(value, 1 << 20);
            if (!fd) {
                error = "bad descriptor '" + value + "' for " + option;
                return std::nullopt;
            }
            (option == "--link-fd" ? options.link_fd : options.ready_fd) = *fd;
        } else if (option == "--port") {
            const auto port = parse_port(value);
            if (!port) {
                error = "bad port '" + value + "' (0 to 65535)";
                return std::nullopt;
            }
            options.port = *port;
        } else if (option == "--program") {
            if (!programs::known(value)) {
                error = "unknown program '" + value + "' (" + std::string(programs::kNamesText) + ")";
                return std::nullopt;
            }
            options.program = value;
        } else if (option == "--web") {
            options.web_folder = value;
        } else {
            error = "unknown option '" + option + "'";
            return std::nullopt;
        }
    }
    // The defaults, -1 and an empty string, show that an option was not given; --ready-fd may stay
    // at -1, and main then skips the ready byte.
    if (options.link_fd < 0 || options.program.empty()) {
        error = "--link-fd and --program are needed";
        return std::nullopt;
    }
    return options;
}

}  // namespace room
