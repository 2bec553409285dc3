// Making, checking and renewing the per-user copy of a scene. Each copy carries a record
// of what it was copied from (.installed: size and checksum of each file, and the
// temporary folder it was built in), which tells an unchanged copy from an edited one,
// an old installed scene from a new one, and, after a renewal cut short, the copy that
// was swapped out from the one that never was swapped in.
#include "launcher/user_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <sstream>

#include "launcher/file_system.h"
#include "launcher/folder_lock.h"
#include "launcher/scene_names.h"

namespace launcher {
namespace {

constexpr const char* kRecordName = ".installed";
constexpr const char* kRecordHeading =
    "lamp-panel: this folder is a copy of an installed scene (delete this file to keep it as your own)";
// Older launchers named the copy's working folder in its record; such a line is skipped.
constexpr const char* kOlderBuiltIn = "built-in ";
// Written first into a copy being built and removed once the copy is in place: a working
// folder beside the copy that holds it was never swapped in.
constexpr const char* kUnfinishedName = ".unfinished";
constexpr std::size_t kRecordLimit = 4096;                  // a record is a few short lines
constexpr std::size_t kSceneFileLimit = std::size_t{64} << 20;  // far above any picture or hot-spot file
constexpr std::chrono::seconds kLockPatience{5};           // a copy takes milliseconds

// Size and checksum of one file: enough to see that it changed, not a defence against tampering.
struct Fingerprint {
    std::uintmax_t size = 0;
    std::uint64_t checksum = 0;
    bool operator==(const Fingerprint&) const = default;
};
using Fingerprints = std::map<std::string, Fingerprint>;  // file name -> fingerprint

struct Record {
    Fingerprints files;
};

std::uint64_t fnv1a(const std::vector<std::uint8_t>& data) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::uint8_t byte : data) hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

std::optional<Fingerprints> fingerprints(const fs::path& folder, const std::string& name, std::string& error) {
    Fingerprints prints;
    for (const std::string& file : shipped_files(name)) {
        auto data = read_regular_file(folder / file, kSceneFileLimit, true, error);
        if (!data) return std::nullopt;
        prints[file] = Fingerprint{data->size(), fnv1a(*data)};
    }
    return prints;
}

// The record of a copy; nullopt when there is none, or what is there is no record of ours
// (no regular file, too large, no heading): the folder is then the user's own.
std::optional<Record> read_record(const fs::path& folder) {
    std::string ignored;
    const auto data = read_regular_file(folder / kRecordName, kRecordLimit, false, ignored);
    if (!data) return std::nullopt;
    std::istringstream in(std::string(data->begin(), data->end()));
    std::string heading;
    if (!std::getline(in, heading)) return std::nullopt;
    Record record;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(kOlderBuiltIn)) continue;
        std::istringstream fields(line);
        std::string file;
        Fingerprint print;
        if (fields >> file >> print.size >> std::hex >> print.checksum) record.files[file] = print;
    }
    return record;
}

std::vector<std::uint8_t> record_text(const Record& record) {
    std::ostringstream text;
    text << kRecordHeading << '\n';
    for (const auto& [file, print] : record.files) {
        text << file << ' ' << print.size << ' ' << std::hex << print.checksum << std::dec << '\n';
    }
    const std::string s = text.str();
    return {s.begin(), s.end()};
}

bool is_folder(const fs::path& path) {
    std::string ignored;
    const auto entry = entry_at(path, ignored);
    return entry && S_ISDIR(entry->st_mode);
}

// True when everything in `folder` was written by the launcher or the program and can be
// written again: the record, the mask file, and scene files that still match the record,
// each a regular file.
bool holds_only_our_files(const fs::path& folder, const std::string& name) {
    std::string error;
    const auto names = folder_names(folder, error);
    if (!names) return false;
    const std::optional<Record> record = read_record(folder);
    for (const std::string& file : *names) {
        const auto entry = entry_at(folder / file, error);
        if (!entry || !S_ISREG(entry->st_mode)) return false;
        if (file == kRecordName || file == kUnfinishedName || file == mask_file(name)) continue;
        if (!record || !record->files.contains(file)) return false;
        const Fingerprint& expected = record->files.at(file);
        if (static_cast<std::uintmax_t>(entry->st_size) != expected.size) return false;
        const auto data = read_regular_file(folder / file, kSceneFileLimit, false, error);
        if (!data || fnv1a(*data) != expected.checksum) return false;
    }
    return true;
}

