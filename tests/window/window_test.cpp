// Both programs in a real window under a private X server, driven as a person would:
// keys through xdotool, the screen read back with xwd, lamps judged by their colours.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "fake_room.h"
#include "files.h"
#include "lamp_view.h"
#include "sanitizers.h"
#include "window_session.h"
#include "x_session.h"

namespace window_test {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kAssets = std::filesystem::path(LAMPPANEL_SOURCE_DIR) / "assets";

// The windows' titles, the names of the programs' desktop entries.
constexpr const char* kZeltavinTitle = "Countdown Timer Panel";
constexpr const char* kMorviskTitle = "Lamp Sequence Panel";

constexpr auto kStartTimeout = 20s;  // the first start grows every lamp region
constexpr auto kChangeTimeout = 5s;
constexpr auto kExitTimeout = 5s;

const std::vector<int> kExternalLit = {2, 7}, kExternalDark = {1, 5, 6, 8, 9};
const std::vector<int> kCountingLit = {1, 8}, kCountingDark = {2, 5, 6, 7, 9};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A private X server for one test, or a skip when none can be started on this machine.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef LAMPPANEL_WINDOW_BACKEND
        GTEST_SKIP() << "built without SDL2: the programs have no window to test";
#endif
        // Room for the largest scale tested, 1920x1200.
        server_ = std::make_unique<XServer>(2048, 1280, server_options());
        require_usable_server(*server_);
        if (IsSkipped() || HasFatalFailure()) return;
    }

    // Starts `program` and waits for its window; the test fails when it does not come.
    std::unique_ptr<WindowSession> open(const std::string& program, const std::string& title, int scale) {
        auto session = std::make_unique<WindowSession>(*server_, program, title, kAssets, scale);
        std::string error;
        if (!session->start(error, kStartTimeout)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return session;
    }

    // The timer panel in a 1x window, shown in external mode as it starts; null, with the
    // failure added, when it does not come.
    std::unique_ptr<WindowSession> zeltavin_in_external_mode(const LampScene& lamps);

    static LampScene scene(const std::string& base) {
        std::string error;
        auto s = load_lamp_scene(kAssets, base, error);
        if (!s) ADD_FAILURE() << error;
        return s.value_or(LampScene{});
    }

    // What the server is started with beyond the screen size.
    virtual std::vector<std::string> server_options() const { return {}; }

    std::unique_ptr<XServer> server_;
};

// The screenshot check for external mode: 8 8 8 8 8, lamps 2 and 7 lit, the rest dark,
// and (when given) exactly the frame the headless machine shows in that state.
ShotCheck external_mode(const LampScene& scene, int scale, const RgbImage* reference) {
    return [&scene, scale, reference](const RgbImage& image) -> std::string {
        std::string digits = read_digits(image, scene, scale);
        std::string wrong = lamp_mismatches(image, scene, scale, kExternalLit, kExternalDark);
        if (digits != "88888") wrong += "digits " + digits + " (wanted 88888); ";
        if (wrong.empty() && reference != nullptr) wrong = frame_differences(image, *reference, scale);
        return wrong;
    };
}

std::unique_ptr<WindowSession> WindowTest::zeltavin_in_external_mode(const LampScene& lamps) {
    auto session = open(ZELTAVIN_PROGRAM, kZeltavinTitle, 1);
    if (!session) return nullptr;
    std::string error;
    if (!session->poll_until(external_mode(lamps, 1, nullptr), kStartTimeout, error)) {
        ADD_FAILURE() << "external mode at start: " << error;
        return nullptr;
    }
    return session;
}

// Counting: lamps 1 and 8 lit, 2 5 6 7 9 dark, digits readable and below `below`.
ShotCheck counting_below(const LampScene& scene, int scale, int below) {
    return [&scene, scale, below](const RgbImage& image) -> std::string {
        std::string digits = read_digits(image, scene, scale);
        std::string wrong = lamp_mismatches(image, scene, scale, kCountingLit, kCountingDark);
        int count = count_of(digits);
        if (count < 0 || count >= below)
            wrong += "digits " + digits + " (wanted a count below " + std::to_string(below) + "); ";
        return wrong;
    };
}

ShotCheck lamp_is(const LampScene& scene, int scale, int number, LampState wanted) {
    return [&scene, scale, number, wanted](const RgbImage& image) -> std::string {
        return lamps_state(image, scene, number, scale) == wanted ? "" : "lamp " + std::to_string(number) + " unchanged";
    };
}

RgbImage zeltavin_external_reference() {
    std::string error;
    auto frames = headless_snapshots(ZELTAVIN_PROGRAM, kAssets, "wait:1000 snap:external.png key:q", {"external.png"}, error);
    if (frames.empty()) ADD_FAILURE() << error;
    return frames.empty() ? RgbImage{} : frames["external.png"];
}

void expect_exit_zero(WindowSession& session, const std::string& after) {
    auto status = session.process().wait_for(kExitTimeout);
    ASSERT_TRUE(status.has_value()) << "still running " << std::chrono::seconds(kExitTimeout).count() << " s after "
                                    << after << "; " << session.output();
    EXPECT_EQ(describe_status(*status), "exit status 0") << "after " << after << "; " << session.output();
    std::string ignored;
    EXPECT_TRUE(session.windows(ignored).empty()) << "the window is still there after " << after;
}

// The window at a scale, on a server with or without shared memory (MIT-SHM): the
// frame goes to the server through it where it can, else through the socket.
struct WindowCase {
    int scale;
    bool shared_memory;
};

class ZeltavinKeys : public WindowTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    std::vector<std::string> server_options() const override {
        if (GetParam().shared_memory) return {};
        return {"-extension", "MIT-SHM"};
    }
};

