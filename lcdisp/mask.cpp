// Lamp regions as chains of tiles, and lamps lit and darkened in the intensity plane.
#include "lcdisp/lcdisp.h"
#include "lcdisp/tile_walk.h"
#include "platform/graphics.h"

MaskInfo::MaskInfo() : mask(nullptr), next(nullptr) {}

MaskInfo::~MaskInfo() {
    delete[] mask;
    // Release the rest of the chain with a loop, so a long chain cannot exhaust the stack.
    MaskInfo* rest = next;
    while (rest != nullptr) {
        MaskInfo* after = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

namespace {

// Rewrites each row word of `m`'s tiles in plane 3 as `apply(word, tile_bits)`.
template <typename Apply>
void apply_to_intensity(const MaskInfo* m, Apply apply) {
    if (m == nullptr || m->mask == nullptr) return;
    std::uint8_t* plane = graphics_plane(3);
    for_each_tile_row(*m, [&](int at, std::uint16_t bits) {
        write_plane_word(plane + at, apply(read_plane_word(plane + at), bits));
    });
}

}  // namespace

void MaskOn(const MaskInfo* m) {
    apply_to_intensity(m, [](std::uint16_t word, std::uint16_t bits) { return static_cast<std::uint16_t>(word | bits); });
}

void MaskOff(const MaskInfo* m) {
    apply_to_intensity(m, [](std::uint16_t word, std::uint16_t bits) { return static_cast<std::uint16_t>(word & ~bits); });
}

void MaskOnByNumber(const MaskInfo* chain, std::int16_t num) {
    for (const MaskInfo* m = chain; m != nullptr; m = m->next)
        if (m->number == num) MaskOn(m);
}

void MaskOffByNumber(const MaskInfo* chain, std::int16_t num) {
    for (const MaskInfo* m = chain; m != nullptr; m = m->next)
        if (m->number == num) MaskOff(m);
}

void MaskAllOff(const MaskInfo* chain) {
    for (const MaskInfo* m = chain; m != nullptr; m = m->next) MaskOff(m);
}
