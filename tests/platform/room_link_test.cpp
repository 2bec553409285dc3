// The panel's end of the room link, against the real programs run headless on the
// virtual clock: the test plays the room server on the other end of a socket pair
// (sends keys and limits, reads frames and status) and compares with runs whose keys are
// typed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/room_link.h"
#include "fake_room.h"
#include "files.h"
#include "fixture_scene.h"
#include "headless_run.h"
#include "panel_view.h"
#include "png_read.h"
#include "process.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using testing_support::Process;

namespace {

using Bytes = std::vector<std::uint8_t>;

using Frame = testing_support::FakeRoom::Frame;
using testing_support::FakeRoom;

// The two programs the tests run: timer stands for ZELTAVIN_PROGRAM and sequence for
// MORVISK_PROGRAM. The choice decides both the binary and the files put in its scratch folder, so
// a new value needs a branch in binary() and in scene_folder().
enum class Program { timer, sequence };

const char* binary(Program program) { return program == Program::timer ? ZELTAVIN_PROGRAM : MORVISK_PROGRAM; }

// A scratch folder with the program's scene: the timer's test scene, the sequence's shipped one.
std::shared_ptr<testing_support::TempDir> scene_folder(Program program) {
    // Shared ownership lets LinkRun keep the folder after this helper returns; the snapshots are
    // read from it once the program has ended, and the folder object lives as long as some run
    // still holds it.
    auto folder = std::make_shared<testing_support::TempDir>("room-link");
    if (program == Program::timer) {
        std::string error;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // return a folder. A failed write is recorded as a test failure and the run goes on.
        EXPECT_TRUE(fixture::WriteScene(folder->path().string(), error)) << error;
    } else {
        for (const char* name : {"morvisk.mag", "morvisk.hsp"})
            fs::copy_file(fs::path(LAMPPANEL_SOURCE_DIR) / "assets" / name, folder->path() / name);
    }
    return folder;
}

// What is left of a finished run. The status stays -1 unless the program exited normally, so a
// test that asks for 0 also catches a program that hung or was killed by a signal.
struct LinkRun {
    int status = -1;
    std::string err;
    std::shared_ptr<testing_support::TempDir> folder;
    // A file that cannot be opened reads as no bytes, the same as an empty one. Two missing
    // snapshots would therefore compare equal, which is why a caller that compares files checks
    // one of them for emptiness first.
    Bytes file(const std::string& name) const {
        std::ifstream in(folder->path() / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program with its keys typed from the script alone.
LinkRun run_typed(Program program, const std::string& script, const std::vector<std::string>& args = {}) {
    LinkRun run{.status = -1, .err = {}, .folder = scene_folder(program)};
    const auto finished = testing_support::run_headless(binary(program), run.folder->path(), script, args);
    run.status = finished.status;
    run.err = finished.err;
    return run;
}

// The program linked to `room`; `serve` plays the server while it runs.
LinkRun run_linked(Program program, FakeRoom& room, const std::string& script, const std::function<void(FakeRoom&)>& serve,
               const std::vector<std::string>& args = {}, const std::vector<std::string>& more_env = {}) {
    // The steps run in a fixed order: start the child with its end of the socket pair, tell the
    // room the end was handed over, play the server, wait for the exit, then read stderr. The
    // program's errors are read only after the wait, when its output is complete.
    LinkRun run{.status = -1, .err = {}, .folder = scene_folder(program)};
    Process::Options options;
    options.argv = {binary(program)};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = testing_support::headless_env(script);
    // The environment names the descriptor by number, and keep_fd below names the same one, so the
    // number still means this socket inside the child. The two must stay in step.
    options.env.push_back("PC98_ROOM_FD=" + std::to_string(room.program_end()));
    options.env.insert(options.env.end(), more_env.begin(), more_env.end());
    options.cwd = run.folder->path();
    options.keep_fd = room.program_end();
    options.err = run.folder->path() / "stderr.txt";
    Process child(options);
    room.handed_over();
    // This runs to its end on the test's own thread before the wait starts. The 60 s limit covers
    // only the wait after it, so a serve that blocks forever would hang the test.
    serve(room);
    const auto status = child.wait_for(std::chrono::seconds(60));
    EXPECT_TRUE(status.has_value()) << "the linked program did not end";
    if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
    run.err = read_text(options.err);
    EXPECT_TRUE(room.closed_within(std::chrono::seconds(5))) << "the program's end of the link stayed open";
    return run;
}

// The screen as the frames stamped before `instant_ms` build it, RGBA.
Bytes screen_before(const std::vector<Frame>& frames, std::uint32_t instant_ms) {
    // All bytes start at zero, alpha included. A snapshot's pixels have alpha 255, so a pixel that
    // no frame has covered differs from the snapshot even where the picture is black.
    Bytes screen(std::size_t{room_link::screen_width} * room_link::screen_height * 4, 0);
    for (const Frame& frame : frames) {
        // Stopping at the first late frame relies on the frames being in order of their time
        // stamps. A frame stamped exactly at the instant is left out: for 500, one stamped 499 is
        // drawn and one stamped 500 is not.
        if (frame.head.time_ms >= instant_ms) break;
        // Copies one row of the frame at a time, since a frame narrower than the screen is not
        // contiguous in it. On a 640-pixel-wide screen, row 0 of a frame at (8,16) lands at byte
        // (16 * 640 + 8) * 4 = 40992.
        for (int row = 0; row < frame.head.height; ++row)
            std::memcpy(&screen[(std::size_t(frame.head.y + row) * room_link::screen_width + frame.head.x) * 4],
                        &frame.rgba[std::size_t(row) * frame.head.width * 4], std::size_t(frame.head.width) * 4);
    }
    return screen;
}

// A snapshot's pixels in RGBA, the palette's colours opaque.
Bytes snapshot_rgba(const fs::path& path) {
    // An unreadable snapshot becomes an empty screen, which same_screen reports as a difference in
    // sizes, so a missing file fails the comparison instead of crashing it.
    auto png = testing_support::read_screen_snapshot(path.string());
    if (!png) return {};
    Bytes out;
    for (std::uint8_t index : png->indices) {
        const auto& colour = png->palette.at(index);
        out.insert(out.end(), {colour[0], colour[1], colour[2], 255});
    }
    return out;
}

// Where two screens first differ, for a message.
testing::AssertionResult same_screen(const Bytes& expected, const Bytes& actual) {
    // The loop below indexes both buffers with one counter, so it may only run when their sizes
    // are equal.
    if (expected.size() != actual.size())
        return testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
    for (std::size_t i = 0; i < expected.size(); i += 4)
        if (std::memcmp(&expected[i], &actual[i], 4) != 0) {
            // Four bytes make a pixel and 640 pixels a row: byte 2568 is pixel 642, reported as
            // (2,1).
            const std::size_t pixel = i / 4;
            return testing::AssertionFailure() << "first difference at (" << pixel % 640 << "," << pixel / 640 << ")";
        }
    return testing::AssertionSuccess();
}

// Reads the panel back from a snapshot. The callback tells the reader which pixel to look at for
// each lamp, taken from the same fixture that wrote the timer's scene. The result may be empty, so
// callers check it before use.
std::optional<e2e::PanelView> timer_panel(const LinkRun& run, const std::string& name) {
    return e2e::ReadPanelFile((run.folder->path() / name).string(), [](int number) {
        const fixture::Lamp lamp = fixture::FindLamp(number);
        return e2e::LampPixel{lamp.x, lamp.y};
    });
}

// What a remote sends, and the typed run it stands for: `linked` holds a wait:room where
// `typed` types the key, and the snapshots of both runs are the same files.
struct SameRunCase {
    // This also becomes the last part of the test's name, so it must be unique among the cases and
    // hold only letters, digits and underscores.
    const char* name;
    Program program;
    std::vector<std::string> args;
    const char* typed;
    const char* linked;
    // Whole encoded messages, in sending order. Each case has as many of them as its linked script
    // has wait:room steps.
    std::vector<Bytes> sent;
    std::vector<std::string> snapshots;
};

class RoomLinkSameRun : public testing::TestWithParam<SameRunCase> {};

// Runs the script twice, once with typed keys and once with the keys coming over the link, and
// compares the snapshot files byte for byte. That is possible because both runs use the virtual
// clock, where equal waits end at equal times.
TEST_P(RoomLinkSameRun, AKeyFromTheRoomAndTheSameKeyTypedGiveTheSameRun) {
    const SameRunCase& c = GetParam();
    const LinkRun typed = run_typed(c.program, c.typed, c.args);
    FakeRoom room;
    const LinkRun linked = run_linked(c.program, room, c.linked, [&](FakeRoom& r) {
        // The messages go out one after another without waiting for the script to ask. They may
        // arrive long before the program reaches its wait:room, so the script and not the sender
        // decides when each one counts.
        for (const Bytes& message : c.sent) r.send(message);
    }, c.args);
    ASSERT_EQ(typed.status, 0) << typed.err;
    ASSERT_EQ(linked.status, 0) << linked.err;
    for (const std::string& snapshot : c.snapshots) {
        const Bytes a = typed.file(snapshot), b = linked.file(snapshot);
        // Checking the typed run's file is enough: if it has bytes and the linked run's file is
        // missing, the equality below fails.
        ASSERT_FALSE(a.empty()) << snapshot;
        EXPECT_EQ(a, b) << snapshot << " differs between the typed and the linked run";
    }
    EXPECT_TRUE(room.stream_sound());
}

// In a linked script wait:room must cost no clock time, or the snapshots would shift. In
// timer_preset both runs take p0.png at 100 + 200 = 300 ms, although the linked one passes two
// wait:room steps. The typed run has nothing in place of the limit message, so that case also
// needs 30000, five minutes in hundredths of a second, to be the limit the timer starts with.
INSTANTIATE_TEST_SUITE_P(
    Runs, RoomLinkSameRun,
    testing::Values(
        SameRunCase{"timer_start_and_stop", Program::timer, {},
                    "wait:300 snap:a0.png key:i wait:200 snap:a1.png wait:1500 snap:a2.png key:e wait:200 snap:a3.png key:q",
                    "wait:300 snap:a0.png wait:room wait:200 snap:a1.png wait:1500 snap:a2.png wait:room wait:200 snap:a3.png "
                    "wait:room",
                    {room_link::encode_key('i'), room_link::encode_key('e'), room_link::encode_key('q')},
                    {"a0.png", "a1.png", "a2.png", "a3.png"}},
        // A remote's preset in external mode: the limit, then i.
        SameRunCase{"timer_preset", Program::timer, {},
                    "wait:100 key:i wait:200 snap:p0.png wait:1000 snap:p1.png key:q",
                    "wait:100 wait:room wait:room wait:200 snap:p0.png wait:1000 snap:p1.png key:q",
                    {room_link::encode_limit(30000), room_link::encode_key('i')}, {"p0.png", "p1.png"}},
        SameRunCase{"sequence", Program::sequence, {},
                    "wait:100 key:x wait:1000 snap:s0.png wait:2000 snap:s1.png key:y",
                    "wait:100 wait:room wait:1000 snap:s0.png wait:2000 snap:s1.png wait:room",
                    {room_link::encode_key('x'), room_link::encode_key('y')}, {"s0.png", "s1.png"}}),
    [](const testing::TestParamInfo<SameRunCase>& info) { return std::string(info.param.name); });

TEST(RoomLink, FramesStampedBeforeAnInstantShowTheSnapshotOfThatInstant) {
    FakeRoom room;
    const LinkRun run = run_linked(Program::timer, room,
                               "wait:200 snap:f0.png wait:room wait:300 snap:f1.png wait:1000 snap:f2.png wait:6000 "
                               "snap:f3.png key:e wait:100 snap:f4.png key:q",
                               [](FakeRoom& r) { r.send_key('i'); });
    ASSERT_EQ(run.status, 0) << run.err;
    const auto frames = room.frames();
    ASSERT_FALSE(frames.empty());
    // The first frame is the whole screen.
    EXPECT_EQ(frames[0].head.x, 0);
    EXPECT_EQ(frames[0].head.y, 0);
    EXPECT_EQ(frames[0].head.width, 640);
    EXPECT_EQ(frames[0].head.height, 400);
    // The running sum of the script's waits, with wait:room adding nothing: 200, then 200 + 300 =
    // 500, 1500, 7500 and 7600. A change to a wait in the script must be carried over here. Key e
    // is typed at the very instant f3.png is taken, so only frames stamped strictly before 7500
    // belong to that picture.
    const std::pair<const char*, std::uint32_t> instants[] = {
        {"f0.png", 200}, {"f1.png", 500}, {"f2.png", 1500}, {"f3.png", 7500}, {"f4.png", 7600}};
    for (const auto& [name, ms] : instants)
        EXPECT_TRUE(same_screen(snapshot_rgba(run.folder->path() / name), screen_before(frames, ms))) << name;
    // Later frames carry only what changed: the count's digits, not the whole screen.
    EXPECT_LT(frames.back().head.height, 400);
}

// The modes in the order the statuses name them, each once.
std::vector<std::string> modes_of(const std::vector<std::string>& statuses) {
    std::vector<std::string> modes;
    for (const std::string& status : statuses) {
        const auto at = status.find(R"("mode":")");
        if (at == std::string::npos) continue;
        // Skips the 8 characters of the key, its colon and the opening quote. In {"mode":"done"}
        // the key is found at 1, the word starts at 9, the closing quote is at 13, and 13 - 9 = 4
        // characters are taken.
        const auto start = at + 8;
        std::string mode = status.substr(start, status.find('"', start) - start);
        // Only neighbouring repeats are folded, so a mode the program comes back to is listed
        // again: external, external, counting, external gives external, counting, external.
        if (modes.empty() || modes.back() != mode) modes.push_back(mode);
    }
    return modes;
}

TEST(RoomLink, StatusNamesTheTimersModeInWordsWithTheCountAndTheLimit) {
    FakeRoom room;
    // The limit of 65 s is reported as 6500 hundredths. It leaves 5 s of plain counting before the
    // last minute, and the wait of 70 s outlasts it by 5 s, so the run passes through time up
    // before key e brings it back to external. The server side sends nothing and only listens.
    const LinkRun run = run_linked(Program::timer, room, "wait:100 key:i wait:70000 key:e wait:100 key:q",
                               [](FakeRoom&) {}, {"-limit", "65"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto statuses = room.statuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(modes_of(statuses),
              (std::vector<std::string>{"external", "counting", "last minute", "time up", "external"}));
    EXPECT_TRUE(statuses.front().starts_with(
        R"({"program":"zeltavin","mode":"external","remaining":6500,"limit":6500,"lamps":[2,7,101,)"))
        << statuses.front();
    const auto up = std::find_if(statuses.begin(), statuses.end(),
                                 [](const std::string& s) { return s.find("time up") != std::string::npos; });
    // Must hold before the iterator is dereferenced below: with no such status it would point past
    // the end.
    ASSERT_NE(up, statuses.end());
    EXPECT_NE(up->find(R"("remaining":0,"limit":6500,"lamps":[1,5,9,)"), std::string::npos) << *up;
    // Each status differs from the one before: nothing is sent twice.
    for (std::size_t i = 1; i < statuses.size(); ++i) EXPECT_NE(statuses[i], statuses[i - 1]);
}

TEST(RoomLink, StatusNamesWhereTheSequenceStands) {
    FakeRoom room;
    const LinkRun run = run_linked(Program::sequence, room, "wait:100 key:x wait:4000 key:y", [](FakeRoom&) {});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto statuses = room.statuses();
    EXPECT_EQ(modes_of(statuses), (std::vector<std::string>{"waiting", "playing", "done"}));
    ASSERT_FALSE(statuses.empty());
    // The whole status is compared here, not just its beginning: before the start the list of
    // lamps is empty, and there is no count or limit in it.
    EXPECT_EQ(statuses.front(), R"({"program":"morvisk","mode":"waiting","lamps":[]})");
}

TEST(RoomLink, ALimitFromTheRoomTakesEffectAtTheNextStart) {
    FakeRoom room;
    // The limit comes while the five-minute count runs: it goes on; the next start uses it.
    const LinkRun run = run_linked(Program::timer, room,
                               "wait:100 key:i wait:500 wait:room wait:100 snap:c0.png key:e wait:100 key:i wait:100 "
                               "snap:c1.png key:q",
                               [](FakeRoom& r) { r.send(room_link::encode_limit(6000)); });
    ASSERT_EQ(run.status, 0) << run.err;
    const auto during = timer_panel(run, "c0.png"), next = timer_panel(run, "c1.png");
    ASSERT_TRUE(during && next);
    // c0.png is taken about 600 ms after the start, so a five-minute count still stands near
    // 29940. Had the new limit of 6000 cut into the running count, the value would be far below
    // 29000.
    EXPECT_GT(during->Count(), 29000) << during->digits;
    // One minute, 6000 hundredths of a second, shows on the panel as a 1 followed by 00 and 00.
    EXPECT_EQ(next->digits, "10000");
    const auto statuses = room.statuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_NE(statuses.back().find(R"("limit":6000)"), std::string::npos) << statuses.back();
}

// What a server may not send: each closes the link, and nothing after it reaches the program.
struct BadMessageCase {
    const char* name;
    Bytes bytes;
};

// Builds a message head of one type byte and a four-byte length, lowest byte first: 5000 is 0x1388
// and gives 88 13 00 00. The declared length and the number of payload bytes are separate
// arguments, so a head can promise more than follows it. The payload is filled with q, the key
// that ends these scripts, so a byte wrongly taken for a key would cut the run short.
Bytes header(std::uint8_t type, std::uint32_t length, std::size_t payload_bytes = 0) {
    Bytes out(5 + payload_bytes, 'q');
    out[0] = type;
    out[1] = length & 0xff;
    out[2] = (length >> 8) & 0xff;
    out[3] = (length >> 16) & 0xff;
    out[4] = (length >> 24) & 0xff;
    return out;
}

class RoomLinkBadMessage : public testing::TestWithParam<BadMessageCase> {};

TEST_P(RoomLinkBadMessage, ClosesTheLinkAndThePanelRunsOnAsWithoutARoom) {
    const char* kScript = "wait:100 snap:h0.png key:i wait:500 snap:h1.png key:e wait:100 snap:h2.png key:q";
    const LinkRun typed = run_typed(Program::timer, kScript);
    FakeRoom room;
    // kScript + 9 drops its first step, "wait:100 ", which is 9 characters long. The replacement
    // waits 50 + 50 ms around the wait:room, so h0.png is again taken at 100 ms. Changing the
    // first step of kScript means changing both the 9 and the two waits. The script gets past
    // wait:room although no valid message comes: the closing of the link has to end that wait too.
    const LinkRun linked = run_linked(Program::timer, room, std::string("wait:50 wait:room wait:50 ") + (kScript + 9),
                                  [&](FakeRoom& r) {
                                      Bytes bytes = GetParam().bytes;
                                      const Bytes q = room_link::encode_key('q');  // must never arrive
                                      bytes.insert(bytes.end(), q.begin(), q.end());
                                      r.send(bytes);
                                  });
    ASSERT_EQ(linked.status, 0) << linked.err;
    // The whole of stderr is compared, so the message must appear once and nothing may be printed
    // beside it.
    EXPECT_EQ(linked.err, "room: the server sent a malformed or oversized message; the room is closed\n");
    for (const char* snapshot : {"h0.png", "h1.png", "h2.png"})
        EXPECT_EQ(typed.file(snapshot), linked.file(snapshot)) << snapshot;
}

// The two oversized cases send a head without its payload, so the refusal has to come from the
// declared length, before that many bytes arrive. In the other four the length matches the
// payload, and what is wrong is the type or the size for that type.
INSTANTIATE_TEST_SUITE_P(
    Messages, RoomLinkBadMessage,
    testing::Values(BadMessageCase{"unknown_type", header(99, 0)},
                    BadMessageCase{"oversized_key", header(16, 5000)},
                    BadMessageCase{"oversized_frame", header(1, 640 * 400 * 4 + 17)},
                    BadMessageCase{"key_of_two_bytes", header(16, 2, 2)},
                    BadMessageCase{"limit_of_three_bytes", header(17, 3, 3)},
                    BadMessageCase{"status_from_the_server", header(2, 2, 2)}),
    [](const testing::TestParamInfo<BadMessageCase>& info) { return std::string(info.param.name); });

TEST(RoomLink, WithoutARoomTheProgramsSettingsAndScriptAreRefusedClearly) {
    struct Case {
        const char* script;
        std::vector<std::string> env;
        const char* err;
    } cases[] = {
        {"wait:room", {}, "PC98_INPUT: wait:room needs a room (PC98_ROOM_FD)\n"},
        {"key:q", {"PC98_ROOM_FD=three"}, "PC98_ROOM_FD: unknown value 'three' (expected a file descriptor's number)\n"},
        {"key:q", {"PC98_ROOM_FD=0"}, "PC98_ROOM_FD: 0 is not an open socket\n"},
    };
    for (const Case& c : cases) {
        const auto folder = scene_folder(Program::timer);
        testing_support::Command command;
        command.argv = {ZELTAVIN_PROGRAM};
        command.env = testing_support::headless_env(c.script);
        // Drops a PC98_ROOM_FD the test itself may have inherited, so that the first case really
        // runs without a room. The other two cases set their own value through env.
        command.unset = {"PC98_ROOM_FD"};
        command.env.insert(command.env.end(), c.env.begin(), c.env.end());
        command.cwd = folder->path();
        const auto finished = testing_support::run(command);
        EXPECT_EQ(finished.status, 2) << c.err;
        EXPECT_EQ(finished.err, c.err);
    }
}

// Threads and sockets of a running program, from /proc.
struct Resources {
    int threads = 0, sockets = 0;
};
// Counts the entries of the process's task folder, one for each thread, and those open descriptors
// whose link text starts with "socket:". The process must still be running, since listing the
// folders of one that is gone throws.
Resources resources_of(pid_t pid) {
    Resources r;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) (void)entry, ++r.threads;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        // Descriptors can be closed between the listing and this read. With an error code the read
        // then gives an empty path, which is not counted, instead of throwing.
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string().starts_with("socket:")) ++r.sockets;
    }
    return r;
}

TEST(RoomLink, OnlyALinkedProgramHasTheLinksThreadAndSocket) {
    auto measure = [](FakeRoom* room) {
        const auto folder = scene_folder(Program::timer);
        Process::Options options;
        options.argv = {ZELTAVIN_PROGRAM};
        // The real clock keeps the program alive for 1500 ms. On the virtual clock the wait would
        // not take that long, and there might be no process left to measure.
        options.env = {"PC98_DISPLAY=headless", "PC98_CLOCK=real", "PC98_INPUT=wait:1500 key:q", "PC98_POWER=ac"};
        options.unset = {"PC98_ROOM_FD"};
        if (room) {
            options.env.push_back("PC98_ROOM_FD=" + std::to_string(room->program_end()));
            options.keep_fd = room->program_end();
        }
        options.cwd = folder->path();
        Process child(options);
        if (room) room->handed_over();
        // 700 ms is meant to fall after the program's start and well before key q at 1500 ms, so
        // the count is taken in the middle of its life.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const Resources r = resources_of(child.pid());
        EXPECT_TRUE(child.wait_for(std::chrono::seconds(10)).has_value());
        return r;
    };
    const Resources alone = measure(nullptr);
    FakeRoom room;
    const Resources linked = measure(&room);
    EXPECT_EQ(alone.sockets, 0);
    EXPECT_EQ(linked.sockets, 1);
    // Compared with the run without a room and not with a fixed number, so threads the program has
    // for other reasons do not matter.
    EXPECT_EQ(linked.threads, alone.threads + 1);
}

}  // namespace