// External mode, i (a falling count), e (external mode again, frozen), q (gone, status 0).
// Every pixel of the frozen frames is the headless machine's, at every scale.
TEST_P(ZeltavinKeys, ExternalCountingExternalQuit) {
    const int scale = GetParam().scale;
    LampScene lamps = scene("zeltavin");
    RgbImage reference = zeltavin_external_reference();
    ASSERT_FALSE(HasFailure());
    auto session = open(ZELTAVIN_PROGRAM, kZeltavinTitle, scale);
    ASSERT_TRUE(session);
    std::string error;

    ASSERT_TRUE(session->poll_until(external_mode(lamps, scale, &reference), kStartTimeout, error))
        << "external mode at start: " << error;
    ASSERT_TRUE(session->focus(error)) << error;

    auto pressed = Clock::now();
    ASSERT_TRUE(session->press("i", error)) << error;
    auto internal_lamp = session->poll_until(lamp_is(lamps, scale, 1, LampState::lit), kChangeTimeout, error);
    ASSERT_TRUE(internal_lamp) << "after i: " << error;
    std::printf("key-to-screen latency of i at scale %d: %.1f ms\n", scale, milliseconds(internal_lamp->done - pressed));

    // Past the 350 ms pause the count shows below the full limit of 5 00 00 and falls
    // with the clock, never faster.
    auto first = session->poll_until(counting_below(lamps, scale, 30000), kChangeTimeout, error);
    ASSERT_TRUE(first) << "counting after i: " << error;
    int first_count = count_of(read_digits(first->image, lamps, scale));
    EXPECT_LE(30000 - first_count, 100 * first->at_seconds(pressed) + 10)
        << "the count fell faster than the clock: " << first_count;
    std::this_thread::sleep_until(first->taken + 1s);
    auto second = session->poll_until(counting_below(lamps, scale, first_count), 2s, error);
    ASSERT_TRUE(second) << "a second later: " << error;
    int second_count = count_of(read_digits(second->image, lamps, scale));
    double elapsed = second->at_seconds(pressed) - first->at_seconds(pressed);
    EXPECT_FALSE(first->image == second->image);
    EXPECT_LE(first_count - second_count, 100 * elapsed + 20) << first_count << " then " << second_count;
    EXPECT_GE(first_count - second_count, 50 * elapsed) << first_count << " then " << second_count;

    pressed = Clock::now();
    ASSERT_TRUE(session->press("e", error)) << error;
    auto external_lamp = session->poll_until(lamp_is(lamps, scale, 2, LampState::lit), kChangeTimeout, error);
    ASSERT_TRUE(external_lamp) << "after e: " << error;
    std::printf("key-to-screen latency of e at scale %d: %.1f ms\n", scale, milliseconds(external_lamp->done - pressed));
    auto stopped = session->poll_until(external_mode(lamps, scale, &reference), kChangeTimeout, error);
    ASSERT_TRUE(stopped) << "external mode after e: " << error;
    std::this_thread::sleep_until(stopped->taken + 1s);
    auto later = session->shot(error);
    ASSERT_TRUE(later) << error;
    EXPECT_TRUE(later->image == stopped->image) << "the panel changed after e: "
                                                 << frame_differences(later->image, reference, scale);

    ASSERT_TRUE(session->press("q", error)) << error;
    expect_exit_zero(*session, "q");
}

INSTANTIATE_TEST_SUITE_P(Scale, ZeltavinKeys,
                         ::testing::Values(WindowCase{1, true}, WindowCase{2, true}, WindowCase{3, true},
                                           WindowCase{2, false}),
                         [](const auto& info) {
                             return "x" + std::to_string(info.param.scale) +
                                    (info.param.shared_memory ? "" : "_without_shared_memory");
                         });

// The lamp sequence: all dark with the prompt, then after a key the 50 steps within
// 2.5 s and more, ending with lamps 1..19, 50 and the lamps numbered 0 lit; a second key ends it.
TEST_F(WindowTest, MorviskTwoKeys) {
    const int scale = 2;
    LampScene lamps = scene("morvisk");
    std::string error;
    auto frames = headless_snapshots(MORVISK_PROGRAM, kAssets,
                                     "wait:1000 snap:before.png key:space wait:4000 snap:after.png key:x",
                                     {"before.png", "after.png"}, error);
    ASSERT_FALSE(frames.empty()) << error;
    ASSERT_FALSE(HasFailure());
    std::vector<int> all;
    for (const auto& lamp : lamps.lamps)
        if (std::find(all.begin(), all.end(), lamp.number) == all.end()) all.push_back(lamp.number);
    std::vector<int> final_lit = {0, 50};
    for (int n = 1; n <= 19; ++n) final_lit.push_back(n);

    auto session = open(MORVISK_PROGRAM, kMorviskTitle, scale);
    ASSERT_TRUE(session);
    // The prompt "hit any key" is the only thing over the picture, in the first text row.
    int prompt_pixels = 0;
    auto waiting = session->poll_until(
        [&](const RgbImage& image) {
            std::string wrong = lamp_mismatches(image, lamps, scale, {}, all);
            if (wrong.empty()) wrong = frame_differences(image, frames["before.png"], scale, 1, &prompt_pixels);
            if (wrong.empty() && prompt_pixels == 0) wrong = "no prompt on the text screen";
            return wrong;
        },
        kStartTimeout, error);
    ASSERT_TRUE(waiting) << "waiting for the first key: " << error;

    ASSERT_TRUE(session->focus(error)) << error;
    auto pressed = Clock::now();
    ASSERT_TRUE(session->press("space", error)) << error;
    auto first_step = session->poll_until(lamp_is(lamps, scale, 1, LampState::lit), kChangeTimeout, error);
    ASSERT_TRUE(first_step) << "after the first key: " << error;
    std::printf("morvisk: first key to lamp 1 lit (one 50 ms step pause included): %.1f ms\n",
                milliseconds(first_step->done - pressed));
    EXPECT_EQ(lamp_mismatches(first_step->image, lamps, scale, {}, {14, 15, 16, 17, 18, 19}), "")
        << "the last steps came with the first";

    auto played = session->poll_until(
        [&](const RgbImage& image) { return lamp_mismatches(image, lamps, scale, final_lit, {}); }, 10s, error);
    ASSERT_TRUE(played) << "after the sequence: " << error;
    EXPECT_GE(played->done - pressed, 2400ms) << "50 steps of 50 ms each were over too soon";
    EXPECT_EQ(frame_differences(played->image, frames["after.png"], scale), "")
        << "the final lamps (and the prompt cleared): " << session->keep(played->image, "final");

    ASSERT_TRUE(session->press("x", error)) << error;
    expect_exit_zero(*session, "the second key");
}

struct CloseCase {
    const char* name;
    const char* program;
    const char* title;
    const char* scene;
    const char* key;  // pressed before closing; null for none
};

class CloseWindow : public WindowTest, public ::testing::WithParamInterface<CloseCase> {};

