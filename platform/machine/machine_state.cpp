// The machine of a run and its wait loop: where time passes, script events fall due,
// virtual timer ticks are delivered and window events are handled.
#include "machine_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>  // on_exit

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <thread>

#include "displays.h"

namespace pc98 {
namespace {

std::unique_ptr<Machine> current;

constexpr std::chrono::seconds kScriptIdleLimit{5};
// How long (real time) a wait:room waits for the room's message before the run ends.
constexpr std::chrono::seconds kRoomWaitLimit{10};

// The timer's thread is stopped while the machine is still the current one: a callback
// still running may use it. Handlers registered later (a window kept up after a failure)
// run before this one.
void tear_down_current() {
    if (!current) return;
    current->shut_down();
    current.reset();
}

void tear_down_at_exit() {
    static bool registered = false;
    if (!registered) std::atexit(tear_down_current);
    registered = true;
}

Settings headless_settings(bool real_clock) {
    Settings s;
    s.display = "headless";
    s.clock = real_clock ? ClockKind::real : ClockKind::virtual_time;
    s.power = PowerSupply::external;
    s.power_off = PowerOffAction::log;
    return s;
}

// The program is ending: with a failure status, a display that a person watches and
// that can hold its last screen keeps it up until dismissed, the message on it. Started
// from a desktop menu, nobody reads the program's standard streams.
[[maybe_unused]] void hold_display_after_failure(int status, void*) {
    if (status == 0 || !current || !current->graphics.open) return;
    if (current->backend_traits().holds_failure && current->person_watching()) current->backend()->hold_failure();
}

// PC98_SCENE: the programs open their data files by bare name, so changing into the
// scene folder before anything else runs makes them read and write there.
void enter_scene_folder(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "PC98_SCENE: '%s' is not a folder\n", folder.c_str());
        std::exit(2);
    }
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "PC98_SCENE: cannot change into '%s': %s\n", folder.c_str(), std::strerror(errno));
        std::exit(2);
    }
}

}  // namespace

Machine& Machine::get() {
    if (!current) {
        std::string error;
        auto settings = settings_from_environment(error);
        if (!settings) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(2);
        }
        if (!settings->scene_folder.empty()) enter_scene_folder(settings->scene_folder);
        current = std::make_unique<Machine>(*settings, SpentScript::ends_the_run);
        tear_down_at_exit();
    }
    return *current;
}

void Machine::reset_headless(HeadlessClock clock) {
    tear_down_current();
    current = std::make_unique<Machine>(headless_settings(clock == HeadlessClock::real), SpentScript::keeps_waiting);
    current->graphics.driver_registered = true;  // tools and tests open graphics directly
    tear_down_at_exit();
}

Machine::Machine(Settings settings, SpentScript spent_script)
    : settings_(std::move(settings)), start_(std::chrono::steady_clock::now()), spent_script_(spent_script) {
    if (settings_.input_script) {
        std::string error;
        auto script = parse_input_script(*settings_.input_script, error);
        if (!script) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(2);
        }
        script_ = std::move(*script);
    }
    backend_ = find_display(settings_.display)->make(*this);
    traits_ = backend_->traits();
    timer_ = std::make_unique<IntervalTimer>(*this);
    for (const ScriptEvent& event : script_)
        if (event.kind == ScriptEvent::Kind::room_message) ++room_waits_left_;
    if (settings_.room_fd) open_room(*settings_.room_fd);
    else if (room_waits_left_ > 0) {
        std::fprintf(stderr, "PC98_INPUT: wait:room needs a room (PC98_ROOM_FD)\n");
        std::exit(2);
    }
}

Machine::~Machine() { shut_down(); }

void Machine::open_room(int fd) {
    std::string error;
    room_ = open_room_link(fd, [](void* machine) { static_cast<Machine*>(machine)->backend_->wake(); }, this, error);
    if (!room_) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
}

void Machine::shut_down() {
    if (timer_) timer_->shut_down();
    // The room sees the screen as the program left it; then the link's thread ends.
    if (room_ && graphics.open) room_->show(display, now(), ms_since_start(), false);
    room_.reset();
    if (backend_ && graphics.open) backend_->close();
    graphics.open = false;
}

