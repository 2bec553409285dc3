// The window backend: the visual page and the text screen in an SDL2 window. The frame
// pipeline draws the changed bands into the window's pixels, at most once per display
// refresh; the window only sends them to the server.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "common/joined.h"
#include "platform/colour.h"
#include "platform/program_title.h"
#include "machine_state.h"
#include "extended_keys.h"
#include "frame_pipeline.h"
#include "glyphs.h"
#include "x_connection_watch.h"
#include "shared_frame.h"
#include "pointer_hider.h"
#include "window_placement.h"
#include "typed_text.h"
#include "sdl_beeper.h"
#include "x_errors.h"

namespace pc98 {
namespace {

using SteadyClock = std::chrono::steady_clock;

// SDL tries a Wayland display after X11. Without a runtime folder (XDG_RUNTIME_DIR unset,
// as under su, cron or a bare ssh) and without a socket named otherwise, Wayland's library
// cannot find one and prints a line of its own on standard error before the program can
// say what is wrong. There is nothing to find then, so SDL is asked to try every other
// driver. A driver someone asked for (SDL_VIDEODRIVER) is left as it is.
void leave_out_unreachable_wayland() {
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    const char* socket = SDL_getenv("WAYLAND_DISPLAY");
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr || SDL_getenv("WAYLAND_SOCKET") != nullptr) return;
    if ((runtime != nullptr && runtime[0] == '/') || (socket != nullptr && socket[0] == '/')) return;
    std::vector<std::string> others;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name != "wayland") others.push_back(name);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, joined_text::joined(others, {",", ","}).c_str());
}

// Room left for a window manager's title bar above the window, which the usable bounds
// of the display do not take off.
constexpr int kTitleBarHeight = 48;

class WindowBackend final : public Backend {
public:
    explicit WindowBackend(Machine& machine) : machine_(machine), glyphs_(LAMPPANEL_UNIFONT) {}
    ~WindowBackend() override {
        close();
        stop_watching_x_errors(machine_);
    }

    // A person looks at the window and can read a failure off it; a panel on the desk
    // switches the machine off when asked. Keys come as events from the X server, so an
    // idle program sleeps until one comes.
    BackendTraits traits() const override {
        return {.watched = true, .holds_failure = true, .default_power_off = PowerOffAction::system,
                .waits_unopened = false, .terminal_keys_when_closed = true, .tells_every_change = true, .audible = true};
    }

