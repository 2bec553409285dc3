// The lock that lets one start at a time change the per-user copies: a file only the
// user can open, so no other user can take it, and a wait with an end.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace launcher {

namespace fs = std::filesystem;

class FolderLock {
public:
    // Takes the lock of `folder` (its file .lock, made 0600), waiting at most `patience`.
    // On failure `error` says why, naming the holder when the wait ran out.
    FolderLock(const fs::path& folder, std::chrono::seconds patience);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return held_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool held_ = false;
    std::string error_;
};

}  // namespace launcher