// Removes the regular files among `files` in `folder`, then the folder; false when
// anything else is left in it.
bool remove_files_and_folder(const fs::path& folder, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        std::string ignored;
        const auto entry = entry_at(folder / file, ignored);
        if (entry && S_ISREG(entry->st_mode)) unlink((folder / file).c_str());
    }
    return rmdir(folder.c_str()) == 0;
}

// Moves a folder the user changed out of the way under a dated name beside `folder`;
// where it went, or empty on failure.
fs::path keep_aside(const fs::path& old, const fs::path& folder) {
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
    return {};
}

// Why a renewal replaced the folder: the installed scene changed, or the folder held no
// scene picture at all (one the user made, or a copy whose picture they deleted).
enum class Replaced { changed_scene, no_scene };

// The copy a renewal swapped out: removed when the launcher can make all of it again,
// otherwise moved aside, and the user told where.
void dispose(const fs::path& old, const std::string& name, const fs::path& folder, std::vector<std::string>& notices,
             Replaced why = Replaced::changed_scene) {
    std::string ignored;
    const auto names = folder_names(old, ignored);
    if (names && holds_only_our_files(old, name) && remove_files_and_folder(old, *names)) return;
    const fs::path backup = keep_aside(old, folder);
    const std::string kept = (backup.empty() ? old : backup).string();
    if (why == Replaced::no_scene) {
        std::string notice = "'";  // appended, not added up: GCC 12 warns falsely on "'" + string
        notice += folder.string();
        notice += "' held no " + picture_file(name) +
                  "; it now holds a copy of the installed scene, and what it held is kept in '" + kept + "'";
        notices.push_back(notice);
    } else {
        notices.push_back("the installed " + name + " scene changed; your edited copy is kept in '" + kept + "'");
    }
}

// What a build writes into its working folder.
std::vector<std::string> build_files(const std::string& name) {
    std::vector<std::string> ours = shipped_files(name);
    ours.push_back(kRecordName);
    ours.push_back(kUnfinishedName);
    return ours;
}

bool holds_unfinished_mark(const fs::path& folder) {
    std::string ignored;
    const auto entry = entry_at(folder / kUnfinishedName, ignored);
    return entry && S_ISREG(entry->st_mode);
}

// The copy is in place: a mark left in it by a start cut short after its swap goes.
void clear_unfinished_mark(const fs::path& folder) {
    if (holds_unfinished_mark(folder)) unlink((folder / kUnfinishedName).c_str());
}

// A copy that was being built when its start ended: only what a build writes is removed.
void discard_build(const fs::path& build, const std::string& name, const fs::path& folder,
                   std::vector<std::string>& notices) {
    const std::vector<std::string> ours = build_files(name);
    if (remove_files_and_folder(build, ours)) return;
    const fs::path backup = keep_aside(build, folder);
    notices.push_back("an interrupted renewal of the " + name + " scene left files the launcher did not write; " +
                      "they are kept in '" + (backup.empty() ? build : backup).string() + "'");
}

// A mkdtemp pattern for a hidden folder beside `folder`, on the same file system so that
// a rename moves it into place.
std::string temporary_beside(const fs::path& folder, const char* tag) {
    std::string name = ".";  // appended, not added up: GCC 12 warns falsely on "." + string
    name += folder.filename().string();
    name += tag;
    name += "-XXXXXX";
    return (folder.parent_path() / name).string();
}

// A working folder beside the copy that a start cut short left behind.
struct Leftover {
    fs::path path;
    bool old_copy;  // ".NAME-old-*": the previous copy, moved out of the way; else ".NAME-new-*"
};

// The leftovers beside `folder`, those of old copies first; false with `error` when the
// folder above cannot be listed.
bool find_leftovers(const fs::path& folder, std::vector<Leftover>& found, std::string& error) {
    found.clear();
    const auto names = folder_names(folder.parent_path(), error);
    if (!names) return false;
    for (const bool old_copy : {true, false}) {
        std::string prefix = ".";
        prefix += folder.filename().string();
        prefix += old_copy ? "-old-" : "-new-";
        std::vector<fs::path> these;
        for (const std::string& entry : *names) {
            if (entry.starts_with(prefix) && is_folder(folder.parent_path() / entry)) {
                these.push_back(folder.parent_path() / entry);
            }
        }
        std::sort(these.begin(), these.end());
        for (const fs::path& path : these) found.push_back({path, old_copy});
    }
    return true;
}

