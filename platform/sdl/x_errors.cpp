// X reports a window that is gone (destroyed from outside, or a request that reached the
// server after our own window was destroyed at the end) as BadWindow or BadDrawable, and
// Xlib's default answer is to end the program with status 1. For the panel a vanished
// window is a closed one: the program ends cleanly instead.
//
// A connection that is lost (the server ended, the session logged out) is another
// matter: Xlib's default answer calls exit(), whose handlers would close the window
// through SDL on the dead connection, and Xlib then waits forever for a reply that
// cannot come, at a full core. Nothing can be shown any more, so the program says so in
// one line and ends with status 1 at once, without running anything else.
#include "x_errors.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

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

[[noreturn]] int on_connection_lost(Display* display) {
    // What the program printed so far still reaches its reader; then one line of ours.
    std::fflush(stdout);
    const char* name = DisplayString(display);  // a field of the display, no request
    std::string line = std::string("lost the connection to the display ") + (name != nullptr ? name : "") + "\n";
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
