// The panel filling whatever it is shown on: full screen with and without a window
// manager, a window resized from outside, a chosen monitor, a screen that stays awake,
// and pixels that stay sharp at a factor that is not whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "fitted_view.h"
#include "lamp_view.h"
#include "window_session.h"
#include "x_session.h"

namespace window_test {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kAssets = std::filesystem::path(LAMPPANEL_SOURCE_DIR) / "assets";
constexpr const char* kTitle = "Countdown Timer Panel";
constexpr int kScreenWidth = 1366, kScreenHeight = 768;  // a projector's
constexpr auto kStartTimeout = 20s;
constexpr auto kChangeTimeout = 5s;

// The screen's pixels where the panel is sampled back; blends stay within a pixel of an
// edge, so every sample lies on a colour of its own.
std::string shows(const RgbImage& image, const Area& area, const RgbImage& reference, const LampScene& scene) {
    if (image.width < area.x + area.width || image.height < area.y + area.height)
        return "image " + std::to_string(image.width) + "x" + std::to_string(image.height) + " too small";
    std::string wrong = black_around(image, area);
    RgbImage screen = sample_screen(image, area);
    if (wrong.empty()) wrong = screen_differences(screen, reference);
    if (wrong.empty() && read_digits(screen, scene, 1) != "88888") wrong = "digits " + read_digits(screen, scene, 1);
    return wrong;
}

class FillTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef LAMPPANEL_WINDOW_BACKEND
        GTEST_SKIP() << "built without SDL2: the programs have no window to test";
#endif
        server_ = start_server();
        require_usable_server(*server_);
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        auto frames = headless_snapshots(ZELTAVIN_PROGRAM, kAssets, "wait:1000 snap:external.png key:q",
                                         {"external.png"}, error);
        ASSERT_FALSE(frames.empty()) << error;
        reference_ = frames["external.png"];
        auto scene = load_lamp_scene(kAssets, "zeltavin", error);
        ASSERT_TRUE(scene) << error;
        scene_ = *scene;
    }

    // A window manager just started is there once it names its check window on the
    // root window.
    void wait_for_window_manager() {
        const auto deadline = Clock::now() + 10s;
        while (run_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {server_->display_env()}).out.find("window id") ==
                   std::string::npos &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
    }

    virtual std::unique_ptr<XServer> start_server() { return std::make_unique<XServer>(kScreenWidth, kScreenHeight); }

    // The timer panel at 1x in a window, or full screen, with `settings` beside.
    std::unique_ptr<WindowSession> start(bool fullscreen, std::vector<std::string> settings = {}) {
        auto session = std::make_unique<WindowSession>(*server_, ZELTAVIN_PROGRAM, kTitle, kAssets, 1);
        settings.push_back("PC98_SCALE=fit");
        if (fullscreen) {
            settings.push_back("PC98_FULLSCREEN=1");
            session->expect_size(kScreenWidth, kScreenHeight);
        }
        session->set_environment(settings);
        std::string error;
        if (!session->start(error, kStartTimeout)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return session;
    }

    // The whole screen (of `width` x `height`) shows the panel fitted, black around.
    ShotCheck fills_the_screen(int width = kScreenWidth, int height = kScreenHeight) const {
        return [this, width, height](const RgbImage& image) -> std::string {
            if (image.width != width || image.height != height)
                return "screen " + std::to_string(image.width) + "x" + std::to_string(image.height);
            return shows(image, fitted_area(width, height), reference_, scene_);
        };
    }
    // The window is `width` x `height` and shows the panel fitted into it.
    ShotCheck fills_window(int width, int height) const {
        return [this, width, height](const RgbImage& image) -> std::string {
            if (image.width != width || image.height != height)
                return "window " + std::to_string(image.width) + "x" + std::to_string(image.height);
            return shows(image, fitted_area(width, height), reference_, scene_);
        };
    }

    std::unique_ptr<XServer> server_;
    RgbImage reference_;
    LampScene scene_;
};

struct FullScreenCase {
    const char* name;
    bool at_start;
};

