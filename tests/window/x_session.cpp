// The private X server and the X tools.
#include "x_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace window_test {

// Runs the X tools as child processes and manages the life of a private X server. Either way of
// making a server goes through launch, which starts the program and learns its display number over
// a pipe. display_ is filled only when that number arrives, and started() reads nothing else.
// Failures to start are not thrown here but kept as text in why_, which require_usable_server
// turns into a skipped test. The two-monitor server also needs xrandr calls, which can run only
// after launch has set display_.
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
    // With the default size the screen argument is "1280x1024x24", the last part being the colour
    // depth. The caller's extra arguments follow these.
    std::vector<std::string> argv = {"Xvfb", "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                                     "-noreset"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    launch(argv, "Xvfb");
}

namespace {

// Both monitors' modes are in the dummy driver's list; the screen is as wide as both.
constexpr const char* kTwoMonitorConfig = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
    Virtual 3288 1080
  EndSubSection
EndSection
)";

}  // namespace

// Does not return null: on failure the object comes back with started() false and why() filled.
// The NotStarted tag selects the constructor that launches nothing, so no Xvfb is started on the
// way.
std::unique_ptr<XServer> XServer::two_monitors() {
    std::unique_ptr<XServer> server(new XServer(NotStarted{}));
    if (!in_path("Xorg") || !std::filesystem::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so")) {
        server->why_ = "Xorg or its dummy video driver is not installed (Debian packages xserver-xorg-core, "
                       "xserver-xorg-video-dummy)";
        return server;
    }
    if (!in_path("xrandr")) {
        server->why_ = "xrandr is not installed (Debian package x11-xserver-utils)";
        return server;
    }
    const auto config = server->log_dir_.path() / "xorg.conf";
    testing_support::write_text(config, kTwoMonitorConfig);
    const auto log = server->log_dir_.path() / "xorg.log";
    // No virtual terminal of the machine is switched to or taken over.
    if (!server->launch({"Xorg", "-config", config.string(), "-logfile", log.string(), "-sharevts", "-novtswitch",
                         "-nolisten", "tcp", "-noreset"},
                        "Xorg"))
        return server;
    // The order matters, and || stops at the first failure: a mode must be added to the output
    // before it can be chosen. Placing the 1368 wide output at x = 1920 ends it at 3288, the
    // Virtual width in the configuration.
    if (!server->run_xrandr({"--addmode", "DUMMY1", "1368x768"}) ||
        !server->run_xrandr({"--output", "DUMMY1", "--mode", "1368x768", "--pos", "1920x0"}) ||
        // The driver marks the second output connected only when the outputs are probed
        // again (a query of xrandr does that); until then SDL, which reads the state
        // without a probe, counts one display.
        !server->run_xrandr({"--query"})) {
        server->stop();
        // launch has already filled display_, so it must be emptied for started() to report the
        // failure. why_ keeps the message of the xrandr call that failed.
        server->display_.clear();
    }
    return server;
}

// `arguments` must not be empty, because its first word names the failed step in why_.
bool XServer::run_xrandr(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"xrandr"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto r = run_tool(argv, {display_env()});
    if (r.status != 0) why_ = "xrandr " + arguments[0] + " failed: " + r.err;
    return r.status == 0;
}

bool XServer::launch(std::vector<std::string> argv, const std::string& name) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        why_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    auto log = log_dir_.path() / "server.log";
    Process::Options options;
    // The option goes right after the program name, so `argv` must hold at least that.
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(ready[1])});
    options.argv = argv;
    options.err = log;
    options.keep_fd = ready[1];
    server_ = Process(options);
    // The parent's copy of the write end must be closed, or a server that dies early would never
    // produce end of file on the pipe and the loop would wait out the full 15 s.
    close(ready[1]);
    // The server writes its display number once it accepts clients, and nothing if it fails.
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(15);
    for (;;) {
        // Computed afresh on each pass, so interrupted polls and single bytes share one deadline
        // instead of restarting it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd fd{ready[0], POLLIN, 0};
        int r = poll(&fd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char c;
        // Read byte by byte up to the newline: "12\n" gives number "12" and display ":12". End of
        // file leaves the loop too, with whatever was read so far.
        ssize_t n = read(ready[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (!number.empty()) {
        display_ = ":" + number;
        return true;
    }
    // A server that has already exited gives its status for the message; one still running after
    // this short wait gives none, and the message speaks of the missing display instead.
    auto status = server_.wait_for(std::chrono::milliseconds(100));
    server_.kill_now();
    why_ = name + " did not start (" + (status ? describe_status(*status) : std::string("no display after 15 s")) +
           "): " + read_text(log);
    return false;
}

XServer::~XServer() { stop(); }

// Asks with SIGTERM first and kills only after 3 s. display_ is left as it is, so started() tells
// that the server came up, not that it still runs.
void XServer::stop() {
    if (server_.started() && server_.running()) {
        ::kill(server_.pid(), SIGTERM);
        if (!server_.wait_for(std::chrono::seconds(3))) server_.kill_now();
    }
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The skip and assertion macros return from this function only, so the calling SetUp has to check
// the outcome itself before it uses the server.
void require_usable_server(const XServer& server) {
    if (!server.started()) {
        std::fprintf(stderr, "SKIPPED: no X server can be started, window tests not run: %s\n", server.why().c_str());
        GTEST_SKIP() << "no X server can be started: " << server.why();
    }
    for (const char* tool : {"xdotool", "xwd"})
        ASSERT_TRUE(in_path(tool)) << tool << " is not installed (scripts/bootstrap installs it)";
}

}  // namespace window_test
