// First starts of the real timer program, several at once in one folder with no mask
// file, some of them killed at random moments, and a link planted where a temporary
// file might be written. Under its final name the mask file must at every moment be
// absent or exactly the file a clean start writes. Runs for a fixed time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

constexpr auto kDuration = std::chrono::seconds(20);
constexpr int kStartsPerRound = 3;

struct ScratchFolder {
    ScratchFolder() {
        char name[] = "/tmp/mask-stress-XXXXXX";
        if (::mkdtemp(name) != nullptr) path = name;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string path;
};

// Absent files read as nothing, which no mask file is.
Bytes read_bytes(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void copy_scene(const std::string& folder) {
    const fs::path assets = fs::path(LAMPPANEL_SOURCE_DIR) / "assets";
    for (const char* name : {"zeltavin.mag", "zeltavin.hsp"})
        fs::copy_file(assets / name, fs::path(folder) / name, fs::copy_options::overwrite_existing);
}

// The environment of a headless start that quits at once after loading its scene.
class Environment {
public:
    Environment() {
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "PC98_", 5) != 0) strings_.push_back(*e);
        for (const char* setting : {"PC98_DISPLAY=headless", "PC98_CLOCK=virtual", "PC98_INPUT=key:q",
                                    "PC98_POWER=ac", "PC98_POWEROFF=log"})
            strings_.push_back(setting);
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// Only async-signal-safe calls between fork and exec: the test runs a second thread.
pid_t start_program(const std::string& folder, char** envp) {
    static char program[] = ZELTAVIN_BINARY;
    char* argv[] = {program, nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (::chdir(folder.c_str()) != 0 || null < 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(program, argv, envp);
        ::_exit(127);
    }
    return child;
}

TEST(MaskFileStress, ConcurrentFirstStartsAndKillsNeverLeaveAWrongFile) {
    Environment environment;

    ScratchFolder clean;
    ASSERT_FALSE(clean.path.empty());
    copy_scene(clean.path);
    int status = 0;
    const pid_t first = start_program(clean.path, environment.get());
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a clean start failed: " << status;
    bool exists = false;
    const Bytes reference = read_bytes(clean.path + "/zeltavin.msk", exists);
    ASSERT_TRUE(exists);
    ASSERT_GT(reference.size(), 1000u);

    ScratchFolder shared;
    ASSERT_FALSE(shared.path.empty());
    copy_scene(shared.path);
    const std::string mask = shared.path + "/zeltavin.msk";
    const std::string precious = shared.path + "/precious";
    const Bytes precious_bytes = {'m', 'i', 'n', 'e'};
    std::ofstream(precious, std::ios::binary).write(precious_bytes.data(), precious_bytes.size());
    fs::create_symlink(precious, mask + ".tmp");

    // Reads the mask file over and over while the programs run.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong_seen{0}, reads{0};
    std::thread watcher([&] {
        while (!stop.load()) {
            bool there = false;
            const Bytes now = read_bytes(mask, there);
            if (there && now != reference) ++wrong_seen;
            ++reads;
            // Often enough to see a file that lasts a fraction of a round, without taking
            // a core from the tests that run beside this one.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    std::mt19937 random(12345);
    int rounds = 0, killed = 0, finished = 0;
    const auto end = std::chrono::steady_clock::now() + kDuration;
    while (std::chrono::steady_clock::now() < end && !HasFailure()) {
        ++rounds;
        std::error_code ec;
        fs::remove(mask, ec);
        std::vector<pid_t> starts;
        for (int i = 0; i < kStartsPerRound; ++i) starts.push_back(start_program(shared.path, environment.get()));
        // Most rounds kill some starts somewhere in their loading; some let all finish.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        for (pid_t p : starts)
            if (random() % 3 != 0) ::kill(p, SIGKILL);
        bool one_finished = false;
        for (pid_t p : starts) {
            ASSERT_EQ(::waitpid(p, &status, 0), p);
            if (WIFSIGNALED(status)) {
                ++killed;
            } else {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
                one_finished = true;
                ++finished;
            }
        }
        const Bytes after = read_bytes(mask, exists);
        EXPECT_TRUE(!exists || after == reference) << "round " << rounds << ": the mask file is wrong";
        EXPECT_TRUE(exists || !one_finished) << "round " << rounds << ": a start ended without a mask file";
    }
    stop = true;
    watcher.join();

    EXPECT_EQ(wrong_seen.load(), 0) << "a wrong mask file was seen under its final name";
    bool there = false;
    EXPECT_EQ(read_bytes(precious, there), precious_bytes) << "the planted link was written through";
    EXPECT_TRUE(fs::is_symlink(mask + ".tmp"));
    std::printf("%d rounds, %d starts killed, %d finished, %d reads of the mask file\n", rounds, killed, finished,
                reads.load());
}

}  // namespace