TimePoint Machine::now() const {
    if (virtual_clock()) return start_ + virtual_elapsed_;
    return std::chrono::steady_clock::now();
}

int Machine::take_key() {
    int code = keys_.front();
    keys_.pop_front();
    last_key_taken_ = now();
    return code;
}

bool Machine::open_display(std::string& reason) {
    if (!backend_->open(reason)) return false;
    graphics.open = true;
    // Registered after the tear-down (at the machine's making), so it runs before it.
    // on_exit, which passes the exit status on, is glibc's; the browser's backend holds
    // no failure.
#if defined(__GLIBC__)
    static bool hold_registered = false;
    if (!hold_registered && traits_.holds_failure) {
        on_exit(hold_display_after_failure, nullptr);
        hold_registered = true;
    }
#endif
    return true;
}

// A scripted run has nobody to read a failure off the display.
bool Machine::person_watching() const { return traits_.watched && !settings_.input_script; }

PowerOffAction Machine::power_off_action() const { return settings_.power_off.value_or(traits_.default_power_off); }

bool Machine::keys_from_terminal() const { return traits_.terminal_keys_when_closed && !graphics.open; }

std::uint32_t Machine::ms_since_start() const {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now() - start_).count());
}

bool Machine::take_room_message() {
    RoomMessage message;
    if (!room_ || !room_->take_message(message)) return false;
    if (message.kind == RoomMessage::Kind::key) keys_.push_back(static_cast<int>(message.value));
    else room_limit_ = message.value;
    return true;
}

void Machine::follow_room() {
    if (!room_) return;
    if (graphics.open) room_->show(display, now(), ms_since_start(), !virtual_clock());
    if (!room_->open() && !room_closed_at_) room_closed_at_ = now();
    if (room_waits_left_ == 0)
        while (take_room_message()) {}
}

// A wait:room takes one message; with none there yet the script stops here, until one
// comes or the link closes.
bool Machine::apply_room_wait() {
    if (!take_room_message() && room_->open()) {
        if (!room_hold_since_) room_hold_since_ = std::chrono::steady_clock::now();
        return false;
    }
    room_hold_since_.reset();
    --room_waits_left_;
    return true;
}

// A server that never answers a wait:room must not hang a test.
void Machine::end_room_wait_if_too_long() {
    if (!room_hold_since_ || std::chrono::steady_clock::now() < *room_hold_since_ + kRoomWaitLimit) return;
    std::fflush(stdout);
    std::fprintf(stderr, "wait:room: no message from the room in %lld s\n",
                 static_cast<long long>(kRoomWaitLimit.count()));
    std::exit(124);
}

// Virtual time stands still while the program can only wait for the room.
void Machine::wait_for_room() {
    end_room_wait_if_too_long();
    const auto real_now = std::chrono::steady_clock::now();
    room_->wait_for_news(room_hold_since_ ? *room_hold_since_ + kRoomWaitLimit : real_now + std::chrono::seconds(1));
}

void Machine::apply_due_events() {
    TimePoint t = now();
    while (next_script_event_ < script_.size() && start_ + script_[next_script_event_].due <= t) {
        if (script_[next_script_event_].kind == ScriptEvent::Kind::room_message && !apply_room_wait()) break;
        const ScriptEvent& event = script_[next_script_event_++];
        switch (event.kind) {
            case ScriptEvent::Kind::room_message: break;
            case ScriptEvent::Kind::key: keys_.push_back(event.key); break;
            case ScriptEvent::Kind::power_external: scripted_power_ = PowerSupply::external; break;
            case ScriptEvent::Kind::power_battery: scripted_power_ = PowerSupply::battery; break;
            case ScriptEvent::Kind::snapshot: {
                std::string error;
                if (!write_snapshot(event.path, error)) std::fprintf(stderr, "snap: %s\n", error.c_str());
                else if (backend_) backend_->snapshot_written(event.path);
                break;
            }
        }
    }
    if (timer_->ticks_in_waits()) timer_->deliver_due(t);
}

