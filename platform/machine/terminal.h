// The user's terminal, for what the text screen cannot carry: the bytes printed to a
// standard stream, and keys when no window could be opened.
#pragma once

#include <cstdio>
#include <string_view>

namespace pc98 {

// Writes the system's bytes to `stream`: unchanged when it is not a terminal,
// transcoded from Shift_JIS to UTF-8 when it is.
void write_to_stream(std::FILE* stream, std::string_view bytes);

// One key from standard input without echo; 0 at end of input or on error.
int terminal_read_key();
// Non-zero when standard input has a byte ready (or is at its end).
bool terminal_key_waiting();

}  // namespace pc98
