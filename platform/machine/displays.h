// The displays a run can have: the values of PC98_DISPLAY and the backend each makes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "backend.h"

namespace pc98 {

struct Display {
    std::string_view name;  // as PC98_DISPLAY says it
    MakeBackend make;
};

// Every display this build knows; the first is the default.
std::span<const Display> displays();
// The display called `name`, or null.
const Display* find_display(std::string_view name);
// The names for a message: "window or headless".
std::string display_names();

}  // namespace pc98
