// The one place a backend is chosen: a new backend is one line in this table, beside its
// own folder. Each backend's folder defines its make_..._backend (platform/*/backend.cmake
// builds it); a build without a backend's library links a stand-in whose open() says why.
#include "displays.h"

#include <string_view>
#include <vector>

#include "common/joined.h"

namespace pc98 {

std::unique_ptr<Backend> make_window_backend(Machine& machine);  // sdl/, or web/ in the browser
std::unique_ptr<Backend> make_headless_backend(Machine& machine);  // headless/

namespace {

constexpr Display kDisplays[] = {
    {"window", make_window_backend},
    {"headless", make_headless_backend},
};

}  // namespace

std::span<const Display> displays() { return kDisplays; }

const Display* find_display(std::string_view name) {
    for (const Display& display : kDisplays)
        if (display.name == name) return &display;
    return nullptr;
}

std::string display_names() {
    std::vector<std::string_view> names;
    for (const Display& display : kDisplays) names.push_back(display.name);
    return joined_text::joined(names, {.last = " or "});
}

}  // namespace pc98