class BareServer : public FillTest, public ::testing::WithParamInterface<FullScreenCase> {};

// No window manager (a kiosk started by xinit): full screen covers the whole screen with
// the panel fitted (1228x768 at 1366x768, black left and right), and F11 goes back to the
// 640x400 window and to full screen again, three times over.
TEST_P(BareServer, FullScreenCoversTheScreenAndF11ComesBack) {
    auto session = start(GetParam().at_start);
    ASSERT_TRUE(session);
    std::string error;
    ASSERT_TRUE(session->focus(error)) << error;
    bool fullscreen = GetParam().at_start;
    for (int press = 0; press <= 3; ++press) {
        SCOPED_TRACE(press == 0 ? "at start" : "after F11 number " + std::to_string(press));
        if (press > 0) {
            ASSERT_TRUE(session->press("F11", error)) << error;
            fullscreen = !fullscreen;
        }
        if (fullscreen) {
            ASSERT_TRUE(session->poll_screen_until(fills_the_screen(), kChangeTimeout, error)) << error;
        } else {
            ASSERT_TRUE(session->poll_until(fills_window(640, 400), kChangeTimeout, error)) << error;
        }
    }
    ASSERT_TRUE(session->press("q", error)) << error;
    auto status = session->process().wait_for(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(describe_status(*status), "exit status 0");
}

INSTANTIATE_TEST_SUITE_P(Starts, BareServer,
                         ::testing::Values(FullScreenCase{"FullScreen", true}, FullScreenCase{"InAWindow", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen changing size under a full-screen panel on a bare server (xrandr, another
// monitor's mode): the panel follows it, F11 comes back to the window and goes to full
// screen at the new size, and it follows the screen back.
TEST_F(FillTest, OnABareServerFullScreenFollowsTheScreensSize) {
    if (!in_path("xrandr")) GTEST_SKIP() << "xrandr is not installed (Debian package x11-xserver-utils)";
    const std::vector<std::string> on_server = {server_->display_env()};
    const std::string native = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
    ASSERT_EQ(run_tool({"xrandr", "--newmode", "1024x600", "0", "1024", "0", "0", "0", "600", "0", "0", "0"}, on_server).status, 0);
    ASSERT_EQ(run_tool({"xrandr", "--addmode", "screen", "1024x600"}, on_server).status, 0);
    auto session = start(true);
    ASSERT_TRUE(session);
    std::string error;
    ASSERT_TRUE(session->poll_screen_until(fills_the_screen(), kChangeTimeout, error)) << error;
    auto mode = [&](const std::string& name) {
        auto r = run_tool({"xrandr", "--output", "screen", "--mode", name}, on_server);
        ASSERT_EQ(r.status, 0) << r.err;
    };
    mode("1024x600");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(session->poll_screen_until(fills_the_screen(1024, 600), kChangeTimeout, error)) << "smaller: " << error;
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("F11", error)) << error;
    ASSERT_TRUE(session->poll_until(fills_window(640, 400), kChangeTimeout, error)) << error;
    ASSERT_TRUE(session->press("F11", error)) << error;
    ASSERT_TRUE(session->poll_screen_until(fills_the_screen(1024, 600), kChangeTimeout, error)) << "F11: " << error;
    mode(native);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(session->poll_screen_until(fills_the_screen(), kChangeTimeout, error)) << "back: " << error;
    ASSERT_TRUE(session->press("q", error)) << error;
    EXPECT_TRUE(session->process().wait_for(5s));
}

// A fitted frame at a factor that is not whole (1.92) stays sharp: every pixel is one of
// the panel's colours or, where two meet, a blend of two beside it.
TEST_F(FillTest, FittedPixelsStaySharp) {
    auto session = start(true);
    ASSERT_TRUE(session);
    std::string error;
    auto shot = session->poll_screen_until(fills_the_screen(), kStartTimeout, error);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(blur_beyond_one_pixel(shot->image, fitted_area(kScreenWidth, kScreenHeight), reference_), "")
        << session->keep(shot->image, "fitted");
}

// A monitor that is not there: full screen on the first, and one line saying so.
TEST_F(FillTest, AMissingMonitorStartsOnTheFirst) {
    auto session = start(true, {"PC98_MONITOR=5"});
    ASSERT_TRUE(session);
    std::string error;
    ASSERT_TRUE(session->poll_screen_until(fills_the_screen(), kStartTimeout, error)) << error;
    EXPECT_EQ(session->standard_error(), "PC98_MONITOR: there is no monitor 5 (1 found); starting on the first\n");
}

// A whole factor larger than the monitor (2 is 1280x800 on a 1366x768 screen) would open
// the window off the screen on every side: it opens at the largest factor that fits,
// on the screen, and says so once.
TEST_F(FillTest, AScaleLargerThanTheMonitorIsFittedToIt) {
    WindowSession session(*server_, ZELTAVIN_PROGRAM, kTitle, kAssets, 2);
    session.expect_size(640, 400);
    std::string error;
    ASSERT_TRUE(session.start(error, kStartTimeout)) << error;
    auto geometry = run_tool({"xdotool", "getwindowgeometry", session.window_id()}, {server_->display_env()});
    ASSERT_EQ(geometry.status, 0) << geometry.err;
    const std::string centred = std::to_string((kScreenWidth - 640) / 2) + "," + std::to_string((kScreenHeight - 400) / 2);
    EXPECT_NE(geometry.out.find("Position: " + centred + " "), std::string::npos) << geometry.out;
    ASSERT_TRUE(session.poll_until(fills_window(640, 400), kChangeTimeout, error)) << error;
    EXPECT_EQ(session.standard_error(), "PC98_SCALE: 2 makes a 1280x800 window, larger than the monitor (1366x768); opening at 1\n");
    ASSERT_TRUE(session.focus(error)) << error;
    ASSERT_TRUE(session.press("q", error)) << error;
    EXPECT_TRUE(session.process().wait_for(5s));
}

// The screen saver set to 3 s does not blank the screen while the panel runs; once the
// program has ended it does (so this server's saver works at all).
TEST_F(FillTest, TheScreenStaysAwake) {
    if (!in_path("xset") || !in_path("xssstate")) GTEST_SKIP() << "xset or xssstate is not installed";
    auto saver = [&] { return run_tool({"xssstate", "-s"}, {server_->display_env()}).out; };
    ASSERT_EQ(run_tool({"xset", "s", "3", "3"}, {server_->display_env()}).status, 0);
    auto session = start(false);
    ASSERT_TRUE(session);
    for (int second = 0; second < 10; ++second) {
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(saver(), "off\n") << "after " << second + 1 << " s";
    }
    std::string error;
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("q", error)) << error;
    ASSERT_TRUE(session->process().wait_for(5s));
    auto deadline = Clock::now() + 8s;
    std::string state;
    while ((state = saver()) != "on\n" && Clock::now() < deadline) std::this_thread::sleep_for(200ms);
    EXPECT_EQ(state, "on\n") << "the saver never came on without the panel";
}

// The pointer in full screen: hidden from the start, also where the window appears under
// it; a move of the mouse shows it, and after a few seconds still it hides again. Back in
// a window it shows.
TEST_F(FillTest, ThePointerHidesInFullScreenUntilTheMouseMoves) {
#ifndef POINTER_STATE_TOOL
    GTEST_SKIP() << "built without libxfixes-dev: the pointer's cursor cannot be read back";
#else
    const std::vector<std::string> on_server = {server_->display_env()};
    auto pointer = [&] { return run_tool({POINTER_STATE_TOOL}, on_server).out; };
    auto pointer_becomes = [&](const std::string& state, std::chrono::milliseconds timeout) {
        auto deadline = Clock::now() + timeout;
        while (pointer() != state && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
        return pointer() == state;
    };
    ASSERT_EQ(run_tool({"xdotool", "mousemove", "683", "384"}, on_server).status, 0);
    ASSERT_EQ(pointer(), "shown\n") << "the root window's own cursor";
    auto session = start(true);
    ASSERT_TRUE(session);
    EXPECT_TRUE(pointer_becomes("hidden\n", 1s)) << "at start";
    ASSERT_EQ(run_tool({"xdotool", "mousemove", "690", "390"}, on_server).status, 0);
    EXPECT_TRUE(pointer_becomes("shown\n", 1s)) << "after a move";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(pointer(), "shown\n") << "1 s after the move";
    EXPECT_TRUE(pointer_becomes("hidden\n", 5s)) << "once the mouse is still";
    std::string error;
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("F11", error)) << error;
    ASSERT_TRUE(session->poll_until(fills_window(640, 400), kChangeTimeout, error)) << error;
    EXPECT_TRUE(pointer_becomes("shown\n", 1s)) << "in the window";
    ASSERT_TRUE(session->press("q", error)) << error;
    EXPECT_TRUE(session->process().wait_for(5s));
#endif
}

// A small window manager (openbox): the window resized from outside is filled at its new
// size, and full screen covers the screen and comes back to that size.
TEST_F(FillTest, UnderAWindowManagerTheResizedWindowIsFilled) {
    if (!in_path("openbox") || !in_path("xprop")) GTEST_SKIP() << "openbox or xprop is not installed";
    Process::Options options;
    options.argv = {"openbox", "--sm-disable"};
    options.env = {server_->display_env()};
    Process manager(options);
    wait_for_window_manager();
    auto session = start(false);
    ASSERT_TRUE(session);
    std::string error;
    // A size asked for before the manager has taken the window on may be overridden by
    // its placing of the window; it has once it names the frame it drew around it.
    const auto deadline = Clock::now() + 10s;
    while (run_tool({"xprop", "-id", session->window_id(), "_NET_FRAME_EXTENTS"}, {server_->display_env()}).out.find(" = ") ==
               std::string::npos &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(run_tool({"xdotool", "windowsize", session->window_id(), "1200", "700"}, {server_->display_env()}).status, 0);
    auto resized = session->poll_until(fills_window(1200, 700), kChangeTimeout, error);
    ASSERT_TRUE(resized) << error;
    EXPECT_EQ(blur_beyond_one_pixel(resized->image, fitted_area(1200, 700), reference_), "")
        << session->keep(resized->image, "resized");
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("F11", error)) << error;
    ASSERT_TRUE(session->poll_screen_until(fills_the_screen(), kChangeTimeout, error)) << error;
    ASSERT_TRUE(session->press("F11", error)) << error;
    ASSERT_TRUE(session->poll_until(fills_window(1200, 700), kChangeTimeout, error)) << error;
    ASSERT_TRUE(session->press("q", error)) << error;
    EXPECT_TRUE(session->process().wait_for(5s));
    manager.kill_now();
}

// A window manager that has exited without taking its name off the root window (killed,
// crashed) leaves _NET_SUPPORTING_WM_CHECK naming a window that is gone. The server is
// bare then: full screen covers the screen and F11 comes back to the window and goes
// to full screen again, where the panel asked a manager that is not there and stayed a
// window.
TEST_F(FillTest, AWindowManagerThatHasExitedLeavesTheServerBare) {
    if (!in_path("openbox") || !in_path("xprop")) GTEST_SKIP() << "openbox or xprop is not installed";
    Process::Options options;
    options.argv = {"openbox", "--sm-disable"};
    options.env = {server_->display_env()};
    Process manager(options);
    wait_for_window_manager();
    manager.kill_now();
    ASSERT_TRUE(manager.wait_for(5s));
    ASSERT_NE(run_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {server_->display_env()}).out.find("window id"),
              std::string::npos)
        << "the manager's name went with it: nothing stale to test";
    auto session = start(true);
    ASSERT_TRUE(session);
    std::string error;
    ASSERT_TRUE(session->poll_screen_until(fills_the_screen(), kChangeTimeout, error)) << error;
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("F11", error)) << error;
    ASSERT_TRUE(session->poll_until(fills_window(640, 400), kChangeTimeout, error)) << error;
    ASSERT_TRUE(session->press("F11", error)) << error;
    ASSERT_TRUE(session->poll_screen_until(fills_the_screen(), kChangeTimeout, error)) << error;
    ASSERT_TRUE(session->press("q", error)) << error;
    EXPECT_TRUE(session->process().wait_for(5s));
}

// A window manager that loses the request to show the panel's window, as one still
// starting up when the panel starts can: the panel asks again and shows, where it used to
// wait for its window for ever.
TEST_F(FillTest, APanelShowsUnderAWindowManagerThatLosesTheFirstRequestToShowIt) {
#ifndef FORGETFUL_MANAGER_TOOL
    GTEST_SKIP() << "built without the X11 headers: no window manager of the tests' own";
#else
    Process::Options options;
    options.argv = {FORGETFUL_MANAGER_TOOL};
    options.env = {server_->display_env()};
    Process manager(options);
    wait_for_window_manager();
    auto session = start(false);
    ASSERT_TRUE(session);
    std::string error;
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("q", error)) << error;
    EXPECT_TRUE(session->process().wait_for(5s));
#endif
}

