// The private X server and the X tools.
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace window_test {

ToolResult run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    std::chrono::milliseconds timeout) {
    testing_support::Command command;
    command.argv = argv;
    command.env = env;
    command.timeout = timeout;
    return testing_support::run(command);
}

XServer::XServer(int width, int height, const std::vector<std::string>& extra) {
    if (!in_path("Xvfb")) {
        why_ = "Xvfb is not installed (Debian package xvfb)";
        return;
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        why_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    auto log = log_dir_.path() / "xvfb.log";
    Process::Options options;
    options.argv = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"};
    options.argv.insert(options.argv.end(), extra.begin(), extra.end());
    options.err = log;
    options.keep_fd = ready[1];
    server_ = Process(options);
    close(ready[1]);
    // The server writes its display number once it accepts clients, and nothing if it fails.
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(15);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd fd{ready[0], POLLIN, 0};
        int r = poll(&fd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char c;
        ssize_t n = read(ready[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (!number.empty()) {
        display_ = ":" + number;
        return;
    }
    auto status = server_.wait_for(std::chrono::milliseconds(100));
    server_.kill_now();
    why_ = "Xvfb did not start (" + (status ? describe_status(*status) : std::string("no display after 15 s")) +
           "): " + read_text(log);
}

XServer::~XServer() { stop(); }

void XServer::stop() {
    if (server_.started() && server_.running()) {
        ::kill(server_.pid(), SIGTERM);
        if (!server_.wait_for(std::chrono::seconds(3))) server_.kill_now();
    }
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace window_test
