// Child processes for the window tests: spawning with a chosen environment, bounded waits,
// and the private X server.
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace window_test {
namespace {

std::string env_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The inherited environment, less `unset` and the names `env` sets, then `env`.
std::vector<std::string> child_environment(const std::vector<std::string>& env,
                                           const std::vector<std::string>& unset) {
    std::vector<std::string> drop = unset;
    for (const auto& e : env) drop.push_back(env_name(e));
    std::vector<std::string> out;
    for (char** p = environ; *p != nullptr; ++p) {
        std::string entry = *p;
        bool dropped = false;
        for (const auto& d : drop) dropped |= env_name(entry) == d;
        if (!dropped) out.push_back(entry);
    }
    out.insert(out.end(), env.begin(), env.end());
    return out;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In the child after fork: die with the test process, then become `argv`.
[[noreturn]] void exec_child(std::vector<std::string> argv, std::vector<std::string> env) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

void redirect(int fd, const std::filesystem::path& file) {
    int target = open(file.empty() ? "/dev/null" : file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (target < 0) _exit(126);
    dup2(target, fd);
    close(target);
}

}  // namespace

Process::Process(const Options& options) {
    auto env = child_environment(options.env, options.unset);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ != 0) return;
    if (getppid() != parent) _exit(125);  // the test ended before the child could watch it
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    close(in);
    redirect(1, options.out);
    redirect(2, options.err);
    if (options.keep_fd >= 0) fcntl(options.keep_fd, F_SETFD, 0);
    exec_child(options.argv, env);
}

Process::~Process() { kill_now(); }

Process::Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        kill_now();
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

std::optional<int> Process::wait_for(std::chrono::milliseconds timeout) {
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
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool Process::running() { return pid_ > 0 && !wait_for(std::chrono::milliseconds(0)); }

void Process::kill_now() {
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
}

double Process::cpu_seconds() const {
    if (pid_ <= 0) return -1;
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // Fields after the command name, which may hold spaces and ends at the last ')'.
    auto close_paren = line.rfind(')');
    if (close_paren == std::string::npos) return -1;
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

ToolResult run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    std::chrono::milliseconds timeout) {
    ToolResult result;
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    auto child_env = child_environment(env, {});
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        if (getppid() != parent) _exit(125);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        close(in);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        exec_child(argv, child_env);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    auto deadline = Clock::now() + timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_fds = 2;
    bool timed_out = false;
    char buffer[65536];
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        int r = poll(fds, 2, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    if (pid < 0) return result;
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!timed_out && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (timed_out) result.err += "(timed out after " + std::to_string(timeout.count()) + " ms)";
    return result;
}

bool in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

XServer::XServer(int width, int height) {
    if (!in_path("Xvfb")) {
        why_ = "Xvfb is not installed (Debian package xvfb)";
        return;
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        why_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    auto log = log_dir_.path() / "xvfb.log";
    Process::Options options;
    options.argv = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"};
    options.err = log;
    options.keep_fd = ready[1];
    server_ = Process(options);
    close(ready[1]);
    // The server writes its display number once it accepts clients, and nothing if it fails.
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(15);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd fd{ready[0], POLLIN, 0};
        int r = poll(&fd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char c;
        ssize_t n = read(ready[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (!number.empty()) {
        display_ = ":" + number;
        return;
    }
    auto status = server_.wait_for(std::chrono::milliseconds(100));
    server_.kill_now();
    why_ = "Xvfb did not start (" + (status ? describe_status(*status) : std::string("no display after 15 s")) +
           "): " + read_text(log);
}

XServer::~XServer() {
    if (server_.started() && server_.running()) {
        ::kill(server_.pid(), SIGTERM);
        if (!server_.wait_for(std::chrono::seconds(3))) server_.kill_now();
    }
}

TempDir::TempDir(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace window_test
