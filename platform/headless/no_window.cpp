// Built instead of the window backend when SDL2 is not available.
#include "backend.h"

namespace pc98 {
std::unique_ptr<Backend> make_window_backend(Machine&) { return nullptr; }
}  // namespace pc98
