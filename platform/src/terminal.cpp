// Terminal output transcoding and key input for the console fallback.
#include "terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/text_encoding.h"

namespace pc98 {

// Only a missing encoding leads to the next attempt; with neither table present the bytes come
// back unchanged.
std::string shift_jis_to_utf8(std::string_view bytes) {
    std::string out;
    // A C library without the CP932 table (the browser build's) has plain Shift_JIS.
    if (convert_text("UTF-8", "CP932", bytes, out, true) == Conversion::no_such_encoding &&
        convert_text("UTF-8", "SHIFT_JIS", bytes, out, true) == Conversion::no_such_encoding)
        return std::string(bytes);
    return out;
}

void write_to_stream(std::FILE* stream, std::string_view bytes) {
    // Only a terminal gets UTF-8; a pipe or a file receives the original bytes.
    if (isatty(fileno(stream))) {
        std::string utf8 = shift_jis_to_utf8(bytes);
        std::fwrite(utf8.data(), 1, utf8.size(), stream);
    } else {
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
    }
    std::fflush(stream);
}

int terminal_read_key() {
    std::fflush(stdout);
    termios saved{};
    bool is_terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (is_terminal) {
        termios raw = saved;
        // Without ICANON, read returns at the first byte instead of waiting for Enter. VMIN 1 with
        // VTIME 0 makes it block until that byte comes.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    unsigned char c = 0;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    // The saved mode is restored before returning, whether or not the read succeeded. End of input
    // or an error yields 0.
    if (is_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return n == 1 ? c : 0;
}

bool terminal_key_waiting() {
    // Waits at most a millisecond and leaves the byte unread for terminal_read_key; a timeout or
    // an error counts as no key.
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 1) > 0;
}

}  // namespace pc98
