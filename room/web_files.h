// The page's files that the room serves: the view and control pages and the scripts they
// load, read from the page's build output (build/web in a build, share/lamp-panels/web
// when installed): the page's own files at its top, and the room's pages in its room/
// folder. Only a plain file name, or one under room/, is served: no other folder, no
// "..", no hidden file, no link, nothing but a regular file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace room {

struct WebFile {
    std::string body;
    std::string content_type;
};

class WebFiles {
public:
    explicit WebFiles(std::string folder) : folder_(std::move(folder)) {}
    const std::string& folder() const { return folder_; }

    // The file `name` ("NAME" or "room/NAME", as asked without the leading "/"), or
    // nothing when the name is not one that may be served or no such file is there.
    std::optional<WebFile> read(std::string_view name) const;

private:
    std::string folder_;
};

// A name made of letters, digits, '-', '_' and '.', not starting with '.'.
bool servable_name(std::string_view name);
// A servable name, or "room/" and one.
bool servable_path(std::string_view path);

inline constexpr const char* room_pages_folder = "room/";

}  // namespace room