// Finishes or undoes the renewals that `found` are left of.
bool recover(const std::vector<Leftover>& found, const std::string& name, const fs::path& folder, std::string& error,
             std::vector<std::string>& notices) {
    for (const Leftover& leftover : found) {
        std::string status_error;
        const bool folder_there = entry_at(folder, status_error).has_value();
        if (!status_error.empty()) return error = status_error, false;
        if (leftover.old_copy && !folder_there) {
            // Moved out of the way, the new copy not yet in: put it back; the renewal starts over.
            if (!rename_no_replace(leftover.path, folder)) return error = reason(folder, errno), false;
        } else if (leftover.old_copy) {
            dispose(leftover.path, name, folder, notices);
        } else if (holds_unfinished_mark(leftover.path)) {
            discard_build(leftover.path, name, folder, notices);
        } else {
            dispose(leftover.path, name, folder, notices);  // swapped in, the old copy not yet gone
        }
    }
    return true;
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
    bool ok = write_new_file(temporary / kUnfinishedName, {}, error);
    for (const std::string& file : shipped_files(name)) {
        if (!ok) break;
        auto data = read_regular_file(installed / file, kSceneFileLimit, true, error);
        ok = data && write_new_file(temporary / file, *data, error);
        if (!ok) break;
        record.files[file] = Fingerprint{data->size(), fnv1a(*data)};
    }
    ok = ok && write_new_file(temporary / kRecordName, record_text(record), error);
    if (!ok) {
        remove_files_and_folder(temporary, build_files(name));
        return {};
    }
    return temporary;
}

// Puts the fresh copy at `folder` and returns where the previous folder went (empty
// when there was none). Atomic where the file system can swap two names.
bool swap_in(const fs::path& fresh, const fs::path& folder, fs::path& previous, std::string& error) {
    if (!entry_at(folder, error)) {
        if (!error.empty()) return false;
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
std::optional<bool> up_to_date(const std::string& name, const fs::path& installed, const fs::path& folder,
                               std::string& error) {
    const auto picture = entry_at(folder / picture_file(name), error);
    if (!error.empty()) return std::nullopt;
    if (!picture) return false;
    const std::optional<Record> record = read_record(folder);
    if (!record) return true;
    const std::optional<Fingerprints> now = fingerprints(installed, name, error);
    if (!now) return std::nullopt;
    return *now == record->files;
}

// The launcher's folder is the user's alone (an older launcher made it open to all).
void keep_private(const fs::path& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) != 0) {
        chmod(folder.c_str(), 0700);
    }
}

}  // namespace

bool prepare_user_copy(const std::string& name, const fs::path& installed, const fs::path& folder,
                       std::string& error, std::vector<std::string>& notices) {
    const fs::path panels = folder.parent_path();
    if (!make_folders(panels, error)) return false;
    keep_private(panels);
    const std::optional<struct stat> at = entry_at(folder, error);
    if (!error.empty()) return false;
    if (at && S_ISLNK(at->st_mode)) {
        // A link the user made to a scene elsewhere: theirs, used as it is and never renewed.
        fs::path target;
        if (!resolve_links(folder, target, error, true)) return false;
        if (!is_folder(target)) return error = reason(folder, ENOTDIR), false;
        return true;
    }
    if (at && !S_ISDIR(at->st_mode)) return error = reason(folder, ENOTDIR), false;  // the user's file stays
    if (at && !is_trusted_folder(folder, *at, error)) return false;
    if (at && !folder_names(folder, error)) return false;
    std::optional<bool> current = up_to_date(name, installed, folder, error);
    if (!current) return false;
    std::vector<Leftover> left;
    if (!find_leftovers(folder, left, error)) return false;
    if (*current && left.empty() && !holds_unfinished_mark(folder)) return true;

    // Two starts at once (a double click) must not both copy: the second waits, then
    // finds the first one's copy. A start that never lets go is waited for a few seconds.
    const FolderLock lock(panels, kLockPatience);
    if (!lock.held()) {
        std::string ignored;
        if (!entry_at(folder / picture_file(name), ignored)) return error = lock.error(), false;
        notices.push_back(lock.error() + "; the " + name + " scene is used as it is");
        return true;
    }
    if (!find_leftovers(folder, left, error) || !recover(left, name, folder, error, notices)) return false;
    clear_unfinished_mark(folder);
    current = up_to_date(name, installed, folder, error);
    if (!current) return false;
    if (*current) return true;
    std::string ignored;
    const Replaced why = entry_at(folder / picture_file(name), ignored) ? Replaced::changed_scene : Replaced::no_scene;
    const fs::path fresh = build_copy(name, installed, folder, error);
    if (fresh.empty()) return false;
    fs::path previous;
    if (!swap_in(fresh, folder, previous, error)) {
        discard_build(fresh, name, folder, notices);
        return false;
    }
    clear_unfinished_mark(folder);
    if (!previous.empty()) dispose(previous, name, folder, notices, why);
    return true;
}

}  // namespace launcher
