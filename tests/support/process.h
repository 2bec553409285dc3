// Child processes for tests: one run to the end with its output captured, or a child
// started in the background and killed by its owner. Every child dies with the test
// process, so a failed or timed-out test leaves none behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using Clock = std::chrono::steady_clock;

// What to start and in which surroundings.
struct Launch {
    std::vector<std::string> argv;   // argv[0] is looked up in PATH when it holds no '/'
    std::vector<std::string> env;    // NAME=VALUE, over the inherited set
    std::vector<std::string> unset;  // inherited names to drop
    bool clean_env = false;          // inherit nothing but PATH=/usr/bin:/bin
    std::filesystem::path cwd;       // empty: the test's own
};

// A run to the end: standard input from `input`, standard output and error captured.
struct Command : Launch {
    std::string input;
    std::filesystem::path stdout_file;  // send standard output here (/dev/full, ...) instead
    bool stdout_closed = false;         // start with standard output closed
    bool stderr_into_stdout = false;    // one captured stream, in the order written
    std::optional<long> address_space_limit;  // RLIMIT_AS in bytes
    std::optional<long> file_size_limit;      // RLIMIT_FSIZE in bytes; a longer write fails with EFBIG
    std::optional<uid_t> as_user;             // run with this user and group id
    std::chrono::milliseconds timeout = std::chrono::minutes(2);
    std::size_t max_output = std::size_t{64} << 20;  // reading stops here; the child then meets SIGPIPE
};

struct Finished {
    int status = -1;   // exit status; -1 when the child did not exit normally
    int signal = 0;    // the signal that ended it, if one did
    bool timed_out = false;
    long peak_memory_kb = 0;  // the child's largest resident size
    std::string out, err;
    // "exit status 0", "killed by signal 9", "timed out", for messages.
    std::string describe() const;
};

Finished run(const Command& command);

// A child started in the background; killed and reaped by the destructor if it still runs.
class Process {
public:
    struct Options : Launch {
        std::filesystem::path out, err;  // empty: /dev/null
        int keep_fd = -1;                // passed on to the child as it is
    };

    Process() = default;
    explicit Process(const Options& options);
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The wait status once the child has ended within `timeout`; nullopt while it runs.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    bool running();
    void kill_now();
    // CPU time (user + system) the child has used so far, from /proc; -1 when unknown.
    double cpu_seconds() const;
    // How often the child's threads have gone to sleep and woken so far (their voluntary
    // context switches), from /proc; -1 when unknown.
    long wake_ups() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// "exit status 0", "killed by signal 9", ... for messages.
std::string describe_status(int wait_status);

// The ways a tool's standard output can be lost (to a full device, closed), each with
// the reason the tool should name; a test sets argv and the rest on a copy of `how`.
struct LostOutput {
    Command how;
    const char* name;    // "to /dev/full", for messages
    const char* reason;  // strerror of the failed write
};
std::vector<LostOutput> lost_standard_outputs();

// True when `name` is an executable file in PATH.
bool in_path(const std::string& name);

}  // namespace testing_support
