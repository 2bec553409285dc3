// The browser backend: the visual page on a <canvas>, the text screen on a second,
// transparent canvas laid over it, both drawn from the Worker the program runs in. The
// program's waits yield to the Worker through Asyncify; frames follow its animation
// frames, and the frame pipeline draws only what changed: each changed band is all the
// canvas is given. The pictures shown between two frames wait in a PictureQueue, so that
// one the program comes back from (a flicker) still gets a frame.
#include <emscripten.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "backend.h"
#include "canvas_frame.h"
#include "frame_pipeline.h"
#include "glyphs.h"
#include "machine_state.h"
#include "picture_queue.h"

// The other side of the seam is Module.lampPage, in program_worker.js.
EM_ASYNC_JS(void, page_sleep, (double milliseconds), { await Module.lampPage.sleep(milliseconds); });
EM_JS(int, page_take_key, (), { return Module.lampPage.takeKey(); });
EM_JS(int, page_frame_due, (), { return Module.lampPage.frameDue ? 1 : 0; });
EM_JS(void, page_frame_done, (), { Module.lampPage.frameDue = false; });
EM_JS(void, page_request_frame, (), { Module.lampPage.requestFrame(); });
// `rgba` holds the whole canvas, `columns` x `rows`; the rectangle (x, y, width, height)
// of it changed. `blank`: the text screen has no glyph anywhere (the page then leaves it
// out of the frame).
EM_JS(void, page_show, (int canvas, const std::uint8_t* rgba, int columns, int rows, int x, int y, int width,
                        int height, int blank), {
    const pixels = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, columns * rows * 4), columns, rows);
    Module.lampPage.show(canvas, pixels, x, y, width, height, blank !== 0);
});
EM_JS(void, page_snapshot, (const char* path), { Module.lampPage.snapshotWritten(UTF8ToString(path)); });
// The beeper is the page's Web Audio: the volume once, then each sound by name with its
// notes as pairs of hertz and milliseconds.
EM_JS(void, page_sound_open, (int volume_percent), { Module.lampPage.soundOpen(volume_percent); });
EM_JS(void, page_sound, (const char* name, const int* notes, int count), {
    Module.lampPage.sound(UTF8ToString(name), Array.from(HEAP32.subarray(notes >> 2, (notes >> 2) + 2 * count)));
});
// True once after the page told of a change of the power source.
EM_JS(int, page_power_changed, (), {
    const changed = Module.lampPage.powerChanged;
    Module.lampPage.powerChanged = false;
    return changed ? 1 : 0;
});

namespace pc98 {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kScreenCanvas = 0;
constexpr int kTextCanvas = 1;
// On the virtual clock the program never sleeps: it hands the page a turn this often
// (real time), so that frames, keys and the page itself go on.
constexpr std::chrono::milliseconds kVirtualClockTurn{8};
// How often the planes are compared with the shown frame to ask the page for a frame.
constexpr std::chrono::milliseconds kChangeCheck{2};
// The longest single sleep: a timeout is a 32-bit count of milliseconds, and a longer one
// fires at once.
constexpr std::chrono::milliseconds kLongestSleep{3'600'000};

using Pixels = std::array<std::uint32_t, kScreenWidth * kScreenHeight>;

class CanvasBackend final : public Backend {
public:
    explicit CanvasBackend(Machine& machine) : machine_(machine), glyphs_(LAMPPANEL_UNIFONT, LAMPPANEL_UNIFONT_MORE) {}

    // A person looks at the page, which shows a failure itself, unless an input script
    // drives it: such a run ends as a headless one does once its script is spent, for
    // both programs alike, whether or not the program waits for a key. A web page
    // cannot switch the machine off, so the request is only shown. Keys and the
    // battery's changes come as events, so an idle program sleeps until one comes.
    BackendTraits traits() const override {
        return {.watched = !machine_.settings().input_script, .holds_failure = false,
                .default_power_off = PowerOffAction::log,
                .waits_unopened = false, .terminal_keys_when_closed = false, .tells_every_change = true, .audible = true};
    }

    bool open(std::string&) override {
        open_ = true;
        // The canvases are the screen's own size: the page scales them.
        const PixelBuffer screen{reinterpret_cast<std::uint8_t*>(screen_.data()), kScreenWidth * 4, kScreenWidth,
                                 kScreenHeight, kCanvasPixels};
        PixelBuffer text = screen;
        text.pixels = reinterpret_cast<std::uint8_t*>(text_.data());
        pipeline_.set_target(screen, Scaling::whole, &text);
        pipeline_.redraw_all();
        last_turn_ = SteadyClock::now();
        present_now();
        return true;
    }

