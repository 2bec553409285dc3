// Loaded into a program by the start-up benchmark (LD_PRELOAD): notes on the monotonic
// clock when the dynamic loader has finished (this library's constructor), when the
// picture file is first opened and when the first frame is shown, writes the three
// times to the descriptor in LAMPPANEL_PROBE_FD and ends the process there, before it
// does anything else. The first frame is shown:
//   headless  when the program first waits (its main thread blocks on the clock);
//   window    at the first frame sent to the window after the picture file was opened
//             (an image put into the window through shared memory, or SDL's window
//             surface updated where the X server has no shared memory); the frame the
//             window opens with is an empty screen.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/common/preload_lookup.h"

namespace {

long long now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long loaded_ns = 0;
std::atomic<long long> picture_ns{0};
bool until_present = false;

bool on_main_thread() { return syscall(SYS_gettid) == getpid(); }

[[noreturn]] void report_and_end() {
    const long long shown = now_ns();
    char line[128];
    const int n = std::snprintf(line, sizeof line, "loaded=%lld picture=%lld shown=%lld\n", loaded_ns, picture_ns.load(), shown);
    if (const char* fd = std::getenv("LAMPPANEL_PROBE_FD")) {
        const ssize_t written = write(std::atoi(fd), line, static_cast<std::size_t>(n));
        (void)written;
    }
    _exit(0);
}

void note_open(const char* path) {
    const std::size_t length = path ? std::strlen(path) : 0;
    if (length >= 4 && std::strcmp(path + length - 4, ".mag") == 0 && picture_ns.load() == 0) picture_ns = now_ns();
}

using bench_probe::next;

__attribute__((constructor)) void loaded() {
    loaded_ns = now_ns();
    const char* display = std::getenv("PC98_DISPLAY");
    until_present = display == nullptr || std::strcmp(display, "window") == 0;
}

void frame_sent() {
    if (until_present && picture_ns.load() != 0) report_and_end();
}

void main_thread_waits() {
    if (!until_present && on_main_thread()) report_and_end();
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    note_open(path);
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    static const auto real = next<int (*)(const char*, int, ...)>(nullptr, "open");
    return real(path, flags, mode);
}

std::FILE* fopen(const char* path, const char* mode) {
    note_open(path);
    static const auto real = next<std::FILE* (*)(const char*, const char*)>(nullptr, "fopen");
    return real(path, mode);
}

int SDL_UpdateWindowSurface(void* window) {
    frame_sent();
    static const auto real = next<int (*)(void*)>("libSDL2-2.0.so.0", "SDL_UpdateWindowSurface");
    return real(window);
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    frame_sent();
    static const auto real = next<int (*)(void*, const void*, int)>("libSDL2-2.0.so.0",
                                                                    "SDL_UpdateWindowSurfaceRects");
    return real(window, rects, count);
}

// Xlib's types are left opaque: only the arguments are passed on.
int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int src_x, int src_y, int dst_x,
                 int dst_y, unsigned width, unsigned height, int send_event) {
    frame_sent();
    static const auto real = next<int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int)>(
        "libXext.so.6", "XShmPutImage");
    return real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
}

int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* until) {
    main_thread_waits();
    static const auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*)>(
        nullptr, "pthread_cond_timedwait");
    return real(cond, mutex, until);
}

int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock, const timespec* until) {
    main_thread_waits();
    static const auto real =
        next<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)>(nullptr, "pthread_cond_clockwait");
    return real(cond, mutex, clock, until);
}

int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    main_thread_waits();
    static const auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*)>(nullptr, "pthread_cond_wait");
    return real(cond, mutex);
}

}  // extern "C"
