// First starts of the real timer program, several at once in one folder with no mask
// file, some of them killed at random moments, and a link planted where a temporary
// file might be written. Under its final name the mask file must at every moment be
// absent or exactly the file a clean start writes. Runs for a fixed time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "headless_run.h"
#include "process.h"
#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

constexpr auto kDuration = std::chrono::seconds(20);
constexpr int kStartsPerRound = 3;

// Absent files read as nothing, which no mask file is.
Bytes read_bytes(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void copy_scene(const fs::path& folder) {
    const fs::path assets = fs::path(LAMPPANEL_SOURCE_DIR) / "assets";
    for (const char* name : {"zeltavin.mag", "zeltavin.hsp"})
        fs::copy_file(assets / name, folder / name, fs::copy_options::overwrite_existing);
}

// A headless start in `folder` that quits at once after loading its scene, with no
// other PC98_ setting of the test's own environment.
testing_support::Process::Options start_options(const fs::path& folder) {
    testing_support::Process::Options options;
    options.argv = {ZELTAVIN_BINARY};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "PC98_", 5) == 0) options.unset.emplace_back(*e, std::strcspn(*e, "="));
    options.env = testing_support::headless_env("key:q");
    options.cwd = folder;
    return options;
}

// The wait status of a start; nullopt when it has not ended within a minute.
std::optional<int> wait_for(testing_support::Process& start) { return start.wait_for(std::chrono::minutes(1)); }

TEST(MaskFileStress, ConcurrentFirstStartsAndKillsNeverLeaveAWrongFile) {
    testing_support::TempDir clean("mask-stress");
    copy_scene(clean.path());
    testing_support::Process first(start_options(clean.path()));
    const std::optional<int> first_status = wait_for(first);
    ASSERT_TRUE(first_status && WIFEXITED(*first_status) && WEXITSTATUS(*first_status) == 0)
        << "a clean start failed: " << first_status.value_or(-1);
    bool exists = false;
    const Bytes reference = read_bytes(clean.file("zeltavin.msk"), exists);
    ASSERT_TRUE(exists);
    ASSERT_GT(reference.size(), 1000u);

    testing_support::TempDir shared("mask-stress");
    copy_scene(shared.path());
    const std::string mask = shared.file("zeltavin.msk");
    const std::string precious = shared.file("precious");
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
        std::vector<testing_support::Process> starts;
        for (int i = 0; i < kStartsPerRound; ++i) starts.emplace_back(start_options(shared.path()));
        // Most rounds kill some starts somewhere in their loading; some let all finish.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        for (testing_support::Process& p : starts)
            if (random() % 3 != 0) ::kill(p.pid(), SIGKILL);
        bool one_finished = false;
        for (testing_support::Process& p : starts) {
            const std::optional<int> status = wait_for(p);
            ASSERT_TRUE(status) << "a start did not end";
            if (WIFSIGNALED(*status)) {
                ++killed;
            } else {
                ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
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
