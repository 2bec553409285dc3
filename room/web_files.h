// The page's files that the room serves: the view and control pages and the scripts they
// load, read from the page's build output (build/web in a build, share/lamp-panels/web
// when installed). Only a plain file name is served: no folder, no "..", no hidden file,
// no link, nothing but a regular file.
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

    // The file `name` (as asked, without the leading "/"), or nothing when the name is
    // not one that may be served or no such file is there.
    std::optional<WebFile> read(std::string_view name) const;

private:
    std::string folder_;
};

// A name made of letters, digits, '-', '_' and '.', not starting with '.'.
bool servable_name(std::string_view name);

}  // namespace room