    void close() override { open_ = false; }

    // An animation frame is asked for once something changed, and then for every frame
    // while the picture keeps changing: an idle panel costs the page nothing, a counting
    // one wakes once a frame.
    void poll() override {
        take_keys();
        if (page_power_changed()) machine_.notify_interrupt();
        auto now = SteadyClock::now();
        if (page_frame_due()) {
            page_frame_done();
            frame_requested_ = present_next();
            if (frame_requested_) page_request_frame();
        } else if (now - last_check_ >= kChangeCheck) {
            look_at_picture();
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
            if (page_power_changed()) {
                machine_.notify_interrupt();
                return;
            }
            auto now = SteadyClock::now();
            if (key_came || now >= until || frame_due()) return;
            look_at_picture();
            // Whole milliseconds, rounded up: a timeout cut short of its tick would only
            // wake the page twice for it. Ticks keep their deadlines, so waking late by
            // less than a millisecond moves nothing.
            page_sleep(static_cast<double>(std::min(std::chrono::ceil<std::chrono::milliseconds>(until - now), kLongestSleep).count()));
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

    // The page opens its audio on the person's first press (browsers refuse sound before
    // one) and says so itself when it cannot.
    bool open_sound(int volume_percent, std::string&) override {
        page_sound_open(volume_percent);
        return true;
    }
    void play_sound(const std::string& name, const std::vector<BeeperNote>& notes) override {
        std::vector<int> pairs;
        for (const BeeperNote& note : notes) {
            pairs.push_back(note.hertz);
            pairs.push_back(note.milliseconds);
        }
        page_sound(name.c_str(), pairs.data(), static_cast<int>(notes.size()));
    }

    // The canvas shows the same moment as the snapshot, so a test can compare the two.
    void snapshot_written(const std::string& path) override {
        if (open_) present_now();
        page_snapshot(path.c_str());
    }

private:
    const Page& visual_page() const { return machine_.display.pages[machine_.display.visual]; }

    // A picture not seen before waits for the next frame, which is asked for.
    void look_at_picture() {
        last_check_ = SteadyClock::now();
        if (!open_) return;
        const DisplayModel& display = machine_.display;
        if (!pictures_.is_new(visual_page(), display.palette, display.text)) return;
        pictures_.add(visual_page(), display.palette, display.text);
        if (!frame_requested_) {
            page_request_frame();
            frame_requested_ = true;
        }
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

    // The frame that fell due: the next picture that needs a frame of its own, or else the
    // program's picture now. Returns true when anything was drawn.
    bool present_next() {
        if (!open_) return false;
        look_at_picture();
        const Picture* next = pictures_.take_next();
        return next != nullptr && present(next->page, next->palette, next->text);
    }

    // The program's picture now, whatever waits (at a snapshot, the canvas shows its moment).
    bool present_now() {
        if (!open_) return false;
        pictures_.clear();
        return present(visual_page(), machine_.display.palette, machine_.display.text);
    }

    // Returns true when anything was drawn.
    bool present(const Page& page, const Palette& palette, const TextScreen& text) {
        const FrameDamage& damage = pipeline_.render(page, palette, text);
        pictures_.shown(page, palette, text);
        for (int i = 0; i < damage.count; ++i) {
            const Rect& r = damage.rects[i];
            page_show(kScreenCanvas, reinterpret_cast<const std::uint8_t*>(screen_.data()), kScreenWidth, kScreenHeight,
                      r.x, r.y, r.width, r.height, 0);
        }
        if (!damage.text.empty()) {
            const Rect& r = damage.text;
            page_show(kTextCanvas, reinterpret_cast<const std::uint8_t*>(text_.data()), kScreenWidth, kScreenHeight,
                      r.x, r.y, r.width, r.height,
                      damage.text_blank ? 1 : 0);
        }
        return !damage.empty();
    }

    Machine& machine_;
    GlyphSource glyphs_;
    bool open_ = false;
    SteadyClock::time_point last_turn_{};
    SteadyClock::time_point last_check_{};
    bool frame_requested_ = false;
    FramePipeline pipeline_{glyphs_, kCanvasTextLayer};
    PictureQueue pictures_;
    Pixels screen_{};
    Pixels text_{};
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(Machine& machine) { return std::make_unique<CanvasBackend>(machine); }

}  // namespace pc98