void Machine::check_quit_and_exhaustion() {
    if (quit_requested_) {
        std::fflush(stdout);
        std::exit(0);
    }
    end_room_wait_if_too_long();
    if (auto limit = idle_deadline(); limit && now() >= *limit) end_exhausted();
}

// A display nobody watches has nobody at its keyboard: once the script is spent and every
// scripted key has been read, a program still waiting five seconds later is ended rather than
// left to hang a test. Keys still queued keep the run going however long they take.
std::optional<TimePoint> Machine::idle_deadline() const {
    if (spent_script_ == SpentScript::keeps_waiting || traits_.watched) return std::nullopt;
    if (next_script_event_ < script_.size() || !keys_.empty()) return std::nullopt;
    // A room may still send keys while its link is open.
    if (room_ && !room_closed_at_) return std::nullopt;
    TimePoint last = script_.empty() ? start_ : start_ + script_.back().due;
    return std::max({last, last_key_taken_, room_closed_at_.value_or(start_)}) + kScriptIdleLimit;
}

void Machine::end_exhausted() {
    std::fflush(stdout);
    std::fprintf(stderr, "input script exhausted\n");
    std::exit(124);
}

TimePoint Machine::next_event_time(TimePoint deadline) const {
    TimePoint next = deadline;
    // A script held by a wait:room goes on when the room's message wakes the wait.
    if (next_script_event_ < script_.size() && !room_hold_since_)
        next = std::min(next, start_ + script_[next_script_event_].due);
    if (room_ && !virtual_clock()) {
        if (auto frame = room_->next_frame_time()) next = std::min(next, *frame);
        if (room_hold_since_) next = std::min(next, *room_hold_since_ + kRoomWaitLimit);
    }
    if (auto limit = idle_deadline()) next = std::min(next, *limit);
    // A program reading the power report in its loop looks again when it is due; one
    // that has stopped reading it is not woken for it. The report's times are the real
    // clock's: a run on the virtual clock keeps its waits as they are.
    if (TimePoint look = power.os_checked + PowerState::kOsRecheck;
        !virtual_clock() && power.os_checked != TimePoint{} && look > now())
        next = std::min(next, look);
    if (timer_->ticks_in_waits()) {
        auto slack = !virtual_clock() && backend_ ? backend_->tick_slack() : std::chrono::milliseconds(0);
        if (auto tick = timer_->next_deadline()) next = std::min(next, *tick + slack);
    }
    return next;
}

void Machine::poll() {
    if (backend_ && graphics.open) backend_->poll();
    follow_room();
    apply_due_events();
    check_quit_and_exhaustion();
}

void Machine::notify_interrupt() {
    interrupts_.fetch_add(1, std::memory_order_release);
    // The window or the headless sleep is woken whether or not the program waits now;
    // a wake-up that comes early only ends the next wait a little sooner.
    if (backend_) backend_->wake();
}

void Machine::wait_until(TimePoint deadline, WaitEnds ends) {
    const std::uint64_t interrupts_at_start = interrupts_.load(std::memory_order_acquire);
    for (;;) {
        if (ends.on_interrupt && backend_ && graphics.open && backend_->frame_due()) {
            // Ticks that fell due while the page slept reach the program before its pass
            // draws the frame, or the first frame after a long sleep would show the old count.
            if (timer_->ticks_in_waits() && !virtual_clock()) timer_->deliver_due(now());
            return;
        }
        poll();
        if (ends.on_key && key_waiting()) return;
        if (ends.on_interrupt && interrupts_.load(std::memory_order_acquire) != interrupts_at_start) return;
        TimePoint t = now();
        if (t >= deadline) return;
        TimePoint next = next_event_time(deadline);
        if (virtual_clock()) {
            if (room_hold_since_ || (next == TimePoint::max() && room_ && room_->open())) {
                wait_for_room();
                continue;
            }
            // Nothing can ever happen: no key will come to end this wait.
            if (next == TimePoint::max()) end_exhausted();
            virtual_elapsed_ += std::max(next, t) - t;
        } else if (graphics.open || traits_.waits_unopened) {
            backend_->wait(next);
        } else {
            std::this_thread::sleep_until(next);
        }
    }
}

}  // namespace pc98
