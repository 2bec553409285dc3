// The window tests' private X server, and the X tools (xdotool, xwd) that press keys and
// take screenshots as a person would, on the shared child processes of the test support.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"
#include "temp_dir.h"

namespace window_test {

using testing_support::Clock;
using testing_support::describe_status;
using testing_support::in_path;
using testing_support::Process;
using testing_support::read_text;
using testing_support::TempDir;

using ToolResult = testing_support::Finished;

// Runs a short-lived tool to the end (at most `timeout`), collecting its output; `env`
// holds NAME=VALUE over the inherited environment.
ToolResult run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A private X server (Xvfb, or Xorg for two monitors) on a display number the server
// picks itself (-displayfd), so tests that run side by side never compete for one.
class XServer {
public:
    // Starts the server; on failure started() is false and why() says why. `options` are
    // added to Xvfb's command line (say, "-extension", "MIT-SHM" to take one away).
    explicit XServer(int width = 1280, int height = 1024, const std::vector<std::string>& options = {});
    // Xorg on its dummy video driver with two monitors side by side, which Xvfb cannot
    // show SDL: the first 1920x1080 at +0+0, the second 1368x768 at +1920+0. Started with
    // a configuration of its own that takes no input devices of the machine.
    static std::unique_ptr<XServer> two_monitors();
    ~XServer();
    // Ends the server, as a logout or a crash of the display server would, and waits for it.
    void stop();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool started() const { return !display_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& display() const { return display_; }  // ":N"
    std::string display_env() const { return "DISPLAY=" + display_; }
    double cpu_seconds() const { return server_.cpu_seconds(); }

private:
    struct NotStarted {};
    explicit XServer(NotStarted) {}
    // Runs `argv` with "-displayfd N" added and waits for the display number it writes.
    bool launch(std::vector<std::string> argv, const std::string& name);
    bool run_xrandr(const std::vector<std::string>& arguments);

    TempDir log_dir_{"lamppanel-xvfb"};
    Process server_;
    std::string display_;
    std::string why_;
};

double seconds_since(Clock::time_point start);

// For a test's SetUp: skips the test (with a line on stderr, so a run without window
// tests is seen) when `server` did not start, and fails it when a tool the window tests
// drive it with is missing. The caller returns when the test was skipped or failed.
void require_usable_server(const XServer& server);

}  // namespace window_test