    bool open(std::string& reason) override {
        // Installed before SDL opens its display: SDL keeps the handler it finds, passes
        // errors on to it, and puts it back when it closes the display, which is when the
        // last requests for a window already destroyed come back as errors.
        watch_x_errors(machine_);
        // SDL would turn SIGINT and SIGTERM into a quit event, and the program would end
        // with status 0 as if its window had been closed. A program ended by a signal
        // says so by its status (128 + the signal's number), as it does without a window.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        leave_out_unreachable_wayland();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            reason = SDL_GetError();
            return false;
        }
        // SDL falls back to drivers that draw nowhere; without a display that a person
        // can see, the window is not there, unless someone asked for such a driver. A
        // display named but not there (a server not started, a wrong number) is named.
        std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* requested = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && (requested == nullptr || driver != requested)) {
            const char* named = SDL_getenv("DISPLAY");
            reason = named != nullptr && *named != '\0'
                         ? std::string("cannot open the display ") + named + "; check DISPLAY, or set PC98_DISPLAY=headless"
                         : "no display to open a window on (set DISPLAY, or PC98_DISPLAY=headless)";
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        // X11 takes the frame straight from shared memory; going through OpenGL instead
        // costs a core where the GL is software (llvmpipe), and buys nothing for a 2-D panel.
        if (driver == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        std::string warning;
        const int display = display_for_monitor(machine_.settings().monitor, warning);
        if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
        scale_ = machine_.settings().scale.value_or(largest_scale_that_fits(display));
        SDL_Rect monitor;
        if (machine_.settings().scale && SDL_GetDisplayBounds(display, &monitor) == 0 &&
            (kScreenWidth * scale_ > monitor.w || kScreenHeight * scale_ > monitor.h)) {
            // A factor the monitor cannot hold would put the window off it on every side.
            const int fitting = largest_scale_that_fits(display);
            std::fprintf(stderr, "PC98_SCALE: %d makes a %dx%d window, larger than the monitor (%dx%d); opening at %d\n",
                         scale_, kScreenWidth * scale_, kScreenHeight * scale_, monitor.w, monitor.h, fitting);
            scale_ = fitting;
        }
        // Made hidden: it is placed, and under a window manager put in full screen, before
        // anyone sees it.
        const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
        const char* title = kProgramTitle != nullptr ? kProgramTitle : program_invocation_short_name;
        window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                   kScreenWidth * scale_, kScreenHeight * scale_, flags);
        if (window_ == nullptr) {
            reason = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        connection_ = XConnectionWatch(window_);
        frame_.open(window_);
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
            frame_interval_ = std::chrono::microseconds(1'000'000 / mode.refresh_rate);
        placement_.emplace(window_);
        placement_->show(machine_.settings().fullscreen, display);
        pointer_.set_fullscreen(placement_->fullscreen());
        SDL_StartTextInput();
        pipeline_.redraw_all();
        open_ = true;
        present_if_changed();
        return true;
    }

    bool open_sound(int volume_percent, std::string& reason) override { return beeper_.open(volume_percent, reason); }
    void play_sound(const std::string&, const std::vector<BeeperNote>& notes) override { beeper_.play(notes); }

    // The last screen stays up until a key or the window's close. Keys pressed before the
    // end do not count.
    void hold_failure() override {
        if (!open_) return;
        std::fflush(stdout);
        std::fflush(stderr);
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        machine_.discard_keys();
        pipeline_.redraw_all();
        while (!machine_.key_waiting() && !machine_.quit_requested()) {
            present_if_changed();
            // A window destroyed from outside may send no event, only an X error: look
            // again now and then.
            if (SDL_WaitEventTimeout(&event, 250)) handle(event);
        }
    }

    void close() override {
        beeper_.close();
        if (!open_ && window_ == nullptr) return;
        frame_.close();
        if (staging_ != nullptr) SDL_FreeSurface(staging_);
        placement_.reset();
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        staging_ = nullptr;
        window_ = nullptr;
        open_ = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // SDL is asked for events when the server has sent some, and every 100 ms in any
    // case, for the events it makes itself.
    void poll() override {
        const auto now = SteadyClock::now();
        if (now >= next_pump_ || connection_.pending()) {
            SDL_PumpEvents();
            handle_queued();
            next_pump_ = now + kPumpInterval;
        }
        pointer_.update(now);
        if (now >= next_frame_) present_if_changed();
    }

    // Returns when a frame falls due, without drawing it: the program first brings the
    // planes up to date, and the next poll() presents them. Only a screen that differs
    // from the one shown has a frame to come: an idle panel sleeps until an event, the
    // pointer's hiding or `until`, and polls the server at least once a second for
    // what SDL does there in passing (keeping the screen saver away). A linked room's
    // messages end the sleep too, as the server's events do. Events that came are
    // handled and end the wait, so the machine can look at what they brought; keys
    // already queued do not, or a pause would spin while a key waits to be read.
    void wait(SteadyClock::time_point until) override {
        const bool changed = changed_since_shown();
        const auto poll_by = changed ? next_frame_ : SteadyClock::now() + kIdlePoll;
        const RoomLink* room = machine_.room();
        const int room_arrivals = room != nullptr ? room->arrival_fd() : -1;
        for (;;) {
            auto now = SteadyClock::now();
            if (now >= until || now >= poll_by) return;
            auto wake = std::min(until, poll_by);
            if (auto hide = pointer_.deadline()) {
                if (now >= *hide) return;
                wake = std::min(wake, *hide);
            }
            // Events SDL took in during another call (a frame, the placement) are not on
            // the connection any more.
            if (handle_queued() > 0) return;
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
            if (connection_.wait(static_cast<int>(std::max<long long>(ms, 1)), room_arrivals)) {
                SDL_PumpEvents();
                handle_queued();
                next_pump_ = SteadyClock::now() + kPumpInterval;
                return;
            }
        }
    }

    // The timer's ticks run inside the program's waits, each up to a display refresh
    // late: the ticks of one refresh then reach the program together, before the pass
    // that draws the next frame, and the count keeps its deadlines, so what a frame shows
    // is never behind. No thread wakes a hundred times a second, and nothing has to wake
    // the window: the room, the one thing beside the server that brings keys, has a wake
    // of its own that wait() polls (RoomLink::arrival_fd).
    bool ticks_in_waits() const override { return true; }
    std::chrono::milliseconds tick_slack() const override {
        return std::chrono::ceil<std::chrono::milliseconds>(frame_interval_);
    }
    void wake() override {}
    bool frame_due() const override { return open_ && SteadyClock::now() >= next_frame_ && changed_since_shown(); }

private:
    // A whole factor asked for keeps whole steps; otherwise the panel fits at any factor.
    Scaling scaling() const { return machine_.settings().scale ? Scaling::whole : Scaling::fit; }

    int largest_scale_that_fits(int display) {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return 1;
        int scale = std::min(usable.w / kScreenWidth, (usable.h - kTitleBarHeight) / kScreenHeight);
        return std::max(scale, 1);
    }

    // Handles the events SDL has already taken in, and says how many. Unlike SDL_PollEvent
    // this does not ask the X server again, which costs a few system calls each time.
    int handle_queued() {
        SDL_Event events[16];
        int count, handled = 0;
        while ((count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
            for (int i = 0; i < count; ++i) handle(events[i]);
            handled += count;
        }
        return handled;
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT: machine_.request_quit(); break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) machine_.request_quit();
                else pipeline_.redraw_all();  // resized, exposed, restored: draw it all again
                break;
            case SDL_TEXTINPUT:
                for (int key : keys_of_typed_text(event.text.text)) machine_.push_key(key);
                break;
            case SDL_KEYDOWN: key_down(event.key.keysym); break;
            case SDL_SYSWMEVENT:
                if (event.syswm.msg != nullptr) placement_->x_event(*event.syswm.msg);
                break;
            case SDL_MOUSEMOTION: pointer_.moved(SteadyClock::now(), event.motion.x, event.motion.y); break;
            default: break;
        }
    }

    void key_down(const SDL_Keysym& key) {
        switch (key.sym) {
            case SDLK_F11: toggle_fullscreen(); return;
            case SDLK_RETURN:
            case SDLK_KP_ENTER: machine_.push_key('\r'); return;
            case SDLK_ESCAPE: machine_.push_key(27); return;
            case SDLK_BACKSPACE: machine_.push_key(8); return;
            case SDLK_TAB: machine_.push_key('\t'); return;
            default: break;
        }
        if ((key.mod & KMOD_CTRL) && key.sym >= SDLK_a && key.sym <= SDLK_z) {
            machine_.push_key(key.sym - SDLK_a + 1);
        } else if (int code = extended_key_code(key); code != 0) {
            machine_.push_key(0);
            machine_.push_key(code);
        }
    }

    void toggle_fullscreen() {
        placement_->toggle();
        pointer_.set_fullscreen(placement_->fullscreen());
        pipeline_.redraw_all();
    }

    bool changed_since_shown() const {
        return pipeline_.differs(machine_.display.pages[machine_.display.visual], machine_.display.palette, machine_.display.text);
    }

    // Has the pipeline draw what changed since the last frame straight into the window's
    // surface, and sends only the changed rectangles. Frames come at most once a display
    // refresh; after a time with nothing to send, the first change goes out at once.
    void present_if_changed() {
        if (!open_) return;
        SDL_Surface* surface = frame_.is_open() ? frame_.surface() : SDL_GetWindowSurface(window_);
        if (surface == nullptr || !prepare(surface)) return;
        SDL_Surface* canvas = staging_ != nullptr ? staging_ : surface;
        if (SDL_MUSTLOCK(canvas) && SDL_LockSurface(canvas) != 0) return;
        const SDL_PixelFormat* f = canvas->format;
        pipeline_.set_target(PixelBuffer{static_cast<std::uint8_t*>(canvas->pixels), canvas->pitch, canvas->w, canvas->h,
                                         PixelFormat{f->Rshift, f->Gshift, f->Bshift, f->Amask}},
                             scaling());
        const FrameDamage& damage = pipeline_.render(machine_.display.pages[machine_.display.visual], machine_.display.palette, machine_.display.text);
        if (SDL_MUSTLOCK(canvas)) SDL_UnlockSurface(canvas);
        if (damage.empty()) return;
        next_frame_ = SteadyClock::now() + frame_interval_;
        std::array<SDL_Rect, kBands> rects{};
        for (int i = 0; i < damage.count; ++i) {
            const Rect& r = damage.rects[i];
            rects[i] = SDL_Rect{r.x, r.y, r.width, r.height};
        }
        if (staging_ != nullptr) {
            for (int i = 0; i < damage.count; ++i) {
                SDL_Rect area = rects[i];
                SDL_BlitSurface(staging_, &rects[i], surface, &area);
            }
        }
        if (frame_.is_open()) frame_.send(rects.data(), damage.count);
        else SDL_UpdateWindowSurfaceRects(window_, rects.data(), damage.count);
        connection_.just_read();  // the update's flush read the connection
    }

    // A surface that is not 32 bits a pixel is drawn through a 32-bit copy of its size.
    bool prepare(SDL_Surface* surface) {
        // A new surface (the window was resized) holds nothing of the last frame.
        if (surface != shown_surface_) pipeline_.redraw_all();
        shown_surface_ = surface;
        if (surface->format->BytesPerPixel == 4) {
            if (staging_ != nullptr) SDL_FreeSurface(staging_);
            staging_ = nullptr;
        } else if (staging_ == nullptr || staging_->w != surface->w || staging_->h != surface->h) {
            if (staging_ != nullptr) SDL_FreeSurface(staging_);
            staging_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (staging_ == nullptr) return false;
            pipeline_.redraw_all();
        }
        return true;
    }

    Machine& machine_;
    GlyphSource glyphs_;
    FramePipeline pipeline_{glyphs_, TextLayer::over_page};
    SDL_Window* window_ = nullptr;
    XConnectionWatch connection_{nullptr};
    std::optional<WindowPlacement> placement_;
    PointerHider pointer_;
    SharedFrame frame_;  // the frame in shared memory when X11 offers it, else SDL's window surface
    SDL_Surface* staging_ = nullptr;  // only for a window surface that is not 32 bits a pixel
    SDL_Surface* shown_surface_ = nullptr;
    bool open_ = false;
    int scale_ = 1;  // of the window when it opens
    std::chrono::microseconds frame_interval_{16'667};
    SteadyClock::time_point next_frame_{};
    static constexpr std::chrono::milliseconds kPumpInterval{100};
    static constexpr std::chrono::seconds kIdlePoll{1};
    SteadyClock::time_point next_pump_{};
    SdlBeeper beeper_;  // opened only when a program asks for sound
};

}  // namespace

}  // namespace pc98

// The module's one entry, looked up by name when a window is asked for
// (window_module.cpp); the program owns the backend from then on.
extern "C" __attribute__((visibility("default"))) pc98::Backend* lamppanel_make_window_backend(
    pc98::Machine& machine) {
    return new pc98::WindowBackend(machine);
}
