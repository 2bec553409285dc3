// The 10 ms one-shot interval timer. One pending callback at a time; when its count
// of 10 ms units has run out it is cleared and called once, at "interrupt time": on a
// thread of its own on the real clock; inside the program's next platform call that
// waits or polls (kbhit, getch, delay, the stop call) on the virtual clock and in the
// browser. A callback may re-arm the timer from inside itself; the new deadline then
// counts from the previous deadline, so a chain of one-shots keeps wall-clock time. A
// null callback is the stop call: the count is forced to 1 and the call returns only
// after that tick has passed, with no callback running and none pending. Made from
// inside a callback, the stop call only clears what is pending and returns at once.
#pragma once

using TimerCallback = void (*)();

// Arms `callback` after `count` ticks of 10 ms (count < 1 counts as 1). Returns the
// callback that was pending before, or null.
TimerCallback pc98timer(int count, TimerCallback callback);
