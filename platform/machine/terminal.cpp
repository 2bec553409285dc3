// Terminal output transcoding and key input for the console fallback.
#include "terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/text_encoding.h"

namespace pc98 {

void write_to_stream(std::FILE* stream, std::string_view bytes) {
    if (isatty(fileno(stream))) {
        std::string utf8 = shift_jis_to_utf8(bytes);
        std::fwrite(utf8.data(), 1, utf8.size(), stream);
    } else {
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
    }
    std::fflush(stream);
}

namespace {

// The terminal's own settings while a key is read without echo and line mode, for
// whatever ends the program meanwhile to put back: a signal whose default ends the
// program, or an exit from another thread.
termios g_saved_terminal{};
volatile std::sig_atomic_t g_terminal_raw = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2};
struct sigaction g_previous[std::size(kEndingSignals)];

void restore_terminal() {
    if (g_terminal_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    g_terminal_raw = 0;
}

// Puts the terminal back, then lets the signal do what it did before (end the program),
// with the handler that was there.
void restore_and_resend(int number) {
    restore_terminal();
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (kEndingSignals[i] == number) sigaction(number, &g_previous[i], nullptr);
    }
    raise(number);
}

// Raw mode for one key, undone on every way out.
class RawTerminal {
public:
    RawTerminal() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
        static const bool at_exit = std::atexit(restore_terminal) == 0;
        (void)at_exit;
        struct sigaction restore{};
        restore.sa_handler = restore_and_resend;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            sigaction(kEndingSignals[i], nullptr, &g_previous[i]);
            // A signal the program ignores (SIGHUP under nohup) stays ignored.
            if (g_previous[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &restore, nullptr);
        }
        termios raw = g_saved_terminal;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        g_terminal_raw = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        active_ = true;
    }
    ~RawTerminal() {
        if (!active_) return;
        restore_terminal();
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    bool active_ = false;
};

}  // namespace

int terminal_read_key() {
    std::fflush(stdout);
    const RawTerminal raw;
    unsigned char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    return n == 1 ? c : 0;
}

bool terminal_key_waiting() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 1) > 0;
}

}  // namespace pc98
