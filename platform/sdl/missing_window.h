// The window that never opens: what PC98_DISPLAY=window gives where there is no window.
#pragma once

#include <memory>

#include "backend.h"

namespace pc98 {

std::unique_ptr<Backend> make_missing_window_backend();

}  // namespace pc98
