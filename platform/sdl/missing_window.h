// The window that never opens: what PC98_DISPLAY=window gives where there is no window.
#pragma once

#include <memory>
#include <string>

#include "backend.h"

namespace pc98 {

// `refusal` says why a window module that is there was not loaded; empty when there is
// none at all.
std::unique_ptr<Backend> make_missing_window_backend(const std::string& refusal = {});

}  // namespace pc98
