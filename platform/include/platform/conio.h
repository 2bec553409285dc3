// The console: an 80x25 text screen shown over the graphics, and the keyboard.
// Text is taken as the system's own bytes (Shift_JIS for Japanese). What is printed
// reaches both the text screen and the process's standard stream: unchanged when that
// stream is not a terminal, as UTF-8 when it is.
#pragma once

// Formatted output to the text screen and standard output (the programs' printf).
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formatted output to the text screen and the standard error stream.
int ceprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Clears the text screen (never the user's terminal) and homes its cursor.
void clrscr();
// Non-zero when a key is waiting; does not consume it. When none is waiting it lets a
// little time pass first, so a polling loop does not burn a core: on the real clock up
// to 20 ms, ending sooner when a key arrives, after a timer callback has run, or when
// the window wants a new frame; on the virtual clock, or reading the terminal because no
// window could be opened, up to 1 ms.
int kbhit();
// Waits for the next key and returns its character code, without echo.
int getch();
// Returns after the given number of milliseconds on the platform clock.
void delay(unsigned milliseconds);
