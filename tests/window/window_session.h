// One program of the build running in a window of a private X server, driven as a person
// would: find its window, focus it, press keys with xdotool, look at it with xwd.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "x_session.h"
#include "xwd_image.h"

namespace window_test {

struct Shot {
    RgbImage image;
    Clock::time_point taken;  // when the screenshot was asked for
    Clock::time_point done;   // when it had arrived
    double at_seconds(Clock::time_point since) const;  // midpoint, seconds after `since`
};

// Returns an empty string when the screenshot shows what is wanted, else what it shows.
using ShotCheck = std::function<std::string(const RgbImage&)>;

class WindowSession {
public:
    // `program` runs in a fresh copy of `assets` at PC98_SCALE=`scale`, with
    // PC98_POWEROFF=log so that no test can ever switch the machine off.
    WindowSession(const XServer& server, std::filesystem::path program, std::string title,
                  const std::filesystem::path& assets, int scale);

    // Settings (NAME=VALUE) over the session's own, for the next start.
    void set_environment(std::vector<std::string> settings) { settings_ = std::move(settings); }
    // Command-line arguments after the program's name, for the next start.
    void set_arguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    // A descriptor the program is given as it is (a room link's end), for the next start.
    void keep_fd(int fd) { kept_fd_ = fd; }
    // The size the window must have once it shows; by default the scale's.
    void expect_size(int width, int height) {
        width_ = width;
        height_ = height;
    }

    // Starts the program and waits for its window; false, with the reason, on failure.
    bool start(std::string& error, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Gives the window the keyboard focus (there is no window manager to do it).
    bool focus(std::string& error);
    // Presses and releases `key` (an xdotool key name) on the focused window.
    bool press(const std::string& key, std::string& error);
    // Presses and releases each of `keys` in turn, `between` apart (by default as fast as
    // xdotool can).
    bool press_each(const std::vector<std::string>& keys, std::string& error,
                    std::chrono::milliseconds between = std::chrono::milliseconds(0));
    // Types `text` (UTF-8) on the focused window, as xdotool types it: a character the
    // keyboard map lacks is put on a spare key for the moment.
    bool type(const std::string& text, std::string& error);
    // Sends the window manager's close request.
    bool close_window(const std::filesystem::path& tool, std::string& error);
    // Destroys the window from outside, as `xdotool windowclose` does (no close request).
    bool destroy_window(std::string& error);

    std::optional<Shot> shot(std::string& error);
    // The whole screen (the root window), as a person sees it.
    std::optional<Shot> screen_shot(std::string& error);
    // Screenshots as fast as they come until `check` passes; nullopt on timeout or when
    // the program has ended, with the last mismatch (or the reason) in `error`.
    std::optional<Shot> poll_until(const ShotCheck& check, std::chrono::milliseconds timeout, std::string& error);
    // The same with screenshots of the whole screen.
    std::optional<Shot> poll_screen_until(const ShotCheck& check, std::chrono::milliseconds timeout,
                                          std::string& error);

    // The windows titled like the program; empty once it has gone.
    std::vector<std::string> windows(std::string& error);

    Process& process() { return process_; }
    int scale() const { return scale_; }
    const std::string& window_id() const { return window_; }
    // The folder the program runs in.
    const std::filesystem::path& folder() const { return dir_.path(); }
    // What the program printed, for failure messages.
    std::string output() const;
    // Its standard output and standard error, byte for byte.
    std::string standard_output() const;
    std::string standard_error() const;
    // Writes a screenshot as a PPM into the build tree and returns its path.
    std::string keep(const RgbImage& image, const std::string& name) const;

private:
    std::optional<Shot> take_shot(const std::vector<std::string>& what, std::string& error);
    std::optional<Shot> poll_shots_until(const std::function<std::optional<Shot>(std::string&)>& take,
                                         const ShotCheck& check, std::chrono::milliseconds timeout,
                                         std::string& error);

    const XServer& server_;
    std::filesystem::path program_;
    std::string title_;
    int scale_;
    int width_, height_;
    std::vector<std::string> settings_;
    std::vector<std::string> arguments_;
    int kept_fd_ = -1;
    TempDir dir_{"lamppanel-window-run"};
    Process process_;
    std::string window_;
};

// Runs `program` headless on the virtual clock in a fresh copy of `assets` with
// PC98_INPUT=`script`, and returns the snapshots it wrote, named as in the script
// (snap:NAME), as RGB at 640x400. Empty, with the reason, when the run or a snapshot fails.
std::map<std::string, RgbImage> headless_snapshots(const std::filesystem::path& program,
                                                   const std::filesystem::path& assets, const std::string& script,
                                                   const std::vector<std::string>& names, std::string& error);

// Compares a window screenshot at `scale` with a 640x400 reference. Rows above
// `text_rows` * 16 may differ only where the window shows white text-screen pixels,
// which are counted into `text_pixels`. Empty when they match, else the first
// difference and the count.
std::string frame_differences(const RgbImage& shot, const RgbImage& reference, int scale, int text_rows = 0,
                              int* text_pixels = nullptr);

}  // namespace window_test
