/*
 * Holds copies of waiting pictures in a small ring and decides whether a frame draws the oldest of
 * them or jumps to the newest. A caller asks is_new() before add(), which stores the copy and,
 * when some part has returned to an earlier state, extends replay_ over everything queued.
 * take_next() serves from the front while replay_ lasts, and otherwise gives the newest and
 * empties the ring. Each picture drawn must be reported through shown(), since both the novelty
 * test and the return test compare against it.
 */
#include "picture_queue.h"

#include <cstdint>
#include <cstring>

#include "shown_frame.h"

namespace pc98 {
namespace {

constexpr std::size_t kBandBytes = std::size_t{kBandRows} * kRowBytes;
// same_bytes steps by eight, so a size that is not a multiple of 8 would make it read past the
// end.
static_assert(kBandBytes % 8 == 0 && kPlaneBytes % 8 == 0);

// Eight bytes at a time: the browser's C library compares byte by byte, and a picture is
// looked at on every pass of a counting program.
bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    return true;
}

bool same_band(const Page& a, const Page& b, int band) {
    const std::size_t offset = band * kBandBytes;
    for (int plane = 0; plane < kPlaneCount; ++plane)
        if (!same_bytes(a[plane].data() + offset, b[plane].data() + offset, kBandBytes)) return false;
    return true;
}

bool same_page(const Page& a, const Page& b) {
    for (int plane = 0; plane < kPlaneCount; ++plane)
        if (!same_bytes(a[plane].data(), b[plane].data(), kPlaneBytes)) return false;
    return true;
}

bool same_picture(const Picture& kept, const Page& page, const Palette& palette, const TextScreen& text) {
    // The cheap tests come first; text is compared by version alone, and the planes only when all
    // else matches.
    return kept.text.version() == text.version() && kept.palette == palette && same_page(kept.page, page);
}

void keep(Picture& into, const Page& page, const Palette& palette, const TextScreen& text) {
    into.page = page;
    into.palette = palette;
    into.text = text;
}

}  // namespace

void PictureQueue::shown(const Page& page, const Palette& palette, const TextScreen& text) {
    keep(shown_, page, palette, text);
}

bool PictureQueue::is_new(const Page& page, const Palette& palette, const TextScreen& text) const {
    return !same_picture(count_ > 0 ? at(count_ - 1) : shown_, page, palette, text);
}

bool PictureQueue::comes_back(const Picture& previous, const Page& page, const Palette& palette) const {
    const auto earlier = [&](auto&& same_part) {
        if (same_part(shown_)) return true;
        // The last kept picture is `previous` itself and is left out. Writing i + 1 < count_
        // avoids wrapping below zero when count_ is 0.
        for (std::size_t i = 0; i + 1 < count_; ++i)
            if (same_part(at(i))) return true;
        return false;
    };
    if (palette != previous.palette && earlier([&](const Picture& p) { return p.palette == palette; })) return true;
    for (int band = 0; band < kBands; ++band) {
        // An unchanged band must be skipped, or it could match an earlier picture and pass for a
        // return.
        if (same_band(page, previous.page, band)) continue;
        if (earlier([&](const Picture& p) { return same_band(page, p.page, band); })) return true;
    }
    return false;
}

void PictureQueue::add(const Page& page, const Palette& palette, const TextScreen& text) {
    // Tested before a full queue drops its latest picture, because that picture is the one
    // compared with.
    const bool back = count_ > 0 && comes_back(at(count_ - 1), page, palette);
    if (count_ == kCapacity) --count_;
    keep(slots_[(first_ + count_) % kCapacity], page, palette, text);
    ++count_;
    // With A shown and B queued, adding A again sets replay_ to 2, so B and then A each get a
    // frame.
    if (back) replay_ = count_;
    if (replay_ > count_) replay_ = count_;
}

const Picture* PictureQueue::take_next() {
    if (count_ == 0) return nullptr;
    if (replay_ == 0) {
        const Picture* latest = &at(count_ - 1);
        // clear() resets only the counters, so the slot behind `latest` keeps its contents until
        // an add() overwrites it.
        clear();
        return latest;
    }
    const Picture* next = &at(0);
    first_ = (first_ + 1) % kCapacity;
    --count_;
    --replay_;
    return next;
}

}  // namespace pc98
