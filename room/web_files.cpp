#include "room/web_files.h"

#include <cstdint>
#include <vector>

#include "file_safety/regular_file.h"

namespace room {

namespace {

constexpr std::size_t largest_file = 32u << 20;

std::string content_type_of(std::string_view name) {
    struct Kind {
        std::string_view suffix, type;
    };
    static constexpr Kind kinds[] = {
        {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},          {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},                  {".svg", "image/svg+xml"},
        {".wasm", "application/wasm"},          {".mp4", "video/mp4"},
        {".webm", "video/webm"},
    };
    for (const Kind& kind : kinds)
        if (name.size() > kind.suffix.size() && name.substr(name.size() - kind.suffix.size()) == kind.suffix) return std::string(kind.type);
    return "application/octet-stream";
}

}  // namespace

bool servable_name(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (!plain) return false;
    }
    return true;
}

bool servable_path(std::string_view path) {
    const std::string_view folder = room_pages_folder;
    if (path.substr(0, folder.size()) == folder) path.remove_prefix(folder.size());
    return servable_name(path);
}

std::optional<WebFile> WebFiles::read(std::string_view name) const {
    if (!servable_path(name) || folder_.empty()) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    const std::string path = folder_ + "/" + std::string(name);
    if (!file_safety::read_regular_file(path, largest_file, false, bytes).ok()) return std::nullopt;
    return WebFile{std::string(bytes.begin(), bytes.end()), content_type_of(name)};
}

}  // namespace room
