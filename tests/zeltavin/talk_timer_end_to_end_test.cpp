// The talk timer's additions in the real program, headless on the virtual clock: the
// chimes at the passes their lamps light in, the blink and the fade at time-up, time past
// zero, the talk keys and the start at once. Each is off unless asked for.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <sstream>

#include "fixture_scene.h"
#include "png_read.h"
#include "tests/zeltavin/run_program.h"

namespace {

using e2e::Outcome;
using e2e::PanelView;
using e2e::RunRequest;
using Lamps = std::vector<int>;

constexpr int kTimeUpLamp = 5;
constexpr int kCountingLamp = 8;
constexpr int kLastMinuteLamp = 9;
const Lamps kExternalLamps = {2, 7};
const Lamps kCountingLamps = {1, 8};
const Lamps kLastMinuteLamps = {1, 8, 9};
const Lamps kTimeUpLamps = {1, 5, 9};
const char* const kLastMinuteSound = "sound: last minute";
const char* const kTimeUpSound = "sound: time up";

bool Lit(const PanelView& view, int lamp) {
    return std::find(view.lit.begin(), view.lit.end(), lamp) != view.lit.end();
}

std::string SnapName(const std::string& prefix, int k) {
    std::string name = prefix;
    name += std::to_string(k);
    name += ".png";
    return name;
}

// "snap:<prefix>0 wait:<step> snap:<prefix>1 ..." for `count` snapshots.
std::string SnapSeries(const std::string& prefix, int count, int step_ms) {
    std::ostringstream s;
    for (int k = 0; k < count; ++k) {
        if (k > 0) s << " wait:" << step_ms;
        s << " snap:" << SnapName(prefix, k);
    }
    return s.str();
}

class TalkTimerEndToEnd : public ::testing::Test {
protected:
    void Start(const RunRequest& request) { run_ = e2e::RunZeltavin(request); }
    PanelView Panel(const std::string& name) {
        auto view = e2e::ReadPanel(run_, name);
        if (!view) {
            ADD_FAILURE() << "no snapshot " << name << " in " << run_.dir << "\nstderr: " << run_.err;
            return PanelView{"-----", {}, false};
        }
        return *view;
    }
    // The first of `count` snapshots "<prefix>K.png" whose panel satisfies `shows`, or -1.
    int FirstShowing(const std::string& prefix, int count, const std::function<bool(const PanelView&)>& shows) {
        for (int k = 0; k < count; ++k)
            if (shows(Panel(SnapName(prefix, k)))) return k;
        return -1;
    }
    Outcome run_;
};

std::string ArgsName(const std::vector<std::string>& args, int index) {
    std::string name;
    for (const std::string& arg : args) {
        for (char c : arg)
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        name += '_';
    }
    return name + std::to_string(index);
}

struct SoundCase {
    std::vector<std::string> args;
    int last_minute;
    int time_up;
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    for (const std::string& arg : c.args) *os << arg << ' ';
}

class SoundTable : public TalkTimerEndToEnd, public ::testing::WithParamInterface<SoundCase> {};

// A countdown of 61 s through its last minute and time-up, then 2 s at time-up.
TEST_P(SoundTable, EachChosenSoundRingsOnceAndNoneWithoutTheChime) {
    std::vector<std::string> args = {"-limit", "61"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    Start({args, "wait:20 key:i wait:63500 snap:up.png key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    EXPECT_FALSE(Lit(Panel("up.png"), kCountingLamp)) << "at time-up";
    EXPECT_EQ(e2e::Occurrences(run_.err, kLastMinuteSound), GetParam().last_minute) << run_.err;
    EXPECT_EQ(e2e::Occurrences(run_.err, kTimeUpSound), GetParam().time_up) << run_.err;
    EXPECT_EQ(e2e::Occurrences(run_.err, "sound:"), GetParam().last_minute + GetParam().time_up) << run_.err;
    EXPECT_EQ(e2e::Occurrences(run_.err, "no sound"), 0) << "headless has nothing to open: " << run_.err;
}

INSTANTIATE_TEST_SUITE_P(
    TalkTimerSounds, SoundTable,
    ::testing::Values(SoundCase{{}, 0, 0}, SoundCase{{"-blink", "-over", "-talk", "-volume", "80"}, 0, 0},
                      SoundCase{{"-chime"}, 1, 1}, SoundCase{{"-chime", "both"}, 1, 1},
                      SoundCase{{"-chime", "last"}, 1, 0}, SoundCase{{"-chime", "up"}, 0, 1},
                      SoundCase{{"-volume", "0", "-chime"}, 1, 1}),
    [](const auto& info) { return ArgsName(info.param.args, static_cast<int>(info.index)); });

struct InstantCase {
    const char* name;
    std::vector<std::string> args;
    int lamp;          // the lamp whose lighting rings the sound
    int search_from;   // ms after the start key where 1 ms snapshots begin
    const char* sound;
};

class SoundInstantTable : public TalkTimerEndToEnd, public ::testing::WithParamInterface<InstantCase> {};

// The lamp lights in the pass just before the first snapshot that shows it lit (T). A
// run that quits at T - 1 ms ends before that pass and has no sound; one that quits at T
// ends after it and has the sound: it rang in the very pass that lit the lamp.
TEST_P(SoundInstantTable, RingsInThePassThatLightsItsLamp) {
    const InstantCase& c = GetParam();
    const std::string lead = "wait:20 key:i wait:" + std::to_string(c.search_from);
    Start({c.args, lead + " " + SnapSeries("s", 400, 1) + " key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    const int first = FirstShowing("s", 400, [&](const PanelView& v) { return Lit(v, c.lamp); });
    ASSERT_GT(first, 0) << "the lamp did not light within the snapshots";
    for (int quit_at : {first - 1, first}) {
        Start({c.args, lead + " wait:" + std::to_string(quit_at) + " key:q"});
        ASSERT_EQ(run_.exit_status, 0) << run_.err;
        EXPECT_EQ(e2e::Occurrences(run_.err, c.sound), quit_at == first ? 1 : 0)
            << "quit " << quit_at << " ms after the lamp's first dark snapshot region began\n" << run_.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TalkTimerSoundInstants, SoundInstantTable,
    ::testing::Values(InstantCase{"last_minute", {"-limit", "61", "-chime"}, kLastMinuteLamp, 900, kLastMinuteSound},
                      InstantCase{"time_up", {"-limit", "2", "-chime"}, kTimeUpLamp, 1900, kTimeUpSound}),
    [](const auto& info) { return std::string(info.param.name); });

// With -limit 1 time-up comes about 1030 ms after the start key: series of snapshots
// begin 300 ms before.
constexpr int kSeriesStep = 10;
const std::string kToTimeUp = "wait:20 key:i wait:700 ";

struct BlinkCase {
    const char* name;
    std::vector<std::string> args;
    bool digits_blink;
};

class BlinkTable : public TalkTimerEndToEnd, public ::testing::WithParamInterface<BlinkCase> {};

// -limit 1: time-up about 1 s after the key. Seen every 10 ms for 2 s from then, TIME
// UP is lit for 250 ms, dark for 250 ms, and so on: two flashes a second.
TEST_P(BlinkTable, TimeUpBlinksTwiceASecond) {
    std::vector<std::string> args = {"-limit", "1"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    Start({args, kToTimeUp + SnapSeries("b", 260, kSeriesStep) + " key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    const int up = FirstShowing("b", 260, [](const PanelView& v) { return v.digits == "00000"; });
    ASSERT_GT(up, 0);
    ASSERT_LT(up + 200, 260);
    std::vector<int> runs;  // lengths of the lit and dark runs, first lit
    bool lit = true;
    for (int k = up; k < up + 200; ++k) {
        const PanelView v = Panel(SnapName("b", k));
        if (runs.empty() || Lit(v, kTimeUpLamp) != lit) {
            if (!runs.empty()) lit = !lit;
            runs.push_back(0);
        }
        ASSERT_EQ(Lit(v, kTimeUpLamp), lit) << "at snapshot " << k;
        ++runs.back();
        EXPECT_EQ(Lit(v, 1) && Lit(v, kLastMinuteLamp) && !Lit(v, kCountingLamp), true) << k;
        const std::string digits = !GetParam().digits_blink || lit ? "00000" : "?????";
        EXPECT_EQ(v.digits, digits) << "at snapshot " << k;
    }
    ASSERT_GE(runs.size(), 8u);
    EXPECT_TRUE(Lit(Panel(SnapName("b", up)), kTimeUpLamp)) << "time-up starts lit";
    // Every whole run (not the last, cut off by the end of the series) lasts 250 ms.
    for (std::size_t r = 0; r + 1 < runs.size(); ++r) EXPECT_EQ(runs[r], 25) << "run " << r;
}

INSTANTIATE_TEST_SUITE_P(TalkTimerBlink, BlinkTable,
                         ::testing::Values(BlinkCase{"lamp", {"-blink"}, false},
                                           BlinkCase{"lamp_and_digits", {"-blink", "-digits"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Lit pixels of a lamp's 6x6 block in the test scene, in one snapshot.
int LitPixels(const Outcome& run, const std::string& name, int lamp) {
    const auto snapshot = testing_support::read_screen_snapshot(run.dir + "/" + name);
    if (!snapshot) return -1;
    const fixture::Lamp at = fixture::FindLamp(lamp);
    int lit = 0;
    for (int y = at.y - 2; y < at.y + 4; ++y)
        for (int x = at.x - 2; x < at.x + 4; ++x) lit += snapshot->lit(x, y) ? 1 : 0;
    return lit;
}

// The gentle choice: from time-up TIME UP dims to about a quarter of its pixels over a
// second and brightens back over the next, never dark and never a jump; -fade wins over
// a -blink beside it. With -digits the digits fade alike.
TEST_F(TalkTimerEndToEnd, FadeDimsAndBrightensWithoutAFlash) {
    Start({{"-limit", "1", "-blink", "-fade", "-digits"}, kToTimeUp + SnapSeries("f", 260, kSeriesStep) + " key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    constexpr int kBlockPixels = 36;
    int up = -1;
    for (int k = 0; k < 260 && up < 0; ++k)
        if (LitPixels(run_, SnapName("f", k), kTimeUpLamp) > 0) up = k;
    ASSERT_GT(up, 0);
    ASSERT_LT(up + 200, 260);
    int dimmest = kBlockPixels, previous = LitPixels(run_, SnapName("f", up), kTimeUpLamp);
    EXPECT_GE(previous, kBlockPixels - 3) << "time-up starts at full brightness";
    for (int k = up + 1; k < up + 200; ++k) {
        const int lit = LitPixels(run_, SnapName("f", k), kTimeUpLamp);
        EXPECT_GE(lit, 6) << "at snapshot " << k << ": the lamp never goes dark";
        EXPECT_LE(std::abs(lit - previous), 6) << "at snapshot " << k << ": no jump in brightness";
        // A lit segment of the digits (the zeros' top) fades with the lamp; its block sits
        // elsewhere on the dither's grid, so a few pixels more or less.
        EXPECT_NEAR(LitPixels(run_, SnapName("f", k), 101), lit, 4) << "at snapshot " << k;
        dimmest = std::min(dimmest, lit);
        previous = lit;
    }
    EXPECT_LE(dimmest, kBlockPixels / 3);
    const int half_way = LitPixels(run_, SnapName("f", up + 100), kTimeUpLamp);
    EXPECT_LE(half_way, kBlockPixels / 3) << "dimmest one second after time-up";
    EXPECT_GE(LitPixels(run_, SnapName("f", up + 199), kTimeUpLamp), kBlockPixels - 4) << "bright again after two";
}

// Stopped while dim, the 8s' segments that were lit at time-up are lit whole again.
TEST_F(TalkTimerEndToEnd, StopAfterAFadeLightsTheEightsWhole) {
    Start({{"-limit", "1", "-fade", "-digits"}, "wait:20 key:i wait:2000 snap:dim.png key:e wait:200 snap:ext.png key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    constexpr int kTopOfFirstDigit = 101;
    EXPECT_LT(LitPixels(run_, "dim.png", kTopOfFirstDigit), 20);
    EXPECT_EQ(Panel("ext.png").digits, "88888");
    for (const fixture::Lamp& lamp : fixture::PanelLamps()) {
        if (lamp.number < 100) continue;
        EXPECT_EQ(LitPixels(run_, "ext.png", lamp.number), 36) << "segment " << lamp.number;
    }
}

// -over: the digits count up from time-up, 0:01.00 a second later, with TIME UP lit;
// at 9:59.99 past zero they stop there. e goes back to external mode and i starts the
// whole limit again.
TEST_F(TalkTimerEndToEnd, OverCountsUpPastZeroAndStopsAtTheTop) {
    Start({{"-limit", "1", "-over"},
           "wait:20 key:i wait:1000 " + SnapSeries("o", 60, 1) + " wait:900 " + SnapSeries("sec", 120, 1) +
               " wait:600000 snap:top.png wait:60000 snap:later.png key:e wait:200 snap:ext.png key:i wait:100 "
               "snap:again.png key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    const int up = FirstShowing("o", 60, [](const PanelView& v) { return Lit(v, kTimeUpLamp); });
    ASSERT_GE(up, 1) << "time-up within the first series";
    EXPECT_EQ(Panel(SnapName("o", up)).digits, "00000");
    // The second series starts 959 ms after the first snapshot of the first.
    const int one_second = up + 1000 - 959;
    ASSERT_LT(one_second, 120);
    ASSERT_GE(one_second, 0);
    const PanelView second = Panel(SnapName("sec", one_second));
    EXPECT_EQ(second.digits, "00100") << "one second after time-up";
    EXPECT_EQ(second.lit, kTimeUpLamps);
    for (const char* name : {"top.png", "later.png"}) {
        const PanelView top = Panel(name);
        EXPECT_EQ(top.digits, "95999") << name;
        EXPECT_EQ(top.lit, kTimeUpLamps) << name;
    }
    EXPECT_EQ(Panel("ext.png").lit, kExternalLamps);
    const PanelView again = Panel("again.png");
    EXPECT_EQ(again.digits, "00100");
    EXPECT_EQ(again.lit, kCountingLamps);
}

// -talk, Space: the count stands still and COUNTING is dark until the next Space.
TEST_F(TalkTimerEndToEnd, SpaceHoldsAndResumesTheCount) {
    Start({{"-talk", "-limit", "90"},
           "wait:20 key:i wait:1000 key:space wait:100 snap:held.png wait:2000 snap:still.png key:space wait:100 "
           "snap:resumed.png wait:1000 snap:later.png key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    const PanelView held = Panel("held.png"), still = Panel("still.png");
    EXPECT_EQ(held.lit, Lamps{1});
    EXPECT_EQ(still.lit, Lamps{1});
    EXPECT_EQ(held.digits, still.digits);
    // Held 1 s after the key, the clock having started 30 ms after it.
    EXPECT_NEAR(held.Count(), 9000 - 99, 3) << held.digits;
    const PanelView resumed = Panel("resumed.png"), later = Panel("later.png");
    EXPECT_EQ(resumed.lit, kCountingLamps);
    EXPECT_NEAR(resumed.Count(), held.Count() - 10, 2);
    EXPECT_NEAR(later.Count(), resumed.Count() - 100, 2);
}

struct MinuteCase {
    const char* name;
    std::vector<std::string> args;
    std::string keys;  // typed 1 s after the start key, 10 ms apart
    int count;         // hundredths 100 ms after the keys, within 3 and a tick a key
    Lamps lit;
};

class MinuteTable : public TalkTimerEndToEnd, public ::testing::WithParamInterface<MinuteCase> {};

TEST_P(MinuteTable, PlusAndMinusChangeTheCountByAMinuteWithinItsRange) {
    std::string script = "wait:20 key:i wait:1000";
    for (char key : GetParam().keys) script += std::string(" key:") + key + " wait:10";
    script += " wait:100 snap:after.png key:q";
    std::vector<std::string> args = {"-talk"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    Start({args, script});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    const PanelView after = Panel("after.png");
    const int keys = static_cast<int>(GetParam().keys.size());
    EXPECT_NEAR(after.Count(), GetParam().count, 3 + keys) << after.digits;
    EXPECT_EQ(after.lit, GetParam().lit);
}

// The snapshot comes 1110 ms after the start key (plus 10 ms a key beyond the first),
// the clock having started 30 ms after it: 108 hundredths gone.
INSTANTIATE_TEST_SUITE_P(
    TalkTimerMinutes, MinuteTable,
    ::testing::Values(MinuteCase{"plus", {"-limit", "90"}, "+", 9000 + 6000 - 108, kCountingLamps},
                      MinuteCase{"minus_into_the_last_minute", {"-limit", "90"}, "-", 9000 - 6000 - 108, kLastMinuteLamps},
                      MinuteCase{"plus_out_of_the_last_minute", {"-limit", "30"}, "+", 3000 + 6000 - 108, kCountingLamps},
                      MinuteCase{"plus_stops_at_the_top", {"-limit", "590"}, "++", 59999 - 11, kCountingLamps},
                      MinuteCase{"minus_stops_at_the_bottom", {"-limit", "90"}, "--", 0, kTimeUpLamps}),
    [](const auto& info) { return std::string(info.param.name); });

// In external mode + and - change the count the next start takes.
TEST_F(TalkTimerEndToEnd, PlusAndMinusInExternalModeChangeTheNextStart) {
    Start({{"-talk", "-limit", "90"},
           "wait:20 key:+ key:+ key:- wait:100 snap:ext.png key:i wait:100 snap:start.png wait:400 key:e wait:300 "
           "key:- key:- key:- key:i wait:100 snap:least.png key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    EXPECT_EQ(Panel("ext.png").digits, "88888");
    EXPECT_EQ(Panel("start.png").digits, "23000");
    EXPECT_EQ(Panel("least.png").digits, "00001");
}

struct KeyCase {
    const char* name;
    std::vector<std::string> args;
    std::string start, stop;  // script keys
    bool acts;
};

class ClickerTable : public TalkTimerEndToEnd, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ClickerTable, ClickerAndCapsLockKeysStartAndStop) {
    const KeyCase& c = GetParam();
    Start({c.args, "wait:20 key:" + c.start + " wait:500 snap:started.png key:" + c.stop +
                       " wait:200 snap:stopped.png key:" + c.start + " wait:500 snap:again.png key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    EXPECT_EQ(Panel("started.png").lit, c.acts ? kCountingLamps : kExternalLamps);
    EXPECT_EQ(Panel("stopped.png").lit, kExternalLamps);
    EXPECT_EQ(Panel("again.png").lit, c.acts ? kCountingLamps : kExternalLamps);
}

INSTANTIATE_TEST_SUITE_P(
    TalkTimerKeys, ClickerTable,
    ::testing::Values(KeyCase{"page_down_starts_page_up_stops", {"-talk"}, "pagedown", "pageup", true},
                      KeyCase{"b_toggles", {"-talk"}, "b", "b", true},
                      KeyCase{"full_stop_toggles", {"-talk"}, ".", ".", true},
                      KeyCase{"caps_lock", {"-talk"}, "I", "E", true},
                      KeyCase{"clicker_without_talk", {}, "pagedown", "pageup", false},
                      KeyCase{"b_without_talk", {}, "b", "b", false},
                      KeyCase{"space_without_talk", {"-limit", "90"}, "space", "space", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TalkTimerEndToEnd, CapsLockQuitEndsTheProgram) {
    Start({{"-talk"}, "wait:20 key:i wait:500 key:Q wait:100 snap:late.png"});
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    EXPECT_EQ(e2e::Occurrences(run_.err, "input script exhausted"), 0);
}

// -go counts from the start without a key (and without the key's flicker); -note keeps
// the power source in charge.
TEST_F(TalkTimerEndToEnd, GoCountsAtOnce) {
    // Snapshots before the scene is on screen show no lamp at all.
    Start({{"-go", "-limit", "90"}, SnapSeries("g", 100, 1) + " wait:1000 snap:run.png key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    int shown = 0;
    for (int k = 0; k < 100; ++k) {
        const PanelView v = Panel(SnapName("g", k));
        if (v.lit.empty()) continue;
        ++shown;
        EXPECT_EQ(v.lit, kCountingLamps) << k;
        EXPECT_EQ(v.digits, "13000") << k;
    }
    EXPECT_GT(shown, 50);
    const PanelView run = Panel("run.png");
    EXPECT_EQ(run.lit, kCountingLamps);
    EXPECT_NEAR(run.Count(), 9000 - 100, 10) << run.digits;

    Start({{"-go", "-note"}, "wait:200 snap:mains.png key:q", "ac"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    EXPECT_EQ(Panel("mains.png").lit, kExternalLamps);
}

}  // namespace
