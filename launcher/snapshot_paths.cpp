// Rewriting the snapshot tokens of an input script; every other token is kept as it is.
#include "launcher/snapshot_paths.h"

#include <algorithm>
#include <string_view>

namespace launcher {
namespace {

// The white space the input script splits at.
constexpr std::string_view kSpace = " \t\n\r\f\v";

bool nameable(const fs::path& path) { return path.string().find_first_of(kSpace) == std::string::npos; }

// How the program, in `scene`, can reach the folder `start`: its absolute path, or else
// the way there from the scene folder (a home folder "/home/Ann Lee" holds white space,
// but the way from its .local/share to its Pictures does not); empty when neither can be
// written in a script.
fs::path way_to(const fs::path& start, const fs::path& scene) {
    if (nameable(start)) return start;
    std::error_code error;
    const fs::path from = fs::canonical(scene, error);  // ".." goes up where the folder really is
    if (error) return {};
    fs::path way = fs::canonical(start, error).lexically_relative(from);
    if (error || way.empty() || !nameable(way)) return {};
    return way;
}

}  // namespace

std::string snapshots_from(const std::string& script, const fs::path& start, const fs::path& scene,
                           std::vector<std::string>& notices) {
    const fs::path way = way_to(start, scene);
    std::string result;
    std::size_t pos = 0;
    while (pos < script.size()) {
        const std::size_t begin = script.find_first_not_of(kSpace, pos);
        if (begin == std::string::npos) {
            result.append(script, pos);
            break;
        }
        result.append(script, pos, begin - pos);
        const std::size_t end = std::min(script.find_first_of(kSpace, begin), script.size());
        std::string token = script.substr(begin, end - begin);
        if (token.starts_with("snap:") && token.size() > 5 && token[5] != '/') {
            const std::string path = token.substr(5);
            if (!way.empty()) {
                token = "snap:" + (way / path).string();
            } else if (start.empty()) {
                notices.push_back(token + " is written in '" + scene.string() +
                                  "', since the folder the launcher was started in no longer exists");
            } else {
                notices.push_back(token + " is written in '" + scene.string() +
                                  "', since an input script cannot name the start folder '" + start.string() +
                                  "' (it holds white space)");
            }
        }
        result += token;
        pos = end;
    }
    return result;
}

}  // namespace launcher
