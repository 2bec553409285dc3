// Rewriting the snapshot tokens of an input script; every other token is kept as it is.
#include "launcher/snapshot_paths.h"

#include <algorithm>
#include <string_view>

namespace launcher {
namespace {

// The white space the input script splits at.
constexpr std::string_view kSpace = " \t\n\r\f\v";

}  // namespace

std::string snapshots_from(const std::string& script, const fs::path& start, const fs::path& scene,
                           std::vector<std::string>& notices) {
    const std::string folder = start.string();
    const bool nameable = folder.find_first_of(kSpace) == std::string::npos;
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
            if (nameable) {
                token = "snap:" + (start / path).string();
            } else {
                notices.push_back(token + " is written in '" + scene.string() +
                                  "', since an input script cannot name the start folder '" + folder +
                                  "' (it holds white space)");
            }
        }
        result += token;
        pos = end;
    }
    return result;
}

}  // namespace launcher
