/*
 * Starts child programs in two ways: run() feeds input, gathers output and waits for the end,
 * while Process leaves the child running with its output in files, to be polled, measured or
 * killed. Both build a Prepared before fork; the child then calls enter_child(), arranges its
 * descriptors and finishes in exec_child(). Setup failures in the child leave through _exit with
 * 125, 126 or 127, so the caller sees them as exit statuses.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

// Cuts at the first '=', so "A=b=c" gives "A"; an entry without one is returned whole.
std::string env_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The inherited environment (or only a PATH), less `unset` and the names `env` sets, then `env`.
std::vector<std::string> child_environment(const Launch& launch) {
    std::vector<std::string> drop = launch.unset;
    // A name left in twice would make the value the child sees depend on which entry it finds
    // first.
    for (const auto& e : launch.env) drop.push_back(env_name(e));
    std::vector<std::string> base;
    if (launch.clean_env) {
        base.push_back("PATH=/usr/bin:/bin");
    } else {
        for (char** p = environ; *p != nullptr; ++p) base.emplace_back(*p);
    }
    std::vector<std::string> out;
    for (auto& entry : base) {
        bool dropped = false;
        for (const auto& d : drop) dropped |= env_name(entry) == d;
        if (!dropped) out.push_back(std::move(entry));
    }
    // Added after the filter, so a name in both `unset` and `env` is still set.
    out.insert(out.end(), launch.env.begin(), launch.env.end());
    return out;
}

// The pointers refer to the strings' own buffers, so `strings` must outlive the result unchanged.
// The closing null is what exec needs to find the end.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Everything the child needs, made before fork: after it, the child may not allocate.
struct Prepared {
    // `args` and `envp` point into these two vectors. A copied Prepared would still point into the
    // original, so it is passed by reference.
    std::vector<std::string> argv, env;
    std::vector<char*> args, envp;
    std::string cwd;
    // Taken before fork, so the child can tell whether its parent is still the same process.
    pid_t parent = getpid();
    explicit Prepared(const Launch& launch)
        : argv(launch.argv), env(child_environment(launch)), cwd(launch.cwd.string()) {
        args = c_strings(argv);
        envp = c_strings(env);
    }
};

// In the child after fork: die with the test process and move to the folder.
void enter_child(const Prepared& p) {
    // Must come before the parent check: a parent dying after this call triggers the signal, and
    // one that died earlier shows as a changed parent id.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != p.parent) _exit(125);  // the test ended before the child could watch it
    if (!p.cwd.empty() && chdir(p.cwd.c_str()) != 0) _exit(126);
}

// The program is looked up in the PATH of the calling process, not in the one passed in envp.
// Reaching _exit means exec failed; unlike exit, it runs no exit handlers and flushes no stdio
// buffers inherited from the test.
[[noreturn]] void exec_child(const Prepared& p) {
    execvpe(p.args[0], p.args.data(), p.envp.data());
    _exit(127);
}

void move_fd(int from, int to) {
    if (from == to) return;
    // The copy made by dup2 has no close-on-exec flag, so it survives exec while the original pipe
    // ends close.
    if (dup2(from, to) < 0) _exit(126);
    close(from);
}

int open_or_die(const char* path, int flags) {
    int fd = open(path, flags, 0644);
    if (fd < 0) _exit(126);
    return fd;
}

bool set_limit(int resource, long bytes) {
    // The hard limit is lowered with the soft one, so an unprivileged program cannot raise it
    // again.
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return setrlimit(resource, &limit) == 0;
}

// Resetting to -1 makes a second call harmless and lets the poll loop treat the stream as
// finished.
void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Writes to a pipe whose reader may be gone: the broken pipe must fail the write, not end
// the test process.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    // SIGPIPE from a write goes to the writing thread, so blocking it here leaves it pending
    // instead of fatal.
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EPIPE) {
        // Takes the pending signal without waiting; otherwise restoring the old mask would deliver
        // it.
        const timespec now{0, 0};
        sigtimedwait(&pipe_only, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n;
}

// In the child of run(): standard streams and limits as `command` says, then the program.
[[noreturn]] void become(const Command& command, const Prepared& prepared, const std::string& stdout_file, int in,
                         int out, int err) {
    enter_child(prepared);
    move_fd(in, 0);
    if (command.stdout_closed) {
        close(1);
    } else if (!stdout_file.empty()) {
        move_fd(open_or_die(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC), 1);
    } else {
        move_fd(out, 1);
    }
    // Descriptor 1 must be in place by now. When standard output goes to a file or is closed,
    // standard error keeps its own pipe.
    if (command.stderr_into_stdout && stdout_file.empty() && !command.stdout_closed) {
        dup2(1, 2);
    } else {
        move_fd(err, 2);
    }
    if (command.address_space_limit && !set_limit(RLIMIT_AS, *command.address_space_limit)) _exit(126);
    if (command.file_size_limit) {
        // An ignored signal stays ignored across exec, so a write past the limit fails with an
        // error instead of killing the program.
        signal(SIGXFSZ, SIG_IGN);
        if (!set_limit(RLIMIT_FSIZE, *command.file_size_limit)) _exit(126);
    }
    // The group goes first, because once setuid has given up root the group change would be
    // refused.
    if (command.as_user && (setgid(*command.as_user) != 0 || setuid(*command.as_user) != 0)) _exit(126);
    exec_child(prepared);
}

}  // namespace

std::string Finished::describe() const {
    // Tested first because run() fills in neither status nor signal after a timeout.
    if (timed_out) return "timed out";
    if (signal != 0) return "killed by signal " + std::to_string(signal);
    return "exit status " + std::to_string(status);
}

Finished run(const Command& command) {
    Finished result;
    Prepared prepared(command);
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    const bool capture_out = command.stdout_file.empty() && !command.stdout_closed;
    // Only when both streams share a captured standard output does the error pipe carry nothing.
    const bool capture_err = !command.stderr_into_stdout || !capture_out;
    // Close-on-exec keeps the parent's ends out of the program. If it held the write end of its
    // own input, it would never see end of file.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        for (int* p : {in_pipe, out_pipe, err_pipe}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
        result.err = "cannot make pipes";
        return result;
    }
    const std::string stdout_file = command.stdout_file.string();
    const pid_t pid = fork();
    if (pid == 0) become(command, prepared, stdout_file, in_pipe[0], out_pipe[1], err_pipe[1]);
    // The parent must drop the child's ends, since a read reports the end only once no write end
    // is open.
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    if (!capture_out) close_fd(out_pipe[0]);
    if (!capture_err) close_fd(err_pipe[0]);
    if (pid < 0) {
        for (int* fd : {&in_pipe[1], &out_pipe[0], &err_pipe[0]}) close_fd(*fd);
        result.err = "cannot fork";
        return result;
    }
    // With the two as one stream and standard output sent elsewhere, what is left is read as `out`.
    std::string* err_sink = command.stderr_into_stdout ? &result.out : &result.err;
    std::size_t written = 0;
    // With no input, closing the pipe at once gives the child an immediate end of file.
    if (command.input.empty()) close_fd(in_pipe[1]);
    // A blocking write of more than the pipe holds would wait for a child that waits for us
    // to read its output.
    if (in_pipe[1] >= 0) fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    const auto deadline = Clock::now() + command.timeout;
    char buffer[65536];
    while (in_pipe[1] >= 0 || out_pipe[0] >= 0 || err_pipe[0] >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timed_out = true;
            break;
        }
        // poll skips negative descriptors and sets their revents to 0, so closed streams can keep
        // their slots.
        pollfd fds[3] = {{in_pipe[1], POLLOUT, 0}, {out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        const int r = poll(fds, 3, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        // When the wait expires nothing is ready, and the next pass finds no time left and records
        // the timeout.
        if (r <= 0) continue;
        // An error event counts too: if the child closed its input, the write fails and the pipe
        // is closed.
        if (fds[0].fd >= 0 && fds[0].revents != 0) {
            const ssize_t n = write_without_sigpipe(in_pipe[1], command.input.data() + written,
                                                    command.input.size() - written);
            // Writes may be partial: if 65536 of 100000 bytes are taken, the next one starts there
            // with 34464 left.
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == command.input.size()) close_fd(in_pipe[1]);
        }
        std::string* sinks[2] = {&result.out, err_sink};
        int* reads[2] = {&out_pipe[0], &err_pipe[0]};
        for (int i = 0; i < 2; ++i) {
            if (fds[i + 1].fd < 0 || fds[i + 1].revents == 0) continue;
            const ssize_t n = read(*reads[i], buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close_fd(*reads[i]);
            }
        }
        // Checked after appending, so the total can pass max_output by almost two buffers.
        if (result.out.size() + result.err.size() >= command.max_output) {
            close_fd(out_pipe[0]);
            close_fd(err_pipe[0]);
        }
    }
    for (int* fd : {&in_pipe[1], &out_pipe[0], &err_pipe[0]}) close_fd(*fd);
    // The kill must precede wait4, which would otherwise block on a child that is still running.
    if (result.timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Linux reports this in kilobytes; it is filled in for timed-out runs as well.
    result.peak_memory_kb = usage.ru_maxrss;
    if (result.timed_out) {
        result.err += "(timed out after " + std::to_string(command.timeout.count()) + " ms)";
        return result;
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

Process::Process(const Options& options) {
    Prepared prepared(options);
    // Both names are built before fork because the child may not allocate.
    const std::string out = options.out.empty() ? "/dev/null" : options.out.string();
    const std::string err = options.err.empty() ? "/dev/null" : options.err.string();
    pid_ = fork();
    // The parent leaves here, also when fork failed: pid_ is then -1, which the other methods
    // treat as no child.
    if (pid_ != 0) return;
    enter_child(prepared);
    move_fd(open_or_die("/dev/null", O_RDONLY), 0);
    move_fd(open_or_die(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC), 1);
    move_fd(open_or_die(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC), 2);
    // Clears close-on-exec so that this one descriptor stays open in the program.
    if (options.keep_fd >= 0) fcntl(options.keep_fd, F_SETFD, 0);
    exec_child(prepared);
}

Process::~Process() { kill_now(); }

// The source gives up its pid, so its destructor does not kill the child that moved here.
Process::Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The child held so far is killed and reaped first, or nothing would own it any more.
        kill_now();
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

std::optional<int> Process::wait_for(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls answer from the stored status.
    if (status_ || pid_ <= 0) return status_;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = status;
            return status_;
        }
        if (r < 0 && errno != EINTR) return std::nullopt;
        // Tested after waitpid, so a timeout of 0 still makes one check, as running() needs.
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool Process::running() { return pid_ > 0 && !wait_for(std::chrono::milliseconds(0)); }

void Process::kill_now() {
    // After reaping, the system may give the pid to another process, so it must not be signalled.
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
}

long Process::wake_ups() const {
    if (pid_ <= 0) return -1;
    std::error_code ec;
    long total = 0;
    bool any = false;
    // Each thread has its own counter, so the total covers the threads alive now and can fall when
    // one ends.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            constexpr std::string_view kField = "voluntary_ctxt_switches:";
            // Matching from the line's start keeps out the "nonvoluntary_ctxt_switches:" line,
            // which contains the same text.
            if (line.compare(0, kField.size(), kField) != 0) continue;
            total += std::atol(line.c_str() + kField.size());
            any = true;
        }
    }
    return any ? total : -1;
}

double Process::cpu_seconds() const {
    if (pid_ <= 0) return -1;
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // Fields after the command name, which may hold spaces and ends at the last ')'.
    auto close_paren = line.rfind(')');
    if (close_paren == std::string::npos) return -1;
    // Skipping ") " puts field 3 first, hence the loop's start; 14 and 15 are user and system time
    // in clock ticks. At 100 ticks a second, 150 and 50 give 2.0.
    std::istringstream fields(line.substr(close_paren + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string describe_status(int wait_status) {
    if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) return "killed by signal " + std::to_string(WTERMSIG(wait_status));
    return "wait status " + std::to_string(wait_status);
}

std::vector<LostOutput> lost_standard_outputs() {
    Command to_full, closed;
    // This device opens normally but fails each write as if the disk were full; the paired texts
    // are the system's messages for the two errors.
    to_full.stdout_file = "/dev/full";
    closed.stdout_closed = true;
    return {{to_full, "to /dev/full", "No space left on device"}, {closed, "closed", "Bad file descriptor"}};
}

bool in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH element means the current folder, so ":/bin" tries "." first.
        auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace testing_support
