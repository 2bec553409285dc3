// The real timer program, headless on the virtual clock, driven by an input script;
// the panel is read back from its snapshots of the test scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "case_names.h"
#include "tests/zeltavin/run_program.h"

namespace {

using e2e::PanelView;
using e2e::Outcome;
using e2e::RunRequest;
using Lamps = std::vector<int>;

const Lamps kExternalLamps = {2, 7};
const Lamps kCountingLamps = {1, 8};
const Lamps kLastMinuteLamps = {1, 8, 9};
const Lamps kTimeUpLamps = {1, 5, 9};

// run_ holds the latest run, and Panel reads its snapshots from there, so a test calls Start
// before its first Panel.
class ZeltavinEndToEnd : public ::testing::Test {
protected:
    Outcome Start(const RunRequest& request) {
        run_ = e2e::RunZeltavin(request);
        return run_;
    }
    PanelView Panel(const std::string& name) {
        auto view = e2e::ReadPanel(run_, name);
        // A missing snapshot is reported without ending the test. The panel returned instead has
        // digits and lamps that match no expectation here, so checks on them fail too.
        if (!view) {
            ADD_FAILURE() << "no snapshot " << name << " in " << run_.dir << "\nstderr: " << run_.err;
            return PanelView{"-----", {}, false};
        }
        EXPECT_TRUE(view->decoration_lit) << name << ": a picture pixel outside every lamp went dark";
        return *view;
    }
    Outcome run_;
};

// "snap:<prefix>0 wait:<step> snap:<prefix>1 ..." for `count` snapshots.
std::string SnapSeries(const std::string& prefix, int count, int step_ms) {
    // SnapSeries("p", 3, 2) gives " snap:p0.png wait:2 snap:p1.png wait:2 snap:p2.png": the wait
    // stands only between snapshots, and the text starts with a space but ends without one, so
    // callers add theirs before the next step.
    std::ostringstream s;
    for (int k = 0; k < count; ++k) {
        if (k > 0) s << " wait:" << step_ms;
        s << " snap:" << prefix << k << ".png";
    }
    return s.str();
}

TEST_F(ZeltavinEndToEnd, NoOptionsStartsInExternalModeAndCountsFromFiveMinutes) {
    Start({{}, "wait:50 snap:ext.png key:i wait:100 snap:start.png wait:2000 snap:run.png key:q"});
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    PanelView ext = Panel("ext.png");
    EXPECT_EQ(ext.digits, "88888");
    EXPECT_EQ(ext.lit, kExternalLamps);
    PanelView start = Panel("start.png");  // inside the 350 ms pause: the full limit
    EXPECT_EQ(start.digits, "50000");
    EXPECT_EQ(start.lit, kCountingLamps);
    // i at 50 ms, the clock starts about 30 ms later: about 207 hundredths gone by 2150 ms.
    PanelView run = Panel("run.png");
    // Five minutes are 30000 hundredths. From 80 ms to 2150 ms is 2070 ms, or 207 of them, which
    // leaves 29793, shown as 4:57.93 or "45793"; the margin of 4 covers the rough start time.
    EXPECT_NEAR(run.Count(), 30000 - 207, 4) << run.digits;
    EXPECT_EQ(run.lit, kCountingLamps);
    EXPECT_EQ(e2e::Occurrences(run_.err, "power-off requested"), 0);
}

// Built step by step: GCC 12 warns falsely (-Wrestrict) on "p" + to_string(k) + ".png".
std::string SnapName(const char* prefix, int k) {
    std::string name = prefix;
    name += std::to_string(k);
    name += ".png";
    return name;
}

// `digits` is one digit of minutes, two of seconds and two of hundredths: 90 s is 1:30.00, hence
// "13000".
struct LimitCase {
    std::vector<std::string> args;
    const char* digits;
};

// GoogleTest finds this overload through the argument's type, so it has to stay in the namespace
// of LimitCase.
void PrintTo(const LimitCase& c, std::ostream* os) {
    for (const std::string& arg : c.args) *os << arg << ' ';
}

class LimitTable : public ZeltavinEndToEnd, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitTable, CountdownStartsAtTheLimit) {
    RunRequest request{GetParam().args, "wait:20 key:i wait:100 snap:start.png key:q"};
    Start(request);
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    EXPECT_EQ(Panel("start.png").digits, GetParam().digits);
}

