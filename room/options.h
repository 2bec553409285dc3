// The room server's command line, as the launcher writes it.
#pragma once

#include <optional>
#include <string>

namespace room {

struct Options {
    int link_fd = -1;          // the server's end of the socket pair to the panel
    int ready_fd = -1;         // closed once the server listens, after one byte when it does
    std::string program;       // zeltavin or morvisk: which keys the remote may press
    bool local = false;        // listen on 127.0.0.1 only
    int port = 8642;           // HTTP (TCP) and OSC (UDP); 0 = any free port
    std::string web_folder;    // the page's files; empty = share/lamp-panels/web beside the server
};

inline constexpr int default_port = 8642;

// The options, or nothing with `error` saying why.
std::optional<Options> parse_options(int argc, char** argv, std::string& error);

// "0" to "65535" as a port number.
std::optional<int> parse_port(const std::string& text);

}  // namespace room
