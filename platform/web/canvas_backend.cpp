// The browser backend: the visual page on a <canvas>, the text screen on a second,
// transparent canvas laid over it. The program's waits yield to the page through
// Asyncify; frames follow the page's animation frames and are drawn only when
// something changed, and then only the rectangle that changed.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "backend.h"
#include "platform/colour.h"
#include "machine_state.h"
#include "glyphs.h"

// The page's side of the seam lives in panel.js as Module.lampPage.
EM_ASYNC_JS(void, page_sleep, (double milliseconds), { await Module.lampPage.sleep(milliseconds); });
EM_JS(int, page_take_key, (), { return Module.lampPage.takeKey(); });
EM_JS(int, page_frame_due, (), { return Module.lampPage.frameDue ? 1 : 0; });
EM_JS(void, page_frame_done, (), { Module.lampPage.frameDue = false; });
EM_JS(void, page_request_frame, (), { Module.lampPage.requestFrame(); });
EM_JS(void, page_show, (int canvas, const std::uint8_t* rgba, int x, int y, int width, int height), {
    const pixels = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 400 * 4), 640, 400);
    Module.lampPage.show(canvas, pixels, x, y, width, height);
});
EM_JS(void, page_snapshot, (const char* path), { Module.lampPage.snapshotWritten(UTF8ToString(path)); });

namespace pc98 {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kScreenCanvas = 0;
constexpr int kTextCanvas = 1;
constexpr std::uint32_t kTextColour = 0xFFFFFFFF;
// On the virtual clock the program never sleeps: it hands the page a turn this often
// (real time), so that frames, keys and the page itself go on.
constexpr std::chrono::milliseconds kVirtualClockTurn{8};
// How often the planes are compared with the shown frame to ask the page for a frame.
constexpr std::chrono::milliseconds kChangeCheck{2};

using Pixels = std::array<std::uint32_t, 640 * 400>;

class CanvasBackend final : public Backend {
public:
    explicit CanvasBackend(Machine& machine) : machine_(machine), glyphs_(LAMPPANEL_UNIFONT) {}

    bool open(std::string&) override {
        open_ = true;
        shown_page_ = -1;  // the first frame is drawn whole
        shown_text_version_ = ~0ull;
        last_turn_ = SteadyClock::now();
        present_if_changed();
        return true;
    }

    void close() override { open_ = false; }

    // An animation frame is asked for once something changed, and then for every frame
    // while the picture keeps changing: an idle panel costs the page nothing, a counting
    // one wakes once a frame.
    void poll() override {
        take_keys();
        auto now = SteadyClock::now();
        if (page_frame_due()) {
            page_frame_done();
            frame_requested_ = present_if_changed();
            if (frame_requested_) page_request_frame();
        } else if (now - last_check_ >= kChangeCheck) {
            request_frame_if_changed();
        }
        if (machine_.virtual_clock() && now - last_turn_ >= kVirtualClockTurn) {
            page_sleep(0);
            last_turn_ = SteadyClock::now();
        }
    }