// 599 s shows as 9:59.00, while 600 and 100000 are held at 9:59.99. Zero, a negative number, a
// word or no value give the default five minutes, "1.5" counts as 1 s, a last -limit without a
// value leaves the earlier 90 in force, and unknown words are passed over.
INSTANTIATE_TEST_SUITE_P(
    ZeltavinLimits, LimitTable,
    ::testing::Values(LimitCase{{"-limit", "90"}, "13000"}, LimitCase{{"-limit", "599"}, "95900"},
                      LimitCase{{"-limit", "600"}, "95999"}, LimitCase{{"-limit", "100000"}, "95999"},
                      LimitCase{{"-limit", "0"}, "50000"}, LimitCase{{"-limit", "abc"}, "50000"},
                      LimitCase{{"-limit"}, "50000"}, LimitCase{{"-limit", "90", "-limit"}, "13000"},
                      LimitCase{{"-limit", "-off"}, "50000"}, LimitCase{{"-limit", "-5"}, "50000"},
                      LimitCase{{"-limit", "1.5"}, "00100"}, LimitCase{{"junk", "-limit", "7", "x"}, "00700"}),
    [](const auto& info) { return testing_support::command_line_case_name(info.param.args, info.index); });

TEST_F(ZeltavinEndToEnd, LastMinuteLampLightsAtFiftyNineNinetyNine) {
    // -limit 90: 8999 when the clock starts (about 50 ms), 5999 about 30 s later.
    Start({{"-limit", "90"}, "wait:20 key:i wait:29900 " + SnapSeries("p", 120, 2) + " key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    bool saw_above = false, saw_5999 = false;
    for (int k = 0; k < 120; ++k) {
        PanelView v = Panel(SnapName("p", k));
        const int count = v.Count();
        ASSERT_GE(count, 0) << v.digits;
        EXPECT_EQ(v.lit, count < 6000 ? kLastMinuteLamps : kCountingLamps) << "at " << v.digits;
        // Both counts must turn up, or snapshots from one side alone could satisfy the lamp check
        // without showing the change.
        saw_above |= count == 6000;
        saw_5999 |= count == 5999;
    }
    EXPECT_TRUE(saw_above);
    EXPECT_TRUE(saw_5999);
}

TEST_F(ZeltavinEndToEnd, ShortLimitLightsTheLastMinuteLampRightAfterThePause) {
    Start({{"-limit", "30"}, "wait:20 key:i wait:100 snap:pause.png wait:300 snap:after.png key:q"});
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    PanelView pause = Panel("pause.png");
    EXPECT_EQ(pause.digits, "03000");
    EXPECT_EQ(pause.lit, kCountingLamps);  // the start requests it dark
    PanelView after = Panel("after.png");
    // A 30 s limit starts below 6000 and never crosses it, so lamp 9 has to light without that
    // crossing.
    EXPECT_EQ(after.lit, kLastMinuteLamps);
    // after.png is taken at 420 ms and the clock starts near 50 ms: 370 ms, or 37 hundredths, are
    // gone although the digits stood still during the pause.
    EXPECT_NEAR(after.Count(), 3000 - 37, 4) << after.digits;
}

TEST_F(ZeltavinEndToEnd, KeysThatDoNotApplyAreDropped) {
    // e in external mode, i while counting, and upper-case keys change nothing.
    Start({{},
           "wait:20 key:e key:I key:E key:Q wait:100 snap:ext.png key:i wait:100 snap:start.png "
           "wait:900 key:i key:I key:Q wait:100 snap:counting.png wait:1000 snap:still.png key:E "
           "wait:100 snap:stillcounting.png key:e wait:200 snap:stopped.png key:q"});
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    PanelView ext = Panel("ext.png");
    EXPECT_EQ(ext.digits, "88888");
    EXPECT_EQ(ext.lit, kExternalLamps);
    EXPECT_EQ(Panel("start.png").digits, "50000");
    // i at 1140 ms did not restart: the count went on from the first start (about 1190 ms).
    PanelView counting = Panel("counting.png");
    // Had the second i restarted the count, this snapshot, 100 ms later, would fall in a fresh
    // pause and read 30000, far outside the margin around 29891.
    EXPECT_NEAR(counting.Count(), 30000 - 109, 5) << counting.digits;
    EXPECT_EQ(counting.lit, kCountingLamps);
    // These two checks compare with the count just read, so the uncertain start time drops out:
    // 1000 ms further is 100 hundredths, and 100 ms more after E makes 110.
    EXPECT_NEAR(Panel("still.png").Count(), counting.Count() - 100, 2);
    EXPECT_NEAR(Panel("stillcounting.png").Count(), counting.Count() - 110, 2);
    PanelView stopped = Panel("stopped.png");
    EXPECT_EQ(stopped.digits, "88888");
    EXPECT_EQ(stopped.lit, kExternalLamps);
}

TEST_F(ZeltavinEndToEnd, TimeUpThenStopAndStartAgainFromTheFullLimit) {
    Start({{"-limit", "2"},
           "wait:20 key:i wait:2500 snap:up.png wait:500 snap:up2.png key:e wait:200 snap:ext.png key:i "
           "wait:100 snap:again.png wait:500 snap:running.png key:q"});
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    for (const char* name : {"up.png", "up2.png"}) {
        PanelView up = Panel(name);
        EXPECT_EQ(up.digits, "00000") << name;
        EXPECT_EQ(up.lit, kTimeUpLamps) << name;
    }
    PanelView ext = Panel("ext.png");
    EXPECT_EQ(ext.digits, "88888");
    EXPECT_EQ(ext.lit, kExternalLamps);
    PanelView again = Panel("again.png");
    EXPECT_EQ(again.digits, "00200");
    EXPECT_EQ(again.lit, kCountingLamps);
    PanelView running = Panel("running.png");
    // running.png comes 600 ms after the key. With the clock starting about 30 ms late, some 57
    // hundredths are gone, and 200 - 57 = 143 lies well within the bounds.
    EXPECT_GT(running.Count(), 100);
    EXPECT_LT(running.Count(), 170);
    EXPECT_EQ(running.lit, kLastMinuteLamps);
}

TEST_F(ZeltavinEndToEnd, KeysTypedDuringTheStartPauseAreTakenInOrderAfterIt) {
    // e and i arrive in the pause: afterwards the panel stops, then starts afresh.
    Start({{}, "wait:20 key:i wait:100 key:e key:i wait:500 snap:restarted.png key:q"});
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    PanelView v = Panel("restarted.png");
    // At 620 ms the outcomes differ: if both keys were lost, the first count would be running
    // below 30000; i before e would end in external mode; e and then i puts a second start pause
    // here, with the full limit.
    EXPECT_EQ(v.digits, "50000");
    EXPECT_EQ(v.lit, kCountingLamps);
}

// The sequence of modes over a run of snapshots, repeats folded: "E" external, "I" internal.
std::string ModeTrail(const std::function<std::optional<PanelView>(int)>& view, int count) {
    std::string trail;
    for (int k = 0; k < count; ++k) {
        auto v = view(k);
        // A missing snapshot ends the trail with "!", which no expected trail contains, so the
        // comparison fails and shows how far it got.
        if (!v) return trail + "!";
        // '?' stands for any other set of lamps, such as a mix of the two modes.
        char mode = v->lit == kExternalLamps ? 'E' : v->lit == kCountingLamps ? 'I' : '?';
        if (trail.empty() || trail.back() != mode) trail += mode;
    }
    return trail;
}

TEST_F(ZeltavinEndToEnd, KeyStartAndStopFlicker) {
    // Snapshots 1 ms apart, beginning right at each key, catch changes too short for a single
    // look. The 1000 ms in between let the start pause run out, so e is acted on at once.
    Start({{}, "wait:20 key:i " + SnapSeries("on", 40, 1) + " wait:1000 key:e " + SnapSeries("off", 60, 1) +
                   " key:q"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    auto on = [&](int k) { return e2e::ReadPanel(run_, SnapName("on", k)); };
    auto off = [&](int k) { return e2e::ReadPanel(run_, SnapName("off", k)); };
    EXPECT_EQ(ModeTrail(on, 40), "EIEI");
    EXPECT_EQ(ModeTrail(off, 60), "IEIE");
}

TEST_F(ZeltavinEndToEnd, NoteFollowsThePowerSourceWithoutFlicker) {
    // The last field is the power source at the start. With -note the power: steps change the
    // mode, so each key is sent where it must have no effect, and a snapshot after it checks that.
    Start({{"-note"},
           "wait:20 key:i wait:100 snap:ac.png power:battery " + SnapSeries("on", 40, 1) +
               " wait:1000 key:e wait:100 snap:keyed.png power:ac " + SnapSeries("off", 40, 1) +
               " key:i wait:200 snap:ac2.png key:q",
           "ac"});
    ASSERT_EQ(run_.exit_status, 0) << run_.err;
    EXPECT_EQ(Panel("ac.png").lit, kExternalLamps);  // i dropped
    auto on = [&](int k) { return e2e::ReadPanel(run_, SnapName("on", k)); };
    auto off = [&](int k) { return e2e::ReadPanel(run_, SnapName("off", k)); };
    EXPECT_EQ(ModeTrail(on, 40), "EI");
    EXPECT_EQ(Panel("on39.png").digits, "50000");
    EXPECT_EQ(Panel("keyed.png").lit, kCountingLamps);  // e dropped
    EXPECT_EQ(ModeTrail(off, 40), "IE");
    PanelView ac2 = Panel("ac2.png");
    EXPECT_EQ(ac2.digits, "88888");
    EXPECT_EQ(ac2.lit, kExternalLamps);
}

TEST_F(ZeltavinEndToEnd, NoteStartedOnBatteryCountsAtOnceAndRestartsAfterTimeUp) {
    // No key starts this run: the battery does it, and its return at 1700 ms starts a second count
    // after time-up.
    Start({{"-note", "-limit", "1"},
           "wait:100 snap:first.png wait:1500 snap:up.png power:ac wait:100 snap:ext.png power:battery "
           "wait:100 snap:again.png key:q",
           "battery"});
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    PanelView first = Panel("first.png");
    EXPECT_EQ(first.digits, "00100");
    EXPECT_EQ(first.lit, kCountingLamps);
    EXPECT_EQ(Panel("up.png").lit, kTimeUpLamps);
    EXPECT_EQ(Panel("ext.png").lit, kExternalLamps);
    EXPECT_EQ(Panel("again.png").digits, "00100");
    EXPECT_EQ(e2e::Occurrences(run_.err, "power-off requested"), 0);
}

struct PowerOffCase {
    std::vector<std::string> args;
    std::string power;
    int requests;
};

void PrintTo(const PowerOffCase& c, std::ostream* os) {
    for (const std::string& arg : c.args) *os << arg << ' ';
    *os << "on " << c.power;
}

class PowerOffTable : public ZeltavinEndToEnd, public ::testing::WithParamInterface<PowerOffCase> {};

TEST_P(PowerOffTable, TimeUpAsksToPowerOffOnlyWithOffAndNote) {
    // Time-up at about 1 s, then 2 s more of passes at time-up, each issuing the request.
    RunRequest request{GetParam().args, "wait:20 key:i wait:3000 snap:up.png key:q", GetParam().power};
    Start(request);
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    EXPECT_EQ(Panel("up.png").lit, kTimeUpLamps);
    // Counting the messages, rather than looking for one, catches a message repeated on later
    // passes during those 2 s.
    EXPECT_EQ(e2e::Occurrences(run_.err, "power-off requested"), GetParam().requests) << run_.err;
}

INSTANTIATE_TEST_SUITE_P(ZeltavinPowerOff, PowerOffTable,
                         ::testing::Values(PowerOffCase{{"-off", "-limit", "1"}, "ac", 0},
                                           PowerOffCase{{"-note", "-limit", "1"}, "battery", 0},
                                           PowerOffCase{{"-off", "-note", "-limit", "1"}, "battery", 1},
                                           PowerOffCase{{"-limit", "1", "-note", "-off"}, "battery", 1}),
                         [](const auto& info) { return testing_support::command_line_case_name(info.param.args, info.index); });

// Each entry into time-up asks once, however many passes it lasts: back on mains and on
// the battery again, the second time-up asks again.
TEST_F(ZeltavinEndToEnd, EachTimeUpAsksToPowerOffOnce) {
    // Each battery stretch lasts 2500 ms, so the 1 s count leaves over a second at time-up, in
    // which a repeated request would push the total above 2.
    Start({{"-off", "-note", "-limit", "1"},
           "wait:2500 snap:first.png power:ac wait:200 snap:mains.png power:battery wait:2500 snap:second.png key:q",
           "battery"});
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    EXPECT_EQ(Panel("first.png").lit, kTimeUpLamps);
    EXPECT_EQ(Panel("mains.png").lit, kExternalLamps);
    EXPECT_EQ(Panel("second.png").lit, kTimeUpLamps);
    EXPECT_EQ(e2e::Occurrences(run_.err, "power-off requested"), 2) << run_.err;
}

TEST_F(ZeltavinEndToEnd, QuitWhileCountingEndsTheProgramAtOnce) {
    Start({{}, "wait:20 key:i wait:500 key:q wait:100 snap:late.png"});
    EXPECT_EQ(run_.exit_status, 0) << run_.err;
    // A script read past q would leave one of two signs: the message that it ran out, or late.png.
    EXPECT_EQ(run_.err.find("input script exhausted"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(run_.dir + "/late.png"));
}

TEST_F(ZeltavinEndToEnd, MissingSceneEndsWithStatusOne) {
    RunRequest request{{"-limit", "10"}, "key:q"};
    // In the other tests q ends the program with 0, so a status of 1 comes from the absent scene.
    request.with_scene = false;
    Start(request);
    EXPECT_EQ(run_.exit_status, 1) << run_.err;
}

}  // namespace
