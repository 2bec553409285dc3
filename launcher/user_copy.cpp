// Making, checking and renewing the per-user copy of a scene. Each copy carries a record
// of what it was copied from (.installed: size and checksum of each file), which tells
// an unchanged copy from an edited one and an old installed scene from a new one.
#include "launcher/user_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace launcher {
namespace {

constexpr const char* kRecordName = ".installed";
constexpr const char* kRecordHeading =
    "lamp-panel: this folder is a copy of an installed scene (delete this file to keep it as your own)";

// Size and checksum of one file: enough to see that it changed, not a defence against tampering.
struct Fingerprint {
    std::uintmax_t size = 0;
    std::uint64_t checksum = 0;
    bool operator==(const Fingerprint&) const = default;
};
using Record = std::map<std::string, Fingerprint>;  // file name -> fingerprint

std::uint64_t fnv1a(const std::vector<char>& data) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (char c : data) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return hash;
}

std::string reason(const fs::path& path, int error_number) {
    std::string text = "'";
    text += path.string();
    text += "': ";
    text += std::strerror(error_number);
    return text;
}

std::optional<std::vector<char>> read_file(const fs::path& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = reason(path, errno);
        return std::nullopt;
    }
    std::vector<char> data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = reason(path, errno);
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    close(fd);
    return data;
}

// Creates `path` (never through an existing file or link) with `data`, on disk.
bool write_new_file(const fs::path& path, const std::vector<char>& data, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = reason(path, errno);
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = reason(path, errno);
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        error = reason(path, errno);
        return false;
    }
    return true;
}

// A mkdtemp pattern for a hidden folder beside `folder`, on the same file system so that
// a rename moves it into place.
std::string temporary_beside(const fs::path& folder, const char* tag) {
    std::string name = ".";
    name += folder.filename().string();
    name += tag;
    name += "-XXXXXX";
    return (folder.parent_path() / name).string();
}

std::vector<std::string> scene_files(const std::string& name) { return {name + ".mag", name + ".hsp"}; }

std::optional<Fingerprint> fingerprint(const fs::path& path) {
    std::string ignored;
    auto data = read_file(path, ignored);
    if (!data) return std::nullopt;
    return Fingerprint{data->size(), fnv1a(*data)};
}

std::optional<Record> fingerprints(const fs::path& folder, const std::string& name) {
    Record record;
    for (const std::string& file : scene_files(name)) {
        auto print = fingerprint(folder / file);
        if (!print) return std::nullopt;
        record[file] = *print;
    }
    return record;
}

std::optional<Record> read_record(const fs::path& folder) {
    std::ifstream in(folder / kRecordName);
    std::string heading;
    if (!in || !std::getline(in, heading)) return std::nullopt;
    Record record;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file;
        Fingerprint print;
        if (fields >> file >> print.size >> std::hex >> print.checksum) record[file] = print;
    }
    return record;
}

std::vector<char> record_text(const Record& record) {
    std::ostringstream text;
    text << kRecordHeading << '\n';
    for (const auto& [file, print] : record) text << file << ' ' << print.size << ' ' << std::hex << print.checksum << std::dec << '\n';
    const std::string s = text.str();
    return {s.begin(), s.end()};
}

// True when everything in `folder` was made by the launcher or the program and can be
// made again: the record, the mask file, and scene files that still match the record.
bool holds_only_our_files(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) return false;
    const std::optional<Record> record = read_record(folder);
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        if (file == kRecordName || file == name + ".msk") continue;
        if (!record || !record->contains(file) || !entry.is_regular_file(error)) return false;
        if (fingerprint(entry.path()) != record->at(file)) return false;
    }
    return !error;
}

// A fresh copy in a new temporary folder beside `folder`; its path, or empty on failure.
fs::path build_copy(const std::string& name, const fs::path& installed, const fs::path& folder, std::string& error) {
    std::string pattern = temporary_beside(folder, "-new");
    if (mkdtemp(pattern.data()) == nullptr) {
        error = reason(folder.parent_path(), errno);
        return {};
    }
    const fs::path temporary = pattern;
    Record record;
    bool ok = true;
    for (const std::string& file : scene_files(name)) {
        auto data = read_file(installed / file, error);
        ok = data && write_new_file(temporary / file, *data, error);
        if (!ok) break;
        record[file] = Fingerprint{data->size(), fnv1a(*data)};
    }
    ok = ok && write_new_file(temporary / kRecordName, record_text(record), error);
    if (!ok) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        return {};
    }
    return temporary;
}