// Two monitors side by side (Xorg's dummy driver; Xvfb shows SDL only one): the first
// 1920x1080 at +0+0, the second 1368x768 at +1920+0.
struct MonitorCase {
    const char* name;
    int monitor;
    bool fullscreen;
    Area where;  // on the root window
};

class TwoMonitors : public FillTest, public ::testing::WithParamInterface<MonitorCase> {
protected:
    std::unique_ptr<XServer> start_server() override { return XServer::two_monitors(); }
};

// PC98_MONITOR picks the monitor: the window opens centred on it at the largest whole
// factor that fits (1x on the second, 2x on the first), and full screen covers that
// monitor alone with the panel fitted.
TEST_P(TwoMonitors, TheWindowAndFullScreenAreOnTheChosenMonitor) {
    const MonitorCase& c = GetParam();
    auto session = std::make_unique<WindowSession>(*server_, ZELTAVIN_PROGRAM, kTitle, kAssets, 1);
    session->expect_size(c.where.width, c.where.height);
    std::vector<std::string> settings = {"PC98_SCALE=fit", "PC98_MONITOR=" + std::to_string(c.monitor)};
    if (c.fullscreen) settings.push_back("PC98_FULLSCREEN=1");
    session->set_environment(settings);
    std::string error;
    ASSERT_TRUE(session->start(error, kStartTimeout)) << error;
    auto geometry = run_tool({"xdotool", "getwindowgeometry", session->window_id()}, {server_->display_env()});
    ASSERT_EQ(geometry.status, 0) << geometry.err;
    const std::string position = std::to_string(c.where.x) + "," + std::to_string(c.where.y);
    const std::string size = std::to_string(c.where.width) + "x" + std::to_string(c.where.height);
    EXPECT_NE(geometry.out.find("Position: " + position + " "), std::string::npos) << geometry.out;
    EXPECT_NE(geometry.out.find("Geometry: " + size + "\n"), std::string::npos) << geometry.out;
    // What the root window shows there: the panel, fitted into the window or the monitor.
    auto shown = session->poll_screen_until(
        [&](const RgbImage& screen) {
            return shows(crop(screen, c.where), fitted_area(c.where.width, c.where.height), reference_, scene_);
        },
        kChangeTimeout, error);
    EXPECT_TRUE(shown) << error;
    EXPECT_EQ(session->standard_error(), "");
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("q", error)) << error;
    EXPECT_TRUE(session->process().wait_for(5s));
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, TwoMonitors,
    ::testing::Values(MonitorCase{"SecondInAWindow", 2, false, {1920 + (1368 - 640) / 2, (768 - 400) / 2, 640, 400}},
                      MonitorCase{"SecondFullScreen", 2, true, {1920, 0, 1368, 768}},
                      MonitorCase{"FirstInAWindow", 1, false, {(1920 - 1280) / 2, (1080 - 800) / 2, 1280, 800}},
                      MonitorCase{"FirstFullScreen", 1, true, {0, 0, 1920, 1080}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace window_test
