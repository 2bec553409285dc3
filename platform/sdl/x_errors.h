// How the window backend answers the X server's errors: a window that vanished is a
// closed one, and a connection that is gone ends the program at once.
#pragma once

namespace pc98 {

class Machine;

// Installs the handlers before SDL opens its display (SDL keeps the handler it finds and
// passes errors on to it). A window that is gone (BadWindow, BadDrawable) asks `machine`
// to quit; other errors go to the handler that was there before.
void watch_x_errors(Machine& machine);
// Puts the previous error handler back when `machine`'s backend goes.
void stop_watching_x_errors(Machine& machine);

}  // namespace pc98
