// Showing the window, and full screen with and without a window manager.
#include "window_placement.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

#include "x_window.h"

namespace pc98 {
namespace {

// The window a property of `window` names (a property of type WINDOW), or None.
::Window named_window(Display* display, ::Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    ::Window named = None;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        named = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return named;
}

// Asking about a window that may be gone: its BadWindow is expected here, and must not
// reach the backend's handler, which takes it for the panel's window closed.
bool lookup_failed = false;
int note_lookup_error(Display*, XErrorEvent*) {
    lookup_failed = true;
    return 0;
}

// A window manager that follows the desktop conventions names its check window on the
// root window (_NET_SUPPORTING_WM_CHECK), and the check window names itself the same
// way. A manager that has exited without taking the name away (killed, crashed) leaves
// it naming a window that is gone, or since reused by another client: the server is
// bare then. Under another video driver than X11 the system's compositor always answers.
bool has_window_manager(SDL_Window* window) {
    const std::optional<XWindow> x = x_window_of(window);
    if (!x) return true;
    Display* display = x->display;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    const ::Window named = named_window(display, DefaultRootWindow(display), check);
    if (named == None) return false;
    XSync(display, False);
    lookup_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_lookup_error);
    const ::Window itself = named_window(display, named, check);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !lookup_failed && itself == named;
}

// SDL shows a window by asking for it to be mapped and then waiting, without end, for
// the server to say it is. A window manager still starting up (one started with the
// panel, as a kiosk's session starts both) can drop that request, and the panel would
// never show. So the window is asked for here, again every 250 ms, until it is mapped or
// 10 s have passed; SDL then finds it mapped and has nothing to wait for.
void map_until_mapped(SDL_Window* window) {
    using namespace std::chrono_literals;
    const std::optional<XWindow> x = x_window_of(window);
    if (!x) return;
    Display* display = x->display;
    const ::Window id = x->window;
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    for (auto ask_again = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() < give_up;
         std::this_thread::sleep_for(5ms)) {
        if (std::chrono::steady_clock::now() >= ask_again) {
            XMapRaised(display, id);
            ask_again = std::chrono::steady_clock::now() + 250ms;
        }
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, id, &attributes) != 0 && attributes.map_state != IsUnmapped) return;
    }
}

}  // namespace

int display_for_monitor(int monitor, std::string& warning) {
    const int displays = SDL_GetNumVideoDisplays();
    if (monitor >= 1 && monitor <= displays) return monitor - 1;
    warning = "PC98_MONITOR: there is no monitor " + std::to_string(monitor) + " (" +
              std::to_string(displays < 1 ? 1 : displays) + " found); starting on the first";
    return 0;
}

WindowPlacement::WindowPlacement(SDL_Window* window) : window_(window), window_manager_(has_window_manager(window)) {
    if (window_manager_) return;
    // The root window's size changes with the screen's (xrandr, a monitor plugged in);
    // its ConfigureNotify comes to clients that ask for its structure's events. SDL asks
    // for others on the root window, which are kept.
    const std::optional<XWindow> x = x_window_of(window);
    if (!x) return;
    Display* display = x->display;
    const ::Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, root, &attributes) == 0) return;
    XSelectInput(display, root, attributes.your_event_mask | StructureNotifyMask);
    root_ = root;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void WindowPlacement::x_event(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11 || root_ == 0) return;
    const XEvent& event = message.msg.x11.event;
    if (event.type != ConfigureNotify || event.xconfigure.window != root_) return;
    screen_ = SDL_Rect{0, 0, event.xconfigure.width, event.xconfigure.height};
    if (fullscreen_) cover(SDL_GetWindowDisplayIndex(window_));
}

// SDL keeps the monitors' bounds it read at the start. Once the screen has changed size,
// one monitor is the whole screen; of several, the one asked for is kept within it.
std::optional<SDL_Rect> WindowPlacement::monitor_bounds(int display) const {
    SDL_Rect monitor;
    const bool known = SDL_GetDisplayBounds(display < 0 ? 0 : display, &monitor) == 0;
    if (!screen_) return known ? std::optional(monitor) : std::nullopt;
    SDL_Rect within;
    if (SDL_GetNumVideoDisplays() > 1 && known && SDL_IntersectRect(&monitor, &*screen_, &within)) return within;
    return screen_;
}

void WindowPlacement::show(bool fullscreen, int display) {
    if (fullscreen) enter(display);
    map_until_mapped(window_);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
}

void WindowPlacement::toggle() {
    if (fullscreen_) {
        leave();
        return;
    }
    const int display = SDL_GetWindowDisplayIndex(window_);
    enter(display < 0 ? 0 : display);
}

void WindowPlacement::enter(int display) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    fullscreen_ = true;
    if (window_manager_) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    cover(display);
}

void WindowPlacement::cover(int display) {
    const std::optional<SDL_Rect> bounds = monitor_bounds(display);
    if (!bounds) return;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds->x, bounds->y);
    SDL_SetWindowSize(window_, bounds->w, bounds->h);
    SDL_RaiseWindow(window_);
}

void WindowPlacement::leave() {
    fullscreen_ = false;
    if (window_manager_) {
        SDL_SetWindowFullscreen(window_, 0);
        return;
    }
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    SDL_SetWindowBordered(window_, SDL_TRUE);
}

}  // namespace pc98
