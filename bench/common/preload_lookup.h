// For the probes preloaded into a program (LD_PRELOAD): the function a probe's own stands
// in for. The window module is opened with its libraries kept to itself, where
// RTLD_NEXT does not look; its functions are then taken from `library`, already loaded.
#pragma once

#include <dlfcn.h>

namespace bench_probe {

template <class F>
F next(const char* library, const char* name) {
    if (void* f = dlsym(RTLD_NEXT, name)) return reinterpret_cast<F>(f);
    void* handle = library != nullptr ? dlopen(library, RTLD_NOW | RTLD_NOLOAD) : nullptr;
    return handle != nullptr ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

}  // namespace bench_probe
