// The pictures the program showed since the canvas last drew one, in order, for a page
// whose frames come less often than the picture may change. Usually only the latest
// counts and the ones passed on the way are skipped, so that a falling count is shown as
// it is at every frame. But where a part of the picture comes back to what it was (the
// timer's mode-change flicker: the new mode, the old one for 10 ms, the new one again)
// the latest alone would show that part unchanged, and the change would be lost: then
// every picture up to that one gets a frame of its own, in order. Parts are the frame
// pipeline's 16-row bands; the palette is one part more.
#pragma once

#include <array>
#include <cstddef>

#include "page.h"
#include "platform/colour.h"
#include "text_screen.h"

namespace pc98 {

struct Picture {
    Page page{};
    Palette palette{};
    TextScreen text;
};

class PictureQueue {
public:
    // Enough for a flicker and the pictures on either side of it within one frame.
    static constexpr std::size_t kCapacity = 4;

    // The picture the canvas shows now, after it drew one.
    void shown(const Page& page, const Palette& palette, const TextScreen& text);
    // True when the program's picture is one the canvas has not been given yet: not the
    // latest kept, nor, with none kept, the one shown.
    bool is_new(const Page& page, const Palette& palette, const TextScreen& text) const;
    // Keeps a new picture for the next frames. With the queue full, it takes the latest
    // one's place.
    void add(const Page& page, const Palette& palette, const TextScreen& text);

    // What the frame that fell due draws: the next picture that gets a frame of its own,
    // or else the latest (the queue is then empty); null when nothing waits. Valid until
    // the next add().
    const Picture* take_next();
    void clear() { count_ = replay_ = 0; }

private:
    const Picture& at(std::size_t i) const { return slots_[(first_ + i) % kCapacity]; }
    // True when a part of the picture that differs from `previous` is as it was in the
    // shown picture or in one kept before `previous`.
    bool comes_back(const Picture& previous, const Page& page, const Palette& palette) const;

    Picture shown_;
    std::array<Picture, kCapacity> slots_{};
    std::size_t first_ = 0, count_ = 0;
    std::size_t replay_ = 0;  // how many pictures from the front each get a frame
};

}  // namespace pc98
