// The window backend lives in a module of its own (lamppanel-window.so, linking SDL2 and
// the X libraries), opened only when a window is asked for: a headless run and the tools
// load none of the window's libraries. The module is looked for beside the program's own
// file, found through /proc/self/exe and not through anything the environment says:
// <program's folder>/../lib/lamp-panels/, both in the build tree and where it is installed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "missing_window.h"

namespace pc98 {
namespace {

#if LAMPPANEL_WINDOW_MODULE
using MakeWindow = Backend* (*)(Machine&);

std::filesystem::path window_module_path() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path() / ".." / "lib" / "lamp-panels" / "lamppanel-window.so";
}

// The module's entry, or null when there is no module (then the window is missing, as in
// a build without one); a module that is there but does not load says why on stderr.
MakeWindow load_window_module() {
    const std::filesystem::path module = window_module_path();
    if (module.empty() || access(module.c_str(), F_OK) != 0) return nullptr;
    // Never closed: the backend's code must outlive it.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load the window backend: %s\n", dlerror());
        return nullptr;
    }
    auto make = reinterpret_cast<MakeWindow>(dlsym(handle, "lamppanel_make_window_backend"));
    if (make == nullptr) std::fprintf(stderr, "cannot load the window backend: %s\n", dlerror());
    return make;
}
#endif

}  // namespace

std::unique_ptr<Backend> make_window_backend(Machine& machine) {
#if LAMPPANEL_WINDOW_MODULE
    if (MakeWindow make = load_window_module()) return std::unique_ptr<Backend>(make(machine));
#else
    (void)machine;
#endif
    return make_missing_window_backend();
}

}  // namespace pc98
