// The window backend lives in a module of its own (lamppanel-window.so, linking SDL2 and
// the X libraries), opened only when a window is asked for: a headless run and the tools
// load none of the window's libraries. The module is looked for beside the program's own
// file, found through /proc/self/exe and not through anything the environment says:
// <program's folder>/../lib/lamp-panels/, both in the build tree and where it is installed.
// Code loaded from there runs as whoever starts the program, so it is loaded only from a
// regular file that no other user owns or can write, in folders no other user owns or can
// write (file_safety/trust.h).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "file_safety/links.h"
#include "file_safety/trust.h"
#include "missing_window.h"

namespace pc98 {
namespace {

#if LAMPPANEL_WINDOW_MODULE
using MakeWindow = Backend* (*)(Machine&);

std::filesystem::path window_module_path() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // The program's own path holds no link, so ".." is its folder's parent.
    return (program.parent_path() / ".." / "lib" / "lamp-panels" / "lamppanel-window.so").lexically_normal();
}

// The module's path, once it and every folder on its way are found trusted; empty, with
// `refusal` empty when there is no module, or with why it is not loaded. The path is
// then opened by name again: no one but root and the runner can change what it names.
std::string trusted_module(const std::filesystem::path& module, std::string& refusal) {
    std::string resolved;
    const file_safety::Outcome way = file_safety::resolve_links(module.string(), resolved, {.trusted_folders = true});
    if (!way.ok()) return refusal = way.reason(), std::string();
    // O_NOFOLLOW and O_NONBLOCK: a link put there since is refused, a FIFO never waited on.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) refusal = file_safety::system_failure(resolved, errno).reason();
        return {};
    }
    struct stat info {};
    const file_safety::Outcome file =
        ::fstat(fd, &info) != 0    ? file_safety::system_failure(resolved, errno)
        : !S_ISREG(info.st_mode) ? file_safety::refused(file_safety::Refusal::not_regular, resolved)
                                 : file_safety::trusted_entry(info, resolved);
    ::close(fd);
    if (!file.ok()) return refusal = file.reason(), std::string();
    return resolved;
}

// The module's entry, or null: when there is no module (then the window is missing, as
// in a build without one), when it is not trusted (`refusal` says why), or when it does
// not load (said on stderr).
MakeWindow load_window_module(std::string& refusal) {
    const std::filesystem::path module = window_module_path();
    if (module.empty()) return nullptr;
    const std::string checked = trusted_module(module, refusal);
    if (checked.empty()) return nullptr;
    // Never closed: the backend's code must outlive it.
    void* handle = dlopen(checked.c_str(), RTLD_NOW | RTLD_LOCAL);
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
    std::string refusal;
#if LAMPPANEL_WINDOW_MODULE
    if (MakeWindow make = load_window_module(refusal)) return std::unique_ptr<Backend>(make(machine));
#else
    (void)machine;
#endif
    return make_missing_window_backend(refusal);
}

}  // namespace pc98