// A person closing the window (the window manager's close request) ends the program
// with status 0, whatever it was doing.
TEST_P(CloseWindow, EndsWithStatusZero) {
#ifndef WINDOW_CLOSE_TOOL
    GTEST_SKIP() << "built without Xlib: no way to send the close request";
#else
    const auto& c = GetParam();
    auto session = open(c.program, c.title, 1);
    ASSERT_TRUE(session);
    LampScene lamps = scene(c.scene);
    std::string error;
    if (c.key != nullptr) {
        RgbImage reference = zeltavin_external_reference();
        ASSERT_TRUE(session->poll_until(external_mode(lamps, 1, &reference), kStartTimeout, error)) << error;
        ASSERT_TRUE(session->focus(error)) << error;
        ASSERT_TRUE(session->press(c.key, error)) << error;
        ASSERT_TRUE(session->poll_until(counting_below(lamps, 1, 30000), kChangeTimeout, error)) << error;
    }
    ASSERT_TRUE(session->close_window(WINDOW_CLOSE_TOOL, error)) << error;
    expect_exit_zero(*session, "closing the window");
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CloseWindow,
    ::testing::Values(CloseCase{"ZeltavinCounting", ZELTAVIN_PROGRAM, kZeltavinTitle, "zeltavin", "i"},
                      CloseCase{"MorviskWaitingForKey", MORVISK_PROGRAM, kMorviskTitle, "morvisk", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
    const char* name;
    const char* program;
    const char* title;
    int signal;
};

class SignalToTheWindow : public WindowTest, public ::testing::WithParamInterface<SignalCase> {};

// A panel in a window ended by a signal says so by its status, as it does headless
// (128 + the signal's number in a shell: 143 for SIGTERM), rather than ending with 0 as
// if its window had been closed; the window goes with it.
TEST_P(SignalToTheWindow, EndsThePanelAsTheSignalWould) {
    const auto& c = GetParam();
    auto session = open(c.program, c.title, 1);
    ASSERT_TRUE(session);
    std::this_thread::sleep_for(500ms);  // past the scene's start
    ASSERT_EQ(::kill(session->process().pid(), c.signal), 0);
    auto status = session->process().wait_for(kExitTimeout);
    ASSERT_TRUE(status) << "still running after signal " << c.signal << "; " << session->output();
    EXPECT_EQ(describe_status(*status), "killed by signal " + std::to_string(c.signal)) << session->output();
    std::string ignored;
    EXPECT_TRUE(session->windows(ignored).empty()) << "the window is still there";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SignalToTheWindow,
    ::testing::Values(SignalCase{"ZeltavinTerminated", ZELTAVIN_PROGRAM, kZeltavinTitle, SIGTERM},
                      SignalCase{"MorviskTerminated", MORVISK_PROGRAM, kMorviskTitle, SIGTERM},
                      SignalCase{"ZeltavinInterrupted", ZELTAVIN_PROGRAM, kZeltavinTitle, SIGINT}),
    [](const auto& info) { return std::string(info.param.name); });

// A window destroyed from outside, with no close request first, ends the program
// cleanly too, rather than with Xlib's error exit.
TEST_F(WindowTest, DestroyedWindowEndsWithStatusZero) {
    LampScene lamps = scene("zeltavin");
    auto session = zeltavin_in_external_mode(lamps);
    ASSERT_TRUE(session);
    std::string error;
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("i", error)) << error;
    ASSERT_TRUE(session->poll_until(counting_below(lamps, 1, 30000), kChangeTimeout, error)) << error;
    ASSERT_TRUE(session->destroy_window(error)) << error;
    expect_exit_zero(*session, "destroying the window");
}

// Keys that come while a program pauses (delay) stay queued until it reads them; the
// pause sleeps all the same. Typed fast, the timer panel's i and e each start a pause
// with the rest still queued, and the lamp sequence's second key waits through its show.
struct QueuedKeysCase {
    const char* name;
    const char* program;
    const char* title;
    std::vector<std::string> keys;
};

class KeysQueuedDuringAPause : public WindowTest, public ::testing::WithParamInterface<QueuedKeysCase> {};

TEST_P(KeysQueuedDuringAPause, CostNoCpu) {
    const auto& c = GetParam();
    auto session = open(c.program, c.title, 1);
    ASSERT_TRUE(session);
    std::string error;
    std::this_thread::sleep_for(1s);  // past the scene's start
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press_each(c.keys, error)) << error;
    const double cpu_before = session->process().cpu_seconds();
    const auto typed = Clock::now();
    std::this_thread::sleep_for(2s);
    const double used = session->process().cpu_seconds() - cpu_before;
    const double wall = seconds_since(typed);
    std::printf("%s: %.1f%% of a core while keys were queued\n", c.name, 100 * used / wall);
    EXPECT_LT(used / wall, 0.25) << "the pauses spin while a key waits";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, KeysQueuedDuringAPause,
    ::testing::Values(QueuedKeysCase{"ZeltavinModeChanges", ZELTAVIN_PROGRAM, kZeltavinTitle,
                                     {"i", "e", "i", "e", "i", "e", "i", "e", "i", "e", "i", "e"}},
                      QueuedKeysCase{"MorviskSecondKeyDuringTheShow", MORVISK_PROGRAM, kMorviskTitle, {"space", "x"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An idle panel sleeps until something happens instead of waking for every display
// frame or to look for a key: about 110 wake-ups a second before. A key still ends the
// sleep at once, and the count it starts is shown.
TEST_F(WindowTest, AnIdlePanelSleepsUntilAKeyComes) {
    LampScene lamps = scene("zeltavin");
    auto session = zeltavin_in_external_mode(lamps);
    ASSERT_TRUE(session);
    std::string error;
    ASSERT_TRUE(session->focus(error)) << error;
    std::this_thread::sleep_for(500ms);  // the focus's events handled
    const long before = session->process().wake_ups();
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(3s);
    const long woke = session->process().wake_ups() - before;
    std::printf("idle: %ld wake-ups in 3 s\n", woke);
    EXPECT_LT(woke, 30) << "the idle panel wakes up to look for changes";
    ASSERT_TRUE(session->press("i", error)) << error;
    ASSERT_TRUE(session->poll_until(counting_below(lamps, 1, 30000), kChangeTimeout, error)) << error;
}

// A key from the room reaches an idle window panel at once, as a key typed at the window
// does, rather than at the window's next look at the server, up to a second later. The
// shift key just pressed starts the window's idle sleep anew, so the room's key comes
// early in it; the count the key starts is shown in the window and sent to the room.
TEST_F(WindowTest, ARoomKeyWakesAnIdleWindowAtOnce) {
    LampScene lamps = scene("zeltavin");
    testing_support::FakeRoom room;
    WindowSession session(*server_, ZELTAVIN_PROGRAM, kZeltavinTitle, kAssets, 1);
    session.set_environment({"PC98_ROOM_FD=" + std::to_string(room.program_end())});
    session.keep_fd(room.program_end());
    std::string error;
    ASSERT_TRUE(session.start(error, kStartTimeout)) << error;
    room.handed_over();
    ASSERT_TRUE(session.poll_until(external_mode(lamps, 1, nullptr), kStartTimeout, error)) << error;
    ASSERT_TRUE(session.focus(error)) << error;
    std::this_thread::sleep_for(1500ms);  // the start's frames sent, the panel idle
    ASSERT_TRUE(session.press("shift", error)) << error;
    std::this_thread::sleep_for(100ms);
    const std::size_t frames_before = room.frames().size();
    const auto sent = Clock::now();
    room.send_key('i');
    std::optional<Clock::time_point> answered;
    while (!answered && Clock::now() < sent + kChangeTimeout) {
        if (auto frames = room.frames(); frames.size() > frames_before) answered = frames[frames_before].arrived;
        else std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(answered) << "no frame came to the room after its key; " << session.output();
    std::printf("room key to the room's first frame, idle window: %.1f ms\n", milliseconds(*answered - sent));
    EXPECT_LT(*answered - sent, 500ms) << "the room's key waited for the window's next look at the server";
    ASSERT_TRUE(session.poll_until(counting_below(lamps, 1, 30000), kChangeTimeout, error)) << error;
}

// The X server going away under a running panel (a logout, a crash of the display
// server) ends the program within a second, with status 1 and one line, rather than
// leaving it to spin on the dead connection.
TEST_F(WindowTest, LostDisplayEndsTheProgramAtOnce) {
    LampScene lamps = scene("zeltavin");
    auto session = zeltavin_in_external_mode(lamps);
    ASSERT_TRUE(session);
    std::string error;
    const std::string display = server_->display();
    server_->stop();
    auto status = session->process().wait_for(1s);
    ASSERT_TRUE(status) << "still running a second after the X server ended, "
                        << session->process().cpu_seconds() << " s of CPU so far";
    EXPECT_EQ(describe_status(*status), "exit status 1");
    EXPECT_EQ(session->standard_error(), "lost the connection to the display " + display + "\n");
}

// A window killed at the display (xkill ends the program's connection) ends the program
// as a lost display does, with status 1 at once, but the line says what happened: the
// display is still there.
TEST_F(WindowTest, AWindowKilledAtTheDisplaySaysSo) {
    if (!in_path("xkill")) GTEST_SKIP() << "xkill is not installed (Debian package x11-utils)";
    LampScene lamps = scene("zeltavin");
    auto session = zeltavin_in_external_mode(lamps);
    ASSERT_TRUE(session);
    auto killed = run_tool({"xkill", "-id", session->window_id()}, {server_->display_env()});
    ASSERT_EQ(killed.status, 0) << killed.err;
    auto status = session->process().wait_for(2s);
    ASSERT_TRUE(status) << "still running after xkill";
    EXPECT_EQ(describe_status(*status), "exit status 1");
    EXPECT_EQ(session->standard_error(),
              "the window was closed by the display " + server_->display() + ", which ended its connection\n");
}

// Keys that give no character, as xdotool names them, and the scan code each gives
// after its 0. Modifiers held with them change nothing: by the console library's own
// shifted codes Alt+F2 would read as i and Alt+F10 as q.
struct NoCharacterKey {
    const char* key;
    int code;
};
constexpr NoCharacterKey kNoCharacterKeys[] = {
    {"Up", 72},     {"Down", 80},      {"Left", 75},      {"Right", 77},   {"Home", 71},
    {"End", 79},    {"Prior", 73},     {"Next", 81},      {"Insert", 82},  {"Delete", 83},
    {"F1", 59},     {"F5", 63},        {"F10", 68},       {"F12", 134},    {"KP_Home", 71},
    {"KP_Next", 81}, {"shift+Up", 72}, {"ctrl+Home", 71}, {"alt+F2", 60},  {"alt+F10", 68},
};

bool press_modifiers_alone(WindowSession& session, std::string& error) {
    for (const char* modifier : {"Shift_L", "Control_L", "Alt_L", "Shift_R", "Control_R"})
        if (!session.press(modifier, error)) return false;
    return true;
}

// Each key reaches getch as 0 and then its scan code; modifiers pressed alone before it
// give nothing. The probe prints the two codes it reads and ends.
TEST_F(WindowTest, KeysWithoutACharacterGiveZeroThenTheirScanCode) {
    for (const auto& c : kNoCharacterKeys) {
        SCOPED_TRACE(c.key);
        auto session = open(DISPLAY_PROBE, "display_probe", 1);
        ASSERT_TRUE(session);
        std::string error;
        ASSERT_TRUE(session->focus(error)) << error;
        ASSERT_TRUE(press_modifiers_alone(*session, error)) << error;
        // F11 switches full screen and back; it is no key either.
        if (&c == &kNoCharacterKeys[0]) {
            for (int i = 0; i < 2; ++i) ASSERT_TRUE(session->press("F11", error)) << error;
        }
        ASSERT_TRUE(session->press(c.key, error)) << error;
        auto status = session->process().wait_for(kExitTimeout);
        ASSERT_TRUE(status) << "still waiting for keys after " << c.key << "; " << session->output();
        EXPECT_EQ(describe_status(*status), "exit status 0") << session->output();
        const char codes[] = {'\0', '\n', 'g', 'o', 't', ' ', static_cast<char>(c.code), '\n'};
        EXPECT_EQ(session->standard_output(), "probe ready\ngot " + std::string(codes, sizeof codes));
    }
}

// Characters outside ASCII, typed: each is one key 0, as in the page, and never its bytes
// in another encoding. In Shift_JIS the full-width R is 0x82 0x71 and 0x71 is the timer
// panel's q; the hiragana a is 0x82 0xA0. The probe prints the first two codes it reads:
// the character's and then the z typed after it.
struct TypedCharacter {
    const char* name;
    const char* keysym;  // as xmodmap names it
    const char* text;    // UTF-8
};
constexpr TypedCharacter kTypedOutsideAscii[] = {
    {"full-width R", "UFF32", "\xEF\xBC\xB2"}, {"hiragana a", "U3042", "\xE3\x81\x82"},
    {"e acute", "eacute", "\xC3\xA9"},        {"full-width q", "UFF51", "\xEF\xBD\x91"},
    {"an emoji", "U1F600", "\xF0\x9F\x98\x80"},
};

TEST_F(WindowTest, ACharacterOutsideAsciiIsOneZero) {
    ASSERT_TRUE(in_path("xmodmap")) << "xmodmap is not installed (Debian package x11-xserver-utils)";
    for (const auto& c : kTypedOutsideAscii) {
        SCOPED_TRACE(c.name);
        // On a key of its own before the program starts: xdotool would otherwise map the
        // character for the moment it types it, and the program may read the map after
        // it is put back.
        auto mapped = run_tool({"xmodmap", "-e", std::string("keycode 248 = ") + c.keysym}, {server_->display_env()});
        ASSERT_EQ(mapped.status, 0) << mapped.err;
        auto session = open(DISPLAY_PROBE, "display_probe", 1);
        ASSERT_TRUE(session);
        std::string error;
        ASSERT_TRUE(session->focus(error)) << error;
        ASSERT_TRUE(session->type(std::string(c.text) + "z", error)) << error;
        auto status = session->process().wait_for(kExitTimeout);
        ASSERT_TRUE(status) << "still waiting for keys after " << c.name << " and z; " << session->output();
        EXPECT_EQ(describe_status(*status), "exit status 0") << session->output();
        EXPECT_EQ(session->standard_output(), std::string("probe ready\ngot \0\ngot z\n", 24));
    }
}

// The timer panel takes only i, e and q: none of these keys starts, stops or ends a
// countdown (Page Down's scan code is the letter Q, which is not q).
TEST_F(WindowTest, ZeltavinIgnoresKeysWithoutACharacter) {
    const int scale = 1;
    LampScene lamps = scene("zeltavin");
    ASSERT_FALSE(HasFailure());
    auto session = open(ZELTAVIN_PROGRAM, kZeltavinTitle, scale);
    ASSERT_TRUE(session);
    std::string error;
    ASSERT_TRUE(session->poll_until(external_mode(lamps, scale, nullptr), kStartTimeout, error)) << error;
    ASSERT_TRUE(session->focus(error)) << error;
    auto press_all = [&] {
        ASSERT_TRUE(press_modifiers_alone(*session, error)) << error;
        for (const auto& c : kNoCharacterKeys) ASSERT_TRUE(session->press(c.key, error)) << error;
    };

    press_all();
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(1s);
    auto external = session->shot(error);
    ASSERT_TRUE(external) << error;
    EXPECT_EQ(external_mode(lamps, scale, nullptr)(external->image), "") << "after the keys in external mode";

    ASSERT_TRUE(session->press("i", error)) << error;
    ASSERT_TRUE(session->poll_until(counting_below(lamps, scale, 30000), kChangeTimeout, error)) << error;
    press_all();
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(1s);
    auto counting = session->shot(error);
    ASSERT_TRUE(counting) << error;
    EXPECT_EQ(counting_below(lamps, scale, 30000)(counting->image), "") << "after the keys while counting";

    ASSERT_TRUE(session->press("q", error)) << error;
    expect_exit_zero(*session, "q");
}

// An arrow key is a key for "hit any key": the show starts on it. Its scan code is then
// waiting as the second key, so the program ends when the show is over.
TEST_F(WindowTest, MorviskStartsItsShowOnAnArrowKey) {
    const int scale = 1;
    LampScene lamps = scene("morvisk");
    ASSERT_FALSE(HasFailure());
    std::vector<int> all;
    for (const auto& lamp : lamps.lamps)
        if (std::find(all.begin(), all.end(), lamp.number) == all.end()) all.push_back(lamp.number);
    auto session = open(MORVISK_PROGRAM, kMorviskTitle, scale);
    ASSERT_TRUE(session);
    std::string error;
    auto all_dark = [&](const RgbImage& image) { return lamp_mismatches(image, lamps, scale, {}, all); };
    ASSERT_TRUE(session->poll_until(all_dark, kStartTimeout, error)) << "waiting for the first key: " << error;
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(press_modifiers_alone(*session, error)) << error;
    std::this_thread::sleep_for(500ms);
    auto waiting = session->shot(error);
    ASSERT_TRUE(waiting) << error;
    EXPECT_EQ(all_dark(waiting->image), "") << "a modifier alone started the show";

    auto pressed = Clock::now();
    ASSERT_TRUE(session->press("Up", error)) << error;
    ASSERT_TRUE(session->poll_until(lamp_is(lamps, scale, 1, LampState::lit), kChangeTimeout, error))
        << "after the arrow key: " << error;
    auto status = session->process().wait_for(10s);
    ASSERT_TRUE(status) << "still running after the show; " << session->output();
    EXPECT_EQ(describe_status(*status), "exit status 0");
    EXPECT_GE(Clock::now() - pressed, 2400ms) << "ended before the 50 steps were played";
}

// What a program does without its scene, headless: the reference for what it prints.
struct Outcome {
    std::string status, out, err;
};
Outcome run_without_scene(const std::string& program, const std::vector<std::string>& env) {
    TempDir empty("lamppanel-no-scene");
    Process::Options options;
    options.argv = {program};
    options.env = env;
    options.unset = {"PC98_SCALE", "PC98_FULLSCREEN", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XAUTHORITY"};
    options.cwd = empty.path();
    options.out = empty.path() / "stdout.txt";
    options.err = empty.path() / "stderr.txt";
    Process run(options);
    auto status = run.wait_for(kExitTimeout);
    return {status ? describe_status(*status) : "still running after " + std::to_string(kExitTimeout.count()) + " s",
            read_text(options.out), read_text(options.err)};
}

struct FailureCase {
    const char* name;
    const char* program;
    const char* title;
    bool by_close;  // ended by the window's close rather than a key
};

class FailureOnScreen : public WindowTest, public ::testing::WithParamInterface<FailureCase> {};

// A program that fails (here: no scene in its folder) keeps its window, the messages on
// the text screen over the empty page, until a key or the window's close; modifiers alone
// do not end it. It then ends with its own status, having printed what it prints headless.
TEST_P(FailureOnScreen, StaysUntilAKeyOrTheClose) {
    const auto& c = GetParam();
#ifndef WINDOW_CLOSE_TOOL
    if (c.by_close) GTEST_SKIP() << "built without Xlib: no way to send the close request";
#endif
    Outcome headless = run_without_scene(c.program, {"PC98_DISPLAY=headless", "PC98_POWEROFF=log"});
    ASSERT_EQ(headless.status, "exit status 1") << headless.err;
    TempDir empty("lamppanel-no-scene");
    WindowSession session(*server_, c.program, c.title, empty.path(), 1);
    std::string error;
    ASSERT_TRUE(session.start(error, kStartTimeout)) << error;

    const RgbImage black{640, 400, std::vector<std::uint32_t>(640 * 400, 0)};
    int text_pixels = 0;
    auto message = [&](const RgbImage& image) {
        std::string wrong = frame_differences(image, black, 1, 3, &text_pixels);
        if (wrong.empty() && text_pixels == 0) wrong = "no message on the text screen";
        return wrong;
    };
    auto shown = session.poll_until(message, kChangeTimeout, error);
    ASSERT_TRUE(shown) << error;
    ASSERT_TRUE(session.focus(error)) << error;
    ASSERT_TRUE(press_modifiers_alone(session, error)) << error;
    std::this_thread::sleep_for(1s);
    auto later = session.shot(error);
    ASSERT_TRUE(later) << "the window went without a key: " << error << "; " << session.output();
    EXPECT_TRUE(later->image == shown->image) << "the message did not stay: " << message(later->image);

    if (c.by_close) {
#ifdef WINDOW_CLOSE_TOOL
        ASSERT_TRUE(session.close_window(WINDOW_CLOSE_TOOL, error)) << error;
#endif
    } else {
        ASSERT_TRUE(session.press("space", error)) << error;
    }
    auto status = session.process().wait_for(kExitTimeout);
    ASSERT_TRUE(status) << "still there after " << (c.by_close ? "the close" : "a key");
    EXPECT_EQ(describe_status(*status), "exit status 1");
    EXPECT_EQ(session.standard_output(), headless.out);
    EXPECT_EQ(session.standard_error(), headless.err);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FailureOnScreen,
    ::testing::Values(FailureCase{"ZeltavinEndedByAKey", ZELTAVIN_PROGRAM, kZeltavinTitle, false},
                      FailureCase{"MorviskEndedByTheClose", MORVISK_PROGRAM, kMorviskTitle, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With an input script nobody is expected at the window: a failure ends the run at once.
TEST_F(WindowTest, FailureWithAnInputScriptEndsAtOnce) {
    Outcome scripted = run_without_scene(ZELTAVIN_PROGRAM, {server_->display_env(), "PC98_DISPLAY=window",
                                                            "PC98_POWEROFF=log", "PC98_INPUT=key:q"});
    EXPECT_EQ(scripted.status, "exit status 1") << scripted.err;
    EXPECT_NE(scripted.err.find("File 'zeltavin.mag' not found\n"), std::string::npos) << scripted.err;
}

#ifdef FRAME_PROBE
// One image the frame probe saw the panel send: when, and the colour (0xRRGGBB) at each
// point it was given.
struct ProbedFrame {
    Clock::time_point at;  // the probe reads CLOCK_MONOTONIC, the steady clock's own
    std::vector<std::uint32_t> colours;
};

// What LD_PRELOAD must hold to preload `library` into a panel: in a sanitized build the
// sanitizer's runtime must come first, so it goes before the library, found where this
// test (sanitized alike) has it loaded.
std::string preloads_with(const std::string& library) {
    if (!testing_support::kSanitized) return library;
    std::istringstream maps(read_text("/proc/self/maps"));
    for (std::string line; std::getline(maps, line);) {
        const std::size_t at = line.find('/');
        if (at == std::string::npos) continue;
        const std::string path = line.substr(at);
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name.starts_with("libasan.so") || name.starts_with("libtsan.so")) return path + ":" + library;
    }
    return library;
}

// The settings that preload the probe into a panel, logging to `log` the colours at the
// seed pixels of `lamps` (in a 1x window).
std::vector<std::string> frame_probe_settings(const std::filesystem::path& log, const std::vector<const Lamp*>& lamps) {
    std::string points;
    for (const Lamp* lamp : lamps) {
        if (!points.empty()) points += ' ';
        points += std::to_string(lamp->x) + "," + std::to_string(lamp->y);
    }
    return {"LD_PRELOAD=" + preloads_with(FRAME_PROBE), "LAMPPANEL_FRAME_LOG=" + log.string(),
            "LAMPPANEL_FRAME_POINTS=" + points};
}

// The probe's log, one entry per image sent with all `points` colours read.
std::vector<ProbedFrame> read_probed_frames(const std::filesystem::path& log, std::size_t points) {
    std::vector<ProbedFrame> frames;
    std::istringstream lines(read_text(log));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        long long nanoseconds = 0;
        if (!(fields >> nanoseconds)) continue;
        ProbedFrame frame{Clock::time_point(std::chrono::nanoseconds(nanoseconds)), {}};
        for (std::uint32_t colour = 0; fields >> std::hex >> colour;) frame.colours.push_back(colour);
        if (frame.colours.size() == points) frames.push_back(std::move(frame));
    }
    return frames;
}

// 'I' for a frame in counting mode, 'E' for external mode, 0 for neither, from its first
// two points (the seeds of `counting` and `external`).
char mode_of(const ProbedFrame& frame, const Lamp& counting, const Lamp& external) {
    if (frame.colours[0] == counting.lit && frame.colours[1] == external.dark) return 'I';
    if (frame.colours[0] == counting.dark && frame.colours[1] == external.lit) return 'E';
    return 0;
}
#endif

// The mode-change flicker on the real clock: i shows the counting mode, external mode
// once more for 10 ms, then counting; e the other way round. Over 20 starts and 20 stops
// every one of the 40 flickers reaches a frame the window sends (read by a probe in the
// panel at lamps 1 and 2), as in the headless snapshots.
TEST_F(WindowTest, EveryModeChangeFlickerIsDrawn) {
#ifndef FRAME_PROBE
    GTEST_SKIP() << "built without the X11 headers: no probe to read the frames";
#else
    LampScene lamps = scene("zeltavin");
    ASSERT_FALSE(HasFailure());
    const Lamp& counting = *lamps.numbered(1).at(0);
    const Lamp& external = *lamps.numbered(2).at(0);
    TempDir logs("lamppanel-frames");
    const auto log = logs.path() / "frames.txt";
    auto session = std::make_unique<WindowSession>(*server_, ZELTAVIN_PROGRAM, kZeltavinTitle, kAssets, 1);
    session->set_environment(frame_probe_settings(log, {&counting, &external}));
    std::string error;
    ASSERT_TRUE(session->start(error, kStartTimeout)) << error;
    ASSERT_TRUE(session->poll_until(external_mode(lamps, 1, nullptr), kStartTimeout, error)) << error;
    ASSERT_TRUE(session->focus(error)) << error;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(session->press("i", error)) << error;
        std::this_thread::sleep_for(600ms);  // past the 350 ms pause, counting
        ASSERT_TRUE(session->press("e", error)) << error;
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(session->press("q", error)) << error;
    expect_exit_zero(*session, "q");

    // The modes the frames show, each run of frames in one mode counted once.
    std::string modes;
    const std::vector<ProbedFrame> probed = read_probed_frames(log, 2);
    const int frames = static_cast<int>(probed.size());
    for (const ProbedFrame& frame : probed) {
        const char mode = mode_of(frame, counting, external);
        if (mode != 0 && (modes.empty() || modes.back() != mode)) modes += mode;
    }
    ASSERT_FALSE(modes.empty()) << "no frame read: " << frames << " lines";
    // External at the start, then each start and each stop three changes of mode with
    // its flicker drawn, one without.
    const int changes = static_cast<int>(modes.size()) - 1;
    const int drawn = (changes - 2 * kRounds) / 2;
    std::printf("mode-change flickers drawn: %d of %d (%d images sent, modes %s)\n", drawn, 2 * kRounds, frames,
                modes.c_str());
    RecordProperty("flickers_drawn", drawn);
    EXPECT_EQ(modes.front(), 'E');
    EXPECT_EQ(drawn, 2 * kRounds) << modes;
#endif
}

// A start typed during a stop's mode change, e then i within 20 ms: the i waits for the
// stop's two 10 ms pauses, then starts the count at once. Read by the frame probe
// (lamps 1 and 2, and the minute digit's top segment, lit for the frozen 5 and dark for
// the running 4), each round's first counting frame comes within a display frame or
// two of the mode changes' pauses (2 x 20 ms, then 350 ms with the count frozen), and
// the count goes on showing until the next round. A key the window's idle wait slept
// past came up to a second late.
class StartDuringStop : public WindowTest, public ::testing::WithParamInterface<bool> {
protected:
    std::vector<std::string> server_options() const override {
        if (GetParam()) return {};
        return {"-extension", "MIT-SHM"};
    }
};

TEST_P(StartDuringStop, CountsAtOnce) {
#ifndef FRAME_PROBE
    GTEST_SKIP() << "built without the X11 headers: no probe to read the frames";
#else
    LampScene lamps = scene("zeltavin");
    ASSERT_FALSE(HasFailure());
    const Lamp& counting = *lamps.numbered(1).at(0);
    const Lamp& external = *lamps.numbered(2).at(0);
    const Lamp& minute_top = *lamps.numbered(testing_support::segment_lamp(0, 0)).at(0);
    TempDir logs("lamppanel-frames");
    const auto log = logs.path() / "frames.txt";
    auto session = std::make_unique<WindowSession>(*server_, ZELTAVIN_PROGRAM, kZeltavinTitle, kAssets, 1);
    session->set_environment(frame_probe_settings(log, {&counting, &external, &minute_top}));
    std::string error;
    ASSERT_TRUE(session->start(error, kStartTimeout)) << error;
    ASSERT_TRUE(session->poll_until(external_mode(lamps, 1, nullptr), kStartTimeout, error)) << error;
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("i", error)) << error;
    std::this_thread::sleep_for(600ms);  // past the 350 ms pause, counting
    constexpr int kRounds = 20;
    std::vector<Clock::time_point> pressed;
    for (int round = 0; round < kRounds; ++round) {
        pressed.push_back(Clock::now());
        // The i anywhere in the stop's 20 ms, round after round.
        ASSERT_TRUE(session->press_each({"e", "i"}, error, std::chrono::milliseconds(round % 5 * 5))) << error;
        std::this_thread::sleep_for(900ms);
    }
    pressed.push_back(Clock::now());
    ASSERT_TRUE(session->press("q", error)) << error;
    expect_exit_zero(*session, "q");

    const std::vector<ProbedFrame> frames = read_probed_frames(log, 3);
    ASSERT_FALSE(frames.empty()) << "no frame read";
    // Counting mode with the minute digit at 4: the count is running.
    auto running = [&](const ProbedFrame& frame) {
        return mode_of(frame, counting, external) == 'I' && frame.colours[2] == minute_top.dark;
    };
    // The program's own pauses from e to the count, and what the window may add to them:
    // a frame or two, and the time xdotool takes to start and type.
    constexpr auto kPauses = 2 * 20ms + 350ms;
    constexpr auto kLooseBound = 300ms;
    int late = 0;
    double slowest = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        auto from = std::find_if(frames.begin(), frames.end(), [&](const ProbedFrame& f) { return f.at >= pressed[round]; });
        auto to = std::find_if(from, frames.end(), [&](const ProbedFrame& f) { return f.at >= pressed[round + 1]; });
        // The stop's flicker shows the running count; the start's first frame the frozen 5.
        auto started = std::find_if(from, to, [&](const ProbedFrame& f) {
            return mode_of(f, counting, external) == 'I' && f.colours[2] == minute_top.lit;
        });
        ASSERT_NE(started, to) << "no frame of the start after e and i";
        auto counted = std::find_if(started, to, running);
        ASSERT_NE(counted, to) << "no counting frame after e and i";
        const double after = milliseconds(counted->at - pressed[round]);
        slowest = std::max(slowest, after);
        if (counted->at - pressed[round] > kPauses + kLooseBound) ++late;
        EXPECT_LE(after, milliseconds(kPauses + kLooseBound)) << "the count first showed " << after << " ms after e";
        EXPECT_TRUE(running(*std::prev(to))) << "the round's last frame is not a running count";
    }
    std::printf("e then i: counting late in %d of %d rounds, the slowest %.0f ms after e\n", late, kRounds, slowest);
    RecordProperty("rounds_late", late);
#endif
}

INSTANTIATE_TEST_SUITE_P(Frames, StartDuringStop, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("through_shared_memory") : std::string("through_the_socket");
});

// Mode changes over and over, each shown with the right lamps (the frozen external mode
// every time, still there once the mode change's flicker is over), then a few seconds of
// counting that keep wall-clock time in the window. The latency of a key and the CPU of
// counting are figures: bench/window measures them.
TEST_F(WindowTest, CountingKeepsTheClockThroughModeChanges) {
    const int scale = 1;
    LampScene lamps = scene("zeltavin");
    RgbImage reference = zeltavin_external_reference();
    ASSERT_FALSE(HasFailure());
    auto session = open(ZELTAVIN_PROGRAM, kZeltavinTitle, scale);
    ASSERT_TRUE(session);
    std::string error;
    ASSERT_TRUE(session->poll_until(external_mode(lamps, scale, &reference), kStartTimeout, error)) << error;
    ASSERT_TRUE(session->focus(error)) << error;

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(session->press("i", error)) << error;
        ASSERT_TRUE(session->poll_until(counting_below(lamps, scale, 30000), kChangeTimeout, error)) << error;
        ASSERT_TRUE(session->press("e", error)) << error;
        auto stopped = session->poll_until(external_mode(lamps, scale, &reference), kChangeTimeout, error);
        ASSERT_TRUE(stopped) << error;
        std::this_thread::sleep_until(stopped->taken + 300ms);
        auto later = session->shot(error);
        ASSERT_TRUE(later) << error;
        EXPECT_EQ(external_mode(lamps, scale, &reference)(later->image), "") << "300 ms after external mode showed";
    }

    // The count on screen is a running one once it has fallen below the first it showed
    // (the first may be the last frame of the mode change).
    ASSERT_TRUE(session->press("i", error)) << error;
    auto first = session->poll_until(counting_below(lamps, scale, 30000), kChangeTimeout, error);
    ASSERT_TRUE(first) << error;
    auto start = session->poll_until(
        counting_below(lamps, scale, count_of(read_digits(first->image, lamps, scale))), kChangeTimeout, error);
    ASSERT_TRUE(start) << error;
    std::this_thread::sleep_until(start->taken + 3s);
    auto end = session->poll_until(counting_below(lamps, scale, 30000), kChangeTimeout, error);
    ASSERT_TRUE(end) << error;
    // Each shot shows the screen of a moment while it was taken, and the frame on the
    // screen may be a frame or two behind the count.
    constexpr double kFramesBehind = 5;  // hundredths
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const double shortest = seconds(end->taken - start->done), longest = seconds(end->done - start->taken);
    const int fell =
        count_of(read_digits(start->image, lamps, scale)) - count_of(read_digits(end->image, lamps, scale));
    EXPECT_GE(fell, 100 * shortest - kFramesBehind) << "in " << shortest << " to " << longest << " s";
    EXPECT_LE(fell, 100 * longest + kFramesBehind) << "in " << shortest << " to " << longest << " s";

    ASSERT_TRUE(session->press("q", error)) << error;
    expect_exit_zero(*session, "q");
}

// The chime in a window: SDL's disk audio driver writes what the device plays to a file,
// so the tones can be found there; a driver that does not exist leaves the panel without
// sound, which it says once, and the countdown runs on to time-up all the same.
constexpr int kTimeUpLampNumber = 5;

TEST_F(WindowTest, ChimePlaysThroughTheAudioDevice) {
    LampScene lamps = scene("zeltavin");
    ASSERT_FALSE(HasFailure());
    auto session = std::make_unique<WindowSession>(*server_, ZELTAVIN_PROGRAM, kZeltavinTitle, kAssets, 1);
    const std::filesystem::path audio = session->folder() / "audio.raw";
    session->set_environment({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string()});
    session->set_arguments({"-chime", "-go", "-limit", "1", "-volume", "100"});
    std::string error;
    ASSERT_TRUE(session->start(error, kStartTimeout)) << error;
    ASSERT_TRUE(session->poll_until(lamp_is(lamps, 1, kTimeUpLampNumber, LampState::lit), kStartTimeout, error))
        << error;
    std::this_thread::sleep_for(1500ms);  // the time-up call is 1.25 s long
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("q", error)) << error;
    expect_exit_zero(*session, "q");
    // SDL's disk driver announces itself on standard error; the panel adds nothing.
    EXPECT_EQ(session->standard_error().find("no sound"), std::string::npos) << session->standard_error();
    // Signed 16-bit samples: the square wave sits at a quarter of full scale at 100 %.
    const testing_support::Bytes bytes = testing_support::read_bytes(audio);
    long loud = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (sample == 8192 || sample == -8192) ++loud;
    }
    // The time-up call alone holds 1.15 s of tone; at 48 kHz most of that is full height.
    EXPECT_GT(loud, 40000) << bytes.size() << " bytes written";
}

TEST_F(WindowTest, NoAudioDeviceIsOneNoticeAndTheTimerRunsOn) {
    LampScene lamps = scene("zeltavin");
    ASSERT_FALSE(HasFailure());
    auto session = std::make_unique<WindowSession>(*server_, ZELTAVIN_PROGRAM, kZeltavinTitle, kAssets, 1);
    session->set_environment({"SDL_AUDIODRIVER=no-such-driver"});
    session->set_arguments({"-chime", "-go", "-limit", "1"});
    std::string error;
    ASSERT_TRUE(session->start(error, kStartTimeout)) << error;
    ASSERT_TRUE(session->poll_until(lamp_is(lamps, 1, kTimeUpLampNumber, LampState::lit), kStartTimeout, error))
        << error;
    ASSERT_TRUE(session->focus(error)) << error;
    ASSERT_TRUE(session->press("q", error)) << error;
    expect_exit_zero(*session, "q");
    const std::string err = session->standard_error();
    EXPECT_EQ(err.rfind("no sound: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("; the timer runs on silently\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace window_test
