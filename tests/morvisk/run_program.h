// Runs a program of the build in a folder of its own with the platform's environment,
// and reads back what it printed and the snapshots it wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace morvisk_test {

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out, err;
};

// Starts `program` in `dir` with PC98_DISPLAY=headless, PC98_CLOCK=virtual and the
// given input script, and waits for it.
RunResult run_headless(const std::string& program, const std::filesystem::path& dir,
                       const std::string& input, const std::vector<std::string>& args = {});

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The colour indices of a 640x400 palette snapshot; empty when it cannot be read.
std::vector<std::uint8_t> read_snapshot(const std::filesystem::path& png);

std::string read_text(const std::filesystem::path& file);

}  // namespace morvisk_test
