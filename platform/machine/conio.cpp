// The console calls: formatted output to the text screen and a standard stream,
// clearing the text screen, the keyboard and the millisecond pause.
#include "platform/conio.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "machine_state.h"
#include "terminal.h"

using pc98::Machine;

namespace {

// The longest a kbhit that finds no key waits on the real clock.
constexpr std::chrono::milliseconds kIdleKeyWait{20};

int print_to(std::FILE* stream, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return length;
    std::vector<char> bytes(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(bytes.data(), bytes.size(), format, args);
    std::string_view text(bytes.data(), static_cast<std::size_t>(length));
    Machine::get().display.text.write(text);
    pc98::write_to_stream(stream, text);
    return length;
}

}  // namespace

int cprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = print_to(stdout, format, args);
    va_end(args);
    return n;
}

int ceprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = print_to(stderr, format, args);
    va_end(args);
    return n;
}

void clrscr() { Machine::get().display.text.clear(); }

int kbhit() {
    Machine& m = Machine::get();
    if (m.keys_from_terminal()) return pc98::terminal_key_waiting() ? 1 : 0;
    m.poll();
    if (m.key_waiting()) return 1;
    if (m.virtual_clock()) {
        m.wait_until(m.now() + std::chrono::milliseconds(1), {.on_key = true});
    } else if (m.graphics.open && m.backend_traits().tells_every_change) {
        // Nothing the program looks for can change before the next event.
        m.wait_until(m.next_event_time(pc98::TimePoint::max()), {.on_key = true, .on_interrupt = true});
    } else {
        // On the real clock the wait ends at the next event: a key, a script event, a
        // window frame, or (headless) a timer tick whose change the caller will want to
        // show. A polling loop then runs once per tick or frame, not a thousand times a second.
        m.wait_until(m.now() + kIdleKeyWait, {.on_key = true, .on_interrupt = true});
    }
    return m.key_waiting() ? 1 : 0;
}

int getch() {
    Machine& m = Machine::get();
    if (m.keys_from_terminal()) return pc98::terminal_read_key();
    m.wait_until(pc98::TimePoint::max(), {.on_key = true});
    return m.take_key();
}

void delay(unsigned milliseconds) {
    Machine& m = Machine::get();
    m.wait_until(m.now() + std::chrono::milliseconds(milliseconds));
}
