// Temporary folders for tests: made with mkdtemp under the system's temporary folder, so
// no two runs share a name, and removed with everything in them when the owner goes.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    // Who may look inside: a test that runs a program as another user opens the folder
    // to others (read and enter, never write).
    enum Access { owner_only, others_may_enter };

    // A fresh empty folder named <stem>-XXXXXX; throws when none can be made.
    explicit TempDir(const std::string& stem = "lamppanel-test", Access access = owner_only);
    ~TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    void remove();
    std::filesystem::path path_;
};

// A path inside the test process's own temporary folder, which is made on first use and
// removed when the process ends.
std::string temp_path(const std::string& name);

}  // namespace testing_support
