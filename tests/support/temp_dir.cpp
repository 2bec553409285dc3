/*
 * Makes uniquely named folders and deletes them with their owner. An empty path means nothing is
 * owned: moves leave it behind, and removal returns at once on it, so each folder has one owner.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace testing_support {

TempDir::TempDir(const std::string& stem, Access access) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp overwrites the X's in place, so pattern afterwards holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = pattern;
    if (access == others_may_enter) {
        using std::filesystem::perms;
        // mkdtemp gives mode 0700; these bits make it 0755.
        std::filesystem::permissions(path_, perms::group_read | perms::group_exec | perms::others_read | perms::others_exec,
                                     std::filesystem::perm_options::add);
    }
}

TempDir::~TempDir() { remove(); }

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void TempDir::remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    // A test may have taken the owner's rights away to see a write fail.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    // Errors go to a code because this runs in the destructor, where an exception would end the
    // process.
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

std::string temp_path(const std::string& name) {
    static const TempDir dir("lamppanel-test-process");
    return dir.file(name);
}

}  // namespace testing_support
