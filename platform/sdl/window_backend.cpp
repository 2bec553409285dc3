// The window backend: the visual page and the text screen in an SDL2 window, scaled by
// an integer. Frames are drawn only when something changed, at most once per display
// refresh, and only the changed bands of the screen are converted and sent.
#include <SDL.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/machine_state.h"
#include "platform/sdl/glyphs.h"

namespace pc98 {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kBands = 25;  // 16-row bands, the height of a text row
constexpr std::uint32_t kTextColour = 0xFFFFFFFF;

std::string utf8_to_shift_jis(const char* text);

// X reports a window that is gone (destroyed from outside, or a request that reached the
// server after our own window was destroyed at the end) as BadWindow or BadDrawable, and Xlib's default
// answer is to end the program with status 1. For the panel a vanished window is a
// closed one: the program ends cleanly instead. Other errors go to the previous handler.
Machine* x_error_machine = nullptr;
XErrorHandler previous_x_error_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        if (x_error_machine != nullptr) x_error_machine->request_quit();
        return 0;
    }
    return previous_x_error_handler != nullptr ? previous_x_error_handler(display, error) : 0;
}

class WindowBackend final : public Backend {
public:
    explicit WindowBackend(Machine& machine) : machine_(machine), glyphs_(LAMPPANEL_UNIFONT) {}
    ~WindowBackend() override { close(); }