    // Returns when a key comes, `until` passes or an animation frame falls due; the
    // frame itself is drawn by the next poll(), after the program has had its pass. Keys
    // already queued do not end it, or a pause would spin while a key waits to be read.
    void wait(SteadyClock::time_point until) override {
        for (;;) {
            const bool key_came = take_keys();
            auto now = SteadyClock::now();
            if (key_came || now >= until || frame_due()) return;
            request_frame_if_changed();
            // Whole milliseconds, rounded up: a timeout cut short of its tick would only
            // wake the page twice for it. Ticks keep their deadlines, so waking late by
            // less than a millisecond moves nothing.
            page_sleep(static_cast<double>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
            last_turn_ = SteadyClock::now();
        }
    }

    // The timer's ticks run inside the waits on this build: nothing to wake.
    void wake() override {}
    // While a frame is coming, it wakes the program anyway: the ticks until then wait for
    // it (one frame at 60 Hz at most).
    std::chrono::milliseconds tick_slack() const override {
        return std::chrono::milliseconds(frame_requested_ ? 17 : 0);
    }
    bool frame_due() const override { return open_ && page_frame_due(); }

    // The canvas shows the same moment as the snapshot, so a test can compare the two.
    void snapshot_written(const std::string& path) override {
        if (open_) present_if_changed();
        page_snapshot(path.c_str());
    }

private:
    void request_frame_if_changed() {
        last_check_ = SteadyClock::now();
        if (open_ && !frame_requested_ && changed_since_shown()) {
            page_request_frame();
            frame_requested_ = true;
        }
    }

    bool changed_since_shown() const {
        return machine_.visual != shown_page_ || machine_.palette != shown_palette_ ||
               machine_.text.version() != shown_text_version_ || machine_.pages[machine_.visual] != shown_;
    }

    // True when a key came.
    bool take_keys() {
        bool any = false;
        for (int code = page_take_key(); code >= 0; code = page_take_key()) {
            machine_.push_key(code);
            any = true;
        }
        return any;
    }

    // Returns true when anything was drawn.
    bool present_if_changed() {
        if (!open_) return false;
        const Page& page = machine_.pages[machine_.visual];
        bool whole = machine_.visual != shown_page_ || machine_.palette != shown_palette_;
        if (whole) {
            shown_page_ = machine_.visual;
            shown_palette_ = machine_.palette;
            for (int i = 0; i < 16; ++i) {
                const Rgb4& c = machine_.palette[i];
                // RGBA in memory order: red in the lowest byte.
                colours_[i] = 0xFF000000u | std::uint32_t{pc98::to_8bit(c.blue)} << 16 |
                              std::uint32_t{pc98::to_8bit(c.green)} << 8 | std::uint32_t{pc98::to_8bit(c.red)};
            }
        }
        // The changed rectangle, in rows and byte columns.
        int top = 400, bottom = -1, left = 80, right = -1;
        for (int row = 0; row < 400; ++row) {
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t* now = page[k].data() + row * 80;
                std::uint8_t* was = shown_[k].data() + row * 80;
                if (!whole && std::memcmp(now, was, 80) == 0) continue;
                int a = 0, b = 79;
                if (!whole) {
                    while (now[a] == was[a]) ++a;
                    while (now[b] == was[b]) --b;
                }
                std::memcpy(was + a, now + a, static_cast<std::size_t>(b - a + 1));
                top = std::min(top, row);
                bottom = row;
                left = std::min(left, a);
                right = std::max(right, b);
            }
        }
        if (bottom >= 0) {
            for (int row = top; row <= bottom; ++row) {
                for (int b = left; b <= right; ++b) {
                    int offset = row * 80 + b;
                    unsigned p0 = page[0][offset], p1 = page[1][offset], p2 = page[2][offset], p3 = page[3][offset];
                    for (int bit = 0; bit < 8; ++bit) {
                        int s = 7 - bit;
                        unsigned index = ((p0 >> s) & 1) | ((p1 >> s) & 1) << 1 | ((p2 >> s) & 1) << 2 | ((p3 >> s) & 1) << 3;
                        screen_[row * 640 + b * 8 + bit] = colours_[index];
                    }
                }
            }
            page_show(kScreenCanvas, reinterpret_cast<const std::uint8_t*>(screen_.data()), left * 8, top,
                      (right - left + 1) * 8, bottom - top + 1);
        }
        bool text_changed = machine_.text.version() != shown_text_version_;
        if (text_changed) {
            shown_text_version_ = machine_.text.version();
            draw_text();
            page_show(kTextCanvas, reinterpret_cast<const std::uint8_t*>(text_.data()), 0, 0, 640, 400);
        }
        return bottom >= 0 || text_changed;
    }

    // The text screen's glyphs, white on transparent; black cells let the panel through.
    void draw_text() {
        text_.fill(0);
        for (int row = 0; row < TextScreen::kRows; ++row) {
            for (int c = 0; c < TextScreen::kColumns; ++c) {
                const auto& cell = machine_.text.cell(row, c);
                if (cell.right_half || cell.code == 0 || cell.code == ' ') continue;
                const Glyph& g = glyphs_.glyph(cell.code);
                for (int r = 0; r < 16; ++r) {
                    for (int x = 0; x < g.width && c * 8 + x < 640; ++x) {
                        if (g.rows[r] & (0x8000 >> x)) text_[(row * 16 + r) * 640 + c * 8 + x] = kTextColour;
                    }
                }
            }
        }
    }

    Machine& machine_;
    GlyphSource glyphs_;
    bool open_ = false;
    SteadyClock::time_point last_turn_{};
    SteadyClock::time_point last_check_{};
    bool frame_requested_ = false;
    Page shown_{};
    int shown_page_ = -1;
    Palette shown_palette_{};
    std::uint64_t shown_text_version_ = ~0ull;
    std::array<std::uint32_t, 16> colours_{};
    Pixels screen_{};
    Pixels text_{};
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(Machine& machine) { return std::make_unique<CanvasBackend>(machine); }

}  // namespace pc98
