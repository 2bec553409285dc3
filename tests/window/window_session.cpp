// Driving a program's window through xdotool and xwd, and the headless reference frames.
#include "window_session.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "png_read.h"

namespace window_test {

// The pixels were read at some moment between `taken` and `done`, so the midpoint is off by at
// most half the gap: asked for at 1.00 s and arrived at 1.04 s gives 1.02. The result is negative
// for a screenshot from before `since`.
double Shot::at_seconds(Clock::time_point since) const {
    return std::chrono::duration<double>((taken - since) + (done - taken) / 2).count();
}

// Nothing is started here: the assets are copied once, and start() launches the program among
// them. The server is held by reference, so it must outlive the session. The expected window size
// follows from the scale, 1280x800 at scale 2, unless expect_size() changes it before start().
WindowSession::WindowSession(const XServer& server, std::filesystem::path program, std::string title,
                             const std::filesystem::path& assets, int scale)
    : server_(server), program_(std::move(program)), title_(std::move(title)), scale_(scale), width_(640 * scale),
      height_(400 * scale) {
    testing_support::copy_files(assets, dir_.path());
}

// Launches the program, then looks about every 20 ms for a window with the right title and size.
// Only success sets `window_`, which focus(), shot() and the closing methods pass to their tools,
// so they need a start() that returned true.
bool WindowSession::start(std::string& error, std::chrono::milliseconds timeout) {
    Process::Options options;
    options.argv = {program_.string()};
    options.argv.insert(options.argv.end(), arguments_.begin(), arguments_.end());
    options.env = {server_.display_env(), "PC98_DISPLAY=window", "PC98_POWEROFF=log", "PC98_POWER=ac",
                   "PC98_CLOCK=real", "PC98_SCALE=" + std::to_string(scale_)};
    for (const auto& setting : settings_) {
        // The name keeps its '=', so a setting for PC98_SCALE cannot remove a variable whose name
        // is merely longer. The session's own entry goes before the new one is added, which leaves
        // one value per name.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(options.env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        options.env.push_back(setting);
    }
    // These could be inherited from the session the tests are run in. SDL, for one, would follow
    // SDL_VIDEODRIVER or WAYLAND_DISPLAY away from the private X server, and no window would be
    // found there.
    options.unset = {"PC98_INPUT", "PC98_FULLSCREEN", "PC98_MONITOR", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY",
                     "XAUTHORITY"};
    options.cwd = dir_.path();
    options.keep_fd = kept_fd_;
    // Output goes to files rather than pipes, so output() can read it while the program still
    // runs, and no full pipe can block the program.
    options.out = dir_.path() / "stdout.txt";
    options.err = dir_.path() / "stderr.txt";
    process_ = Process(options);
    if (!process_.started()) {
        error = "cannot start " + program_.string();
        return false;
    }
    // The window appears once graphics are open; it must have the size the scale asks for.
    auto deadline = Clock::now() + timeout;
    // The latest reason a look at the windows failed, kept for the timeout message only.
    std::string last;
    while (Clock::now() < deadline) {
        // A wait of zero only asks whether the program has ended. One that dies while starting is
        // reported at once with its status and output, not after the whole timeout.
        if (auto status = process_.wait_for(std::chrono::milliseconds(0))) {
            error = title_ + " ended before its window showed (" + describe_status(*status) + "): " + output();
            return false;
        }
        for (const auto& id : windows(last)) {
            auto dump = run_tool({"xwd", "-id", id, "-silent"}, {server_.display_env()});
            RgbImage image;
            // A window can vanish between the search and the dump, so a failure here passes on to
            // the next window or the next look. The status is tested first so that the output of a
            // failed xwd is not decoded.
            if (dump.status != 0 || !decode_xwd({reinterpret_cast<const std::uint8_t*>(dump.out.data()), dump.out.size()}, image, last))
                continue;
            // The title alone is not enough, as a window may show before it has its final size.
            // One of another size is noted in `last` and looked at again in the next round.
            if (image.width == width_ && image.height == height_) {
                window_ = id;
                return true;
            }
            last = "window " + id + " is " + std::to_string(image.width) + "x" + std::to_string(image.height);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What the program waits in and the windows the server has, for a start that hangs.
    const std::string pid = std::to_string(process_.pid());
    // The program must still be running for gdb to attach and for /proc to have its entry, so this
    // is gathered before returning. The time these tools take comes on top of `timeout`.
    const auto stack = run_tool({"gdb", "-p", pid, "-batch", "-ex", "thread apply all bt"}, {});
    const auto tree = run_tool({"xwininfo", "-root", "-tree"}, {server_.display_env()});
    error = "no " + std::to_string(width_) + "x" + std::to_string(height_) + " window titled " + title_ +
            " within " + std::to_string(timeout.count()) + " ms (" + last + "); " + output() + "\nwaiting in: " +
            read_text("/proc/" + pid + "/wchan") + "\n" + stack.out + "\nwindows:\n" + tree.out;
    return false;
}

// xdotool reads the name as a regular expression. The anchors keep out windows whose titles only
// contain this one, and a title with pattern characters would not be matched literally. An empty
// list means either no match or a failed search; `error` holds what xdotool said.
std::vector<std::string> WindowSession::windows(std::string& error) {
    auto found = run_tool({"xdotool", "search", "--name", "^" + title_ + "$"}, {server_.display_env()});
    std::vector<std::string> ids;
    if (found.status != 0) {  // xdotool says 1 when nothing matches
        error = "xdotool search: " + found.err;
        return ids;
    }
    std::istringstream lines(found.out);
    for (std::string id; lines >> id;) ids.push_back(id);
    return ids;
}

// With --sync xdotool returns once the focus has changed, so a key sent next reaches this window.
// The methods that press and type name no window and depend on this having been called.
bool WindowSession::focus(std::string& error) {
    auto r = run_tool({"xdotool", "windowfocus", "--sync", window_}, {server_.display_env()});
    if (r.status != 0) error = "xdotool windowfocus: " + r.err;
    return r.status == 0;
}

// Success means that xdotool sent the key, not that the program has acted on it; the effect has to
// be awaited, for instance with poll_until().
bool WindowSession::press(const std::string& key, std::string& error) {
    auto r = run_tool({"xdotool", "key", key}, {server_.display_env()});
    if (r.status != 0) error = "xdotool key " + key + ": " + r.err;
    return r.status == 0;
}

// One xdotool run sends all the keys, so the time a process takes to start does not come between
// them: {"e", "i"} with 5 ms becomes `xdotool key --delay 5 e i`.
bool WindowSession::press_each(const std::vector<std::string>& keys, std::string& error,
                               std::chrono::milliseconds between) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", std::to_string(between.count())};
    argv.insert(argv.end(), keys.begin(), keys.end());
    auto r = run_tool(argv, {server_.display_env()});
    if (r.status != 0) error = "xdotool key: " + r.err;
    return r.status == 0;
}

bool WindowSession::type(const std::string& text, std::string& error) {
    auto r = run_tool({"xdotool", "type", "--delay", "50", text}, {server_.display_env()});
    if (r.status != 0) error = "xdotool type: " + r.err;
    return r.status == 0;
}

// The tool gets the window's id as its only argument. Success means the request went out; whether
// the program obeys shows in process().
bool WindowSession::close_window(const std::filesystem::path& tool, std::string& error) {
    auto r = run_tool({tool.string(), window_}, {server_.display_env()});
    if (r.status != 0) error = tool.filename().string() + ": " + r.err;
    return r.status == 0;
}

// `window_` keeps the old id afterwards, so a later shot() fails instead of finding another
// window.
bool WindowSession::destroy_window(std::string& error) {
    auto r = run_tool({"xdotool", "windowclose", window_}, {server_.display_env()});
    if (r.status != 0) error = "xdotool windowclose: " + r.err;
    return r.status == 0;
}

std::optional<Shot> WindowSession::shot(std::string& error) { return take_shot({"-id", window_}, error); }

// The image has the size of the screen, not of the window, so a check on it must work in screen
// coordinates.
std::optional<Shot> WindowSession::screen_shot(std::string& error) { return take_shot({"-root"}, error); }

std::optional<Shot> WindowSession::take_shot(const std::vector<std::string>& what, std::string& error) {
    Shot s;
    // The clock is read just before and just after xwd runs, and before decoding, so that `taken`
    // and `done` enclose the moment the pixels were read as closely as possible.
    s.taken = Clock::now();
    std::vector<std::string> argv = {"xwd", "-silent"};
    argv.insert(argv.end(), what.begin(), what.end());
    auto dump = run_tool(argv, {server_.display_env()});
    s.done = Clock::now();
    if (dump.status != 0) {
        error = "xwd: " + dump.err;
        return std::nullopt;
    }
    if (!decode_xwd({reinterpret_cast<const std::uint8_t*>(dump.out.data()), dump.out.size()}, s.image, error))
        return std::nullopt;
    return s;
}

std::optional<Shot> WindowSession::poll_until(const ShotCheck& check, std::chrono::milliseconds timeout,
                                              std::string& error) {
    return poll_shots_until([this](std::string& why) { return shot(why); }, check, timeout, error);
}

std::optional<Shot> WindowSession::poll_screen_until(const ShotCheck& check, std::chrono::milliseconds timeout,
                                                     std::string& error) {
    return poll_shots_until([this](std::string& why) { return screen_shot(why); }, check, timeout, error);
}

// The deadline is tested after each round, so even a timeout of zero takes one screenshot, and a
// slow one can overrun the limit. The end of the program is tested before each screenshot, since a
// window that has gone would yield nothing but xwd errors until the timeout.
std::optional<Shot> WindowSession::poll_shots_until(const std::function<std::optional<Shot>(std::string&)>& take,
                                                    const ShotCheck& check, std::chrono::milliseconds timeout,
                                                    std::string& error) {
    auto deadline = Clock::now() + timeout;
    std::string last = "no screenshot";
    std::optional<Shot> latest;
    do {
        if (auto status = process_.wait_for(std::chrono::milliseconds(0))) {
            error = title_ + " ended (" + describe_status(*status) + ") while waiting; last: " + last + "; " + output();
            return std::nullopt;
        }
        std::string why;
        auto s = take(why);
        if (!s) {
            last = why;
            // In a do-while loop this jumps to the deadline test, so repeated failures still end
            // in time; it skips the 5 ms pause.
            continue;
        }
        std::string mismatch = check(s->image);
        // Returning straight after the check means that anything the check stored through its
        // captures, such as a count of text pixels, belongs to the screenshot returned.
        if (mismatch.empty()) return s;
        last = mismatch;
        // Kept apart from `s` so that a later failed screenshot does not lose the last picture
        // there was to show.
        latest = std::move(s);
        // A breath between screenshots leaves the program under test its share of the machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < deadline);
    error = "not within " + std::to_string(timeout.count()) + " ms: " + last;
    if (latest) error += " (last screenshot: " + keep(latest->image, "last") + ")";
    return std::nullopt;
}

// Reads the files as they stand, so text a running program still holds in its own buffers is not
// in it yet.
std::string WindowSession::output() const {
    return "stdout: \"" + read_text(dir_.path() / "stdout.txt") + "\" stderr: \"" +
           read_text(dir_.path() / "stderr.txt") + "\"";
}

std::string WindowSession::standard_output() const { return read_text(dir_.path() / "stdout.txt"); }
std::string WindowSession::standard_error() const { return read_text(dir_.path() / "stderr.txt"); }

std::string WindowSession::keep(const RgbImage& image, const std::string& name) const {
    // "Lamp Sequence Panel" at scale 2 with the name "last" gives "Lamp Sequence
    // Panel-x2-last.ppm". The same title, scale and name overwrite the earlier picture. The folder
    // must exist, as opening the stream creates none.
    auto path = std::filesystem::path(LAMPPANEL_BINARY_DIR) / "tests" / "window" /
                (title_ + "-x" + std::to_string(scale_) + "-" + name + ".ppm");
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (std::uint32_t p : image.pixels) {
        // Each cast keeps the low eight bits: 0xFF8040 is written as the bytes FF, 80, 40, the
        // order PPM wants.
        char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
    return path.string();
}

std::map<std::string, RgbImage> headless_snapshots(const std::filesystem::path& program,
                                                   const std::filesystem::path& assets, const std::string& script,
                                                   const std::vector<std::string>& names, std::string& error) {
    TempDir dir("lamppanel-window-reference");
    testing_support::copy_files(assets, dir.path());
    Process::Options options;
    options.argv = {program.string()};
    options.env = {"PC98_DISPLAY=headless", "PC98_CLOCK=virtual", "PC98_POWEROFF=log", "PC98_POWER=ac",
                   "PC98_INPUT=" + script};
    options.unset = {"DISPLAY", "PC98_SCALE", "PC98_FULLSCREEN"};
    options.cwd = dir.path();
    options.out = dir.path() / "stdout.txt";
    options.err = dir.path() / "stderr.txt";
    Process run(options);
    // This limit is real time, although the script's waits run on the virtual clock.
    auto status = run.wait_for(std::chrono::seconds(60));
    std::map<std::string, RgbImage> out;
    if (!status || *status != 0) {
        error = program.filename().string() + " headless: " + (status ? describe_status(*status) : "still running") +
                ", stderr: " + read_text(dir.path() / "stderr.txt");
        return out;
    }
    for (const auto& name : names) {
        auto png = testing_support::read_indexed_png((dir.path() / name).string());
        if (!png || png->width != 640 || png->height != 400) {
            error = "headless snapshot " + name + " missing or not 640x400";
            // All or nothing: snapshots already read are dropped, so a caller need only test for
            // an empty map.
            out.clear();
            return out;
        }
        RgbImage image{640, 400, std::vector<std::uint32_t>(640 * 400)};
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const auto& c = png->palette.at(png->indices[i]);
            image.pixels[i] = std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
        }
        out[name] = std::move(image);
    }
    return out;
}

std::string frame_differences(const RgbImage& shot, const RgbImage& reference, int scale, int text_rows,
                              int* text_pixels) {
    // Equal sizes keep x / scale and y / scale inside the reference below. A mismatch returns
    // before `text_pixels` is written, leaving the caller's value as it was.
    if (shot.width != reference.width * scale || shot.height != reference.height * scale)
        return "window " + std::to_string(shot.width) + "x" + std::to_string(shot.height) + " for a " +
               std::to_string(reference.width) + "x" + std::to_string(reference.height) + " screen at scale " +
               std::to_string(scale);
    constexpr std::uint32_t kTextColour = 0xFFFFFF;
    int differences = 0, text = 0;
    std::string first;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // Each reference pixel stands for a scale x scale block: at scale 3, window columns 0
            // to 2 read column 0 and column 1919 reads column 639.
            std::uint32_t want = reference.at(x / scale, y / scale), got = shot.at(x, y);
            if (got == want) continue;
            // With one text row at scale 2 this takes in window rows 0 to 31. White over a
            // reference pixel that is white already was passed as equal above, so it is not
            // counted. The count is in window pixels, four for each screen pixel at scale 2.
            if (y / scale < text_rows * 16 && got == kTextColour) {
                ++text;
                continue;
            }
            if (differences++ == 0)
                first = "window pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " + hex(got) +
                        ", screen pixel (" + std::to_string(x / scale) + "," + std::to_string(y / scale) + ") " + hex(want);
        }
    }
    // Written even when other pixels differ, so the count alone does not mean a match.
    if (text_pixels != nullptr) *text_pixels = text;
    if (differences == 0) return "";
    return first + "; " + std::to_string(differences) + " pixels differ";
}

}  // namespace window_test