// Renames `from` to `to`, failing when `to` exists.
bool rename_no_replace(const fs::path& from, const fs::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    std::error_code error;  // a file system without the flag: check, then rename
    if (fs::exists(fs::symlink_status(to, error))) return errno = EEXIST, false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Moves a copy the user changed out of the way under a dated name; the new name.
fs::path keep_aside(const fs::path& old, const fs::path& folder, std::string& error) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = folder.filename().string() + ".edited-" + stamp;
    for (int n = 1; n < 100; ++n) {
        const fs::path backup = folder.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        if (rename_no_replace(old, backup)) return backup;
        if (errno != EEXIST && errno != ENOTEMPTY) break;
    }
    error = reason(old, errno);
    return {};
}

// Puts the fresh copy at `folder` and returns where the previous folder went (empty
// when there was none). Atomic where the file system can swap two names.
bool swap_in(const fs::path& fresh, const fs::path& folder, fs::path& previous, std::string& error) {
    std::error_code status_error;
    if (!fs::exists(fs::symlink_status(folder, status_error))) {
        if (rename_no_replace(fresh, folder)) return true;
        error = reason(folder, errno);
        return false;
    }
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
        previous = fresh;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        error = reason(folder, errno);
        return false;
    }
    // No swap on this file system: move the old folder to a free name, then the new in.
    std::string pattern = temporary_beside(folder, "-old");
    if (mkdtemp(pattern.data()) == nullptr || std::rename(folder.c_str(), pattern.c_str()) != 0) {
        error = reason(folder, errno);
        rmdir(pattern.c_str());
        return false;
    }
    if (std::rename(fresh.c_str(), folder.c_str()) != 0) {
        error = reason(folder, errno);
        std::rename(pattern.c_str(), folder.c_str());
        return false;
    }
    previous = pattern;
    return true;
}

// The user's own scene, or a copy of what is installed now: to be used as it is.
bool up_to_date(const std::string& name, const fs::path& installed, const fs::path& folder) {
    if (!fs::exists(folder / (name + ".mag"))) return false;
    const std::optional<Record> record = read_record(folder);
    return !record || fingerprints(installed, name) == record;
}

// An exclusive lock on a folder for as long as it lives; not passed on to the program.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            const int saved = errno;
            close(fd_);
            fd_ = -1;
            errno = saved;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

bool prepare_user_copy(const std::string& name, const fs::path& installed, const fs::path& folder,
                       std::string& error, std::string& notice) {
    if (up_to_date(name, installed, folder)) return true;
    std::error_code made;
    fs::create_directories(folder.parent_path(), made);
    if (made) {
        error = reason(folder.parent_path(), made.value());
        return false;
    }
    // Two starts at once (a double click) must not both copy: the second waits, then
    // finds the first one's copy.
    FolderLock lock(folder.parent_path());
    if (!lock.held()) {
        error = reason(folder.parent_path(), errno);
        return false;
    }
    if (up_to_date(name, installed, folder)) return true;
    const fs::path fresh = build_copy(name, installed, folder, error);
    if (fresh.empty()) return false;
    fs::path previous;
    if (!swap_in(fresh, folder, previous, error)) {
        std::error_code ignored;
        fs::remove_all(fresh, ignored);
        return false;
    }
    if (previous.empty()) return true;
    if (holds_only_our_files(previous, name)) {
        std::error_code ignored;
        fs::remove_all(previous, ignored);
        return true;
    }
    std::string aside_error;
    const fs::path backup = keep_aside(previous, folder, aside_error);
    notice = backup.empty()
                 ? "the installed " + name + " scene changed; your edited copy is kept in '" + previous.string() + "'"
                 : "the installed " + name + " scene changed; your edited copy is kept in '" + backup.string() + "'";
    return true;
}

}  // namespace launcher
