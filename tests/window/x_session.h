// Child processes for the window tests: a private X server, the programs under test, and
// the X tools (xdotool, xwd) that press keys and take screenshots as a person would.
// Every child dies with the test process, so a failed or timed-out test leaves none behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

using Clock = std::chrono::steady_clock;

// A started child process; killed and reaped by the destructor if it still runs.
class Process {
public:
    struct Options {
        std::vector<std::string> argv;               // argv[0] is looked up in PATH
        std::vector<std::string> env;                // NAME=VALUE, over the inherited set
        std::vector<std::string> unset;              // inherited names to drop
        std::filesystem::path cwd;                   // empty: the test's own
        std::filesystem::path out, err;              // empty: /dev/null
        int keep_fd = -1;                            // passed on to the child as it is
    };

    Process() = default;
    explicit Process(const Options& options);
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The wait status once the child has ended within `timeout`; nullopt while it runs.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    bool running();
    void kill_now();
    // CPU time (user + system) the child has used so far, from /proc; -1 when unknown.
    double cpu_seconds() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// "exit status 0", "killed by signal 9", ... for messages.
std::string describe_status(int wait_status);

struct ToolResult {
    int status = -1;  // exit status; -1 when the tool could not run or was killed
    std::string out, err;
};

// Runs a short-lived tool to the end (at most `timeout`), collecting its output.
ToolResult run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True when `name` is an executable file in PATH.
bool in_path(const std::string& name);

// A fresh folder under the temporary folder, removed by the destructor.
class TempDir {
public:
    explicit TempDir(const std::string& stem = "lamppanel-window");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A private Xvfb server on a display number the server picks itself (-displayfd), so
// tests that run side by side never compete for one.
class XServer {
public:
    // Starts the server; on failure started() is false and why() says why.
    explicit XServer(int width = 1280, int height = 1024);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool started() const { return !display_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& display() const { return display_; }  // ":N"
    std::string display_env() const { return "DISPLAY=" + display_; }
    double cpu_seconds() const { return server_.cpu_seconds(); }

private:
    TempDir log_dir_{"lamppanel-xvfb"};
    Process server_;
    std::string display_;
    std::string why_;
};

std::string read_text(const std::filesystem::path& file);

double seconds_since(Clock::time_point start);

}  // namespace window_test
