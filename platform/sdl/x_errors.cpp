// X reports a window that is gone (destroyed from outside, or a request that reached the
// server after our own window was destroyed at the end) as BadWindow or BadDrawable, and
// Xlib's default answer is to end the program with status 1. For the panel a vanished
// window is a closed one: the program ends cleanly instead.
//
// A connection that is lost (the server ended, the session logged out) is another
// matter: Xlib's default answer calls exit(), whose handlers would close the window
// through SDL on the dead connection, and Xlib then waits forever for a reply that
// cannot come, at a full core. Nothing can be shown any more, so the program says so in
// one line and ends with status 1 at once, without running anything else. The same
// comes of a display that ends the connection itself (xkill); the line tells the two
// apart.
#include "x_errors.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "machine_state.h"

namespace pc98 {
namespace {

// Xlib's handlers take no pointer of ours: these name the live window backend's machine
// and what it replaced, and are cleared when that backend goes.
Machine* x_error_machine = nullptr;
XErrorHandler previous_x_error_handler = nullptr;
XIOErrorHandler previous_io_error_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        if (x_error_machine != nullptr) x_error_machine->request_quit();
        return 0;
    }
    return previous_x_error_handler != nullptr ? previous_x_error_handler(display, error) : 0;
}

// Whether a new connection to the display `name` can be made, within a second: the
// program is about to end, so a server that does not answer in time counts as gone. The
// attempt runs on a thread of its own, which the program's end takes down if it hangs.
bool display_answers(const std::string& name) {
    auto answered = std::make_shared<std::atomic<int>>(-1);
    std::thread([name, answered] {
        Display* again = XOpenDisplay(name.c_str());
        if (again != nullptr) XCloseDisplay(again);
        answered->store(again != nullptr ? 1 : 0);
    }).detach();
    for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         answered->load() < 0 && std::chrono::steady_clock::now() < give_up;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return answered->load() == 1;
}

[[noreturn]] int on_connection_lost(Display* display) {
    // What the program printed so far still reaches its reader; then one line of ours.
    std::fflush(stdout);
    const char* field = DisplayString(display);  // a field of the display, no request
    const std::string name = field != nullptr ? field : "";
    // A display that still takes connections has ended this one itself: the window was
    // killed there (xkill, a window manager's kill), not lost with the display.
    std::string line = display_answers(name)
                           ? "the window was closed by the display " + name + ", which ended its connection\n"
                           : "lost the connection to the display " + name + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    ::_exit(1);
}

}  // namespace

void watch_x_errors(Machine& machine) {
    if (x_error_machine != nullptr) return;
    x_error_machine = &machine;
    previous_x_error_handler = XSetErrorHandler(on_x_error);
    previous_io_error_handler = XSetIOErrorHandler(on_connection_lost);
}

void stop_watching_x_errors(Machine& machine) {
    if (x_error_machine != &machine) return;
    XSetErrorHandler(previous_x_error_handler);
    XSetIOErrorHandler(previous_io_error_handler);
    x_error_machine = nullptr;
    previous_x_error_handler = nullptr;
    previous_io_error_handler = nullptr;
}

}  // namespace pc98
