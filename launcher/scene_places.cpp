// Finding scenes: the current folder, installed scenes, the per-user folder.
#include "launcher/scene_places.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "launcher/file_system.h"
#include "launcher/scene_names.h"

namespace launcher {
namespace {

// A regular file, reached without a link another user planted in a shared folder.
bool is_file(const fs::path& path) {
    std::error_code error;
    // A relative folder such as the "." from main is anchored to the current folder before its
    // links are followed.
    const fs::path absolute = fs::absolute(path, error);
    fs::path resolved;
    std::string refused;
    // A path that cannot be resolved or is refused counts as no file; the reason is dropped.
    if (error || !resolve_links(absolute, resolved, refused)) return false;
    return fs::is_regular_file(resolved, error);
}

// An environment variable's value when it is an absolute path (the XDG rule: relative
// paths are ignored).
std::optional<fs::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, its first character being the terminator.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

}  // namespace

bool holds_scene(const fs::path& folder, const std::string& name) { return is_file(folder / picture_file(name)); }

fs::path own_folder() {
    std::error_code error;
    // The kernel's link names the real binary, so starting through a link elsewhere still finds
    // the programs installed beside it.
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path();
}

std::vector<fs::path> installed_scene_candidates(const std::string& name, const fs::path& own) {
    const fs::path scene = fs::path("lamp-panels") / "scenes" / name;
    std::vector<fs::path> candidates;
    // With `own` as /opt/lamp/bin this gives /opt/lamp/share/lamp-panels/scenes/NAME.
    if (!own.empty()) candidates.push_back((own.parent_path() / "share" / scene).lexically_normal());
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        // Without a colon left, `colon` is npos and the entry is the whole rest. "/a::b:/c" yields
        // /a and /c; the empty and relative entries are skipped.
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            fs::path candidate = (fs::path(entry) / scene).lexically_normal();
            bool seen = false;
            // For a launcher in /usr/bin, the default /usr/share repeats the first candidate;
            // normalized paths let plain comparison catch that.
            for (const fs::path& earlier : candidates) seen = seen || earlier == candidate;
            if (!seen) candidates.push_back(candidate);
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return candidates;
}

std::optional<fs::path> installed_scene(const std::string& name, const std::vector<fs::path>& candidates) {
    for (const fs::path& folder : candidates) {
        bool whole = true;
        // Stricter than holds_scene: a folder with only the picture is passed over, since
        // build_copy must read every shipped file.
        for (const std::string& file : shipped_files(name)) whole = whole && is_file(folder / file);
        if (whole) return folder;
    }
    return std::nullopt;
}

fs::path user_scene_folder(const std::string& name) {
    std::optional<fs::path> data_home = absolute_variable("XDG_DATA_HOME");
    if (!data_home) {
        std::optional<fs::path> home = absolute_variable("HOME");
        if (!home) {
            // The password database is asked only when HOME is unset or not absolute.
            const passwd* user = getpwuid(getuid());
            if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/') return {};
            home = fs::path(user->pw_dir);
        }
        data_home = *home / ".local" / "share";
    }
    // Only the path is worked out here; prepare_user_copy creates the folders.
    return *data_home / "lamp-panels" / name;
}

}  // namespace launcher