    bool open(std::string& reason) override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            reason = SDL_GetError();
            return false;
        }
        // SDL falls back to drivers that draw nowhere; without a display that a person
        // can see, the window is not there, unless someone asked for such a driver.
        std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* requested = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && (requested == nullptr || driver != requested)) {
            reason = "no display to open a window on (set DISPLAY, or PC98_DISPLAY=headless)";
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        // X11 takes the frame straight from shared memory; going through OpenGL instead
        // costs a core where the GL is software (llvmpipe), and buys nothing for a 2-D panel.
        if (driver == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (driver == "x11" && x_error_machine == nullptr) {
            x_error_machine = &machine_;
            previous_x_error_handler = XSetErrorHandler(on_x_error);
        }
        scale_ = machine_.settings().scale.value_or(largest_scale_that_fits());
        Uint32 flags = SDL_WINDOW_RESIZABLE;
        if (machine_.settings().fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        const char* title = program_invocation_short_name;
        window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale_,
                                   400 * scale_, flags);
        if (window_ == nullptr) {
            reason = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        screen_ = SDL_CreateRGBSurfaceWithFormat(0, 640, 400, 32, SDL_PIXELFORMAT_ARGB8888);
        if (screen_ == nullptr) {
            reason = SDL_GetError();
            close();
            return false;
        }
        SDL_DisplayMode mode;
        int display = SDL_GetWindowDisplayIndex(window_);
        if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
            frame_interval_ = std::chrono::microseconds(1'000'000 / mode.refresh_rate);
        SDL_ShowCursor(machine_.settings().fullscreen ? SDL_DISABLE : SDL_ENABLE);
        SDL_StartTextInput();
        full_redraw_ = true;
        open_ = true;
        present_if_changed();
        return true;
    }

    void close() override {
        if (!open_ && window_ == nullptr) return;
        if (screen_ != nullptr) SDL_FreeSurface(screen_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        screen_ = nullptr;
        window_ = nullptr;
        open_ = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void poll() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        if (SteadyClock::now() >= next_frame_) present_if_changed();
    }

    // Returns when a frame falls due, without drawing it: the program first brings the
    // planes up to date, and the next poll() presents them.
    void wait(SteadyClock::time_point until) override {
        for (;;) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) handle(event);
            auto now = SteadyClock::now();
            if (machine_.key_waiting() || now >= until || now >= next_frame_) return;
            auto wake = std::min(until, next_frame_);
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
            if (SDL_WaitEventTimeout(&event, static_cast<int>(std::max<long long>(ms, 1)))) handle(event);
        }
    }

    // Timer ticks need not wake the window: the program runs a pass before every frame
    // anyway (frame_due), and waking through the X server a hundred times a second costs
    // more than the whole panel.
    void wake() override {}
    bool frame_due() const override { return open_ && SteadyClock::now() >= next_frame_; }

private:
    int largest_scale_that_fits() {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
        // Leave room for the window's title bar.
        int scale = std::min(usable.w / 640, (usable.h - 48) / 400);
        return std::max(scale, 1);
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT: machine_.request_quit(); break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) machine_.request_quit();
                else full_redraw_ = true;  // resized, exposed, restored: draw it all again
                break;
            case SDL_TEXTINPUT:
                for (char c : utf8_to_shift_jis(event.text.text)) machine_.push_key(static_cast<unsigned char>(c));
                break;
            case SDL_KEYDOWN: key_down(event.key.keysym); break;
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
        if ((key.mod & KMOD_CTRL) && key.sym >= SDLK_a && key.sym <= SDLK_z)
            machine_.push_key(key.sym - SDLK_a + 1);
    }

    void toggle_fullscreen() {
        bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
        full_redraw_ = true;
    }

    // Finds what changed since the last frame, band by band, as byte-column ranges.
    void present_if_changed() {
        next_frame_ = SteadyClock::now() + frame_interval_;
        if (!open_) return;
        const Page& page = machine_.pages[machine_.visual];
        if (machine_.visual != shown_page_ || machine_.palette != shown_palette_) full_redraw_ = true;
        std::array<int, kBands> first{}, last{};
        first.fill(80);
        last.fill(-1);
        bool any = false;
        for (int band = 0; band < kBands; ++band) {
            for (int row = band * 16; row < band * 16 + 16; ++row) {
                for (int k = 0; k < 4; ++k) {
                    const std::uint8_t* now = page[k].data() + row * 80;
                    std::uint8_t* was = shown_[k].data() + row * 80;
                    if (!full_redraw_ && std::memcmp(now, was, 80) == 0) continue;
                    int a = 0, b = 79;
                    if (!full_redraw_) {
                        while (now[a] == was[a]) ++a;
                        while (now[b] == was[b]) --b;
                    }
                    first[band] = std::min(first[band], a);
                    last[band] = std::max(last[band], b);
                    std::memcpy(was + a, now + a, static_cast<std::size_t>(b - a + 1));
                    any = true;
                }
            }
        }
        if (machine_.text.version() != shown_text_version_ || full_redraw_) {
            shown_text_version_ = machine_.text.version();
            for (int band = 0; band < kBands; ++band) {
                for (int c = 0; c < TextScreen::kColumns; ++c) {
                    const auto& cell = machine_.text.cell(band, c);
                    auto& was = shown_cells_[band][c];
                    if (!full_redraw_ && cell.code == was.code && cell.right_half == was.right_half) continue;
                    was = cell;
                    // A double-byte character spans its cell and the next one.
                    first[band] = std::min(first[band], std::max(c - 1, 0));
                    last[band] = std::max(last[band], std::min(c + 1, 79));
                    any = true;
                }
            }
        }
        if (!any && !full_redraw_) return;
        refresh_palette();
        std::array<SDL_Rect, kBands> rects{};
        int count = 0;
        bool full = full_redraw_;
        if (full) {
            SDL_Surface* surface = SDL_GetWindowSurface(window_);
            if (surface == nullptr) return;
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            layout(surface);
        }
        for (int band = 0; band < kBands; ++band) {
            if (full) {
                first[band] = 0;
                last[band] = 79;
            }
            if (last[band] < first[band]) continue;
            draw_band(page, band, first[band], last[band]);
            rects[count++] = SDL_Rect{first[band] * 8, band * 16, (last[band] - first[band] + 1) * 8, 16};
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return;
        std::array<SDL_Rect, kBands> dest{};
        for (int i = 0; i < count; ++i) {
            dest[i] = SDL_Rect{offset_x_ + rects[i].x * scale_, offset_y_ + rects[i].y * scale_, rects[i].w * scale_,
                               rects[i].h * scale_};
            SDL_Rect src = rects[i];
            SDL_Rect dst = dest[i];
            SDL_BlitScaled(screen_, &src, surface, &dst);
        }
        if (full) SDL_UpdateWindowSurface(window_);
        else SDL_UpdateWindowSurfaceRects(window_, dest.data(), count);
        shown_page_ = machine_.visual;
        full_redraw_ = false;
    }

    void layout(SDL_Surface* surface) {
        int fit = std::max(1, std::min(surface->w / 640, surface->h / 400));
        scale_ = fit;
        offset_x_ = (surface->w - 640 * scale_) / 2;
        offset_y_ = (surface->h - 400 * scale_) / 2;
    }

    void refresh_palette() {
        shown_palette_ = machine_.palette;
        for (int i = 0; i < 16; ++i) {
            const Rgb4& c = machine_.palette[i];
            colours_[i] = 0xFF000000u | static_cast<std::uint32_t>(c.red * 17) << 16 |
                          static_cast<std::uint32_t>(c.green * 17) << 8 | static_cast<std::uint32_t>(c.blue * 17);
        }
    }

    // Converts one band's byte columns [first, last] from planes to pixels and lays the
    // text screen's glyphs over them.
    void draw_band(const Page& page, int band, int first, int last) {
        auto* pixels = static_cast<std::uint8_t*>(screen_->pixels);
        for (int row = band * 16; row < band * 16 + 16; ++row) {
            auto* line = reinterpret_cast<std::uint32_t*>(pixels + row * screen_->pitch);
            for (int b = first; b <= last; ++b) {
                int offset = row * 80 + b;
                unsigned p0 = page[0][offset], p1 = page[1][offset], p2 = page[2][offset], p3 = page[3][offset];
                for (int bit = 0; bit < 8; ++bit) {
                    int s = 7 - bit;
                    unsigned index = ((p0 >> s) & 1) | ((p1 >> s) & 1) << 1 | ((p2 >> s) & 1) << 2 | ((p3 >> s) & 1) << 3;
                    line[b * 8 + bit] = colours_[index];
                }
            }
        }
        for (int c = std::max(first - 1, 0); c <= last; ++c) {
            const auto& cell = machine_.text.cell(band, c);
            if (cell.right_half || cell.code == 0 || cell.code == ' ') continue;
            const Glyph& g = glyphs_.glyph(cell.code);
            for (int r = 0; r < 16; ++r) {
                auto* line = reinterpret_cast<std::uint32_t*>(pixels + (band * 16 + r) * screen_->pitch);
                for (int x = 0; x < g.width; ++x) {
                    int px = c * 8 + x;
                    if (px < first * 8 || px >= (last + 1) * 8) continue;
                    if (g.rows[r] & (0x8000 >> x)) line[px] = kTextColour;
                }
            }
        }
    }

    Machine& machine_;
    GlyphSource glyphs_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* screen_ = nullptr;
    bool open_ = false;
    int scale_ = 1, offset_x_ = 0, offset_y_ = 0;
    std::chrono::microseconds frame_interval_{16'667};
    SteadyClock::time_point next_frame_{};
    bool full_redraw_ = true;
    Page shown_{};
    int shown_page_ = -1;
    Palette shown_palette_{};
    std::uint64_t shown_text_version_ = ~0ull;
    std::array<std::array<TextScreen::Cell, TextScreen::kColumns>, TextScreen::kRows> shown_cells_{};
    std::array<std::uint32_t, 16> colours_{};
};

std::string utf8_to_shift_jis(const char* text) {
    std::string out;
    std::string ascii_only;
    bool all_ascii = true;
    for (const char* p = text; *p; ++p) all_ascii &= static_cast<unsigned char>(*p) < 0x80;
    if (all_ascii) return text;
    // Typed Japanese reaches getch as its Shift_JIS bytes, one key per byte.
    char* converted = SDL_iconv_string("CP932", "UTF-8", text, std::strlen(text) + 1);
    if (converted == nullptr) return out;
    out = converted;
    SDL_free(converted);
    return out;
}

}  // namespace

std::unique_ptr<Backend> make_window_backend(Machine& machine) { return std::make_unique<WindowBackend>(machine); }

}  // namespace pc98
