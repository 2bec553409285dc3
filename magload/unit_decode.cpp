// Each unit costs the same whatever its nibble, with no branch, so the order of copies
// and new units in a picture costs no mispredictions. Every unit loads both candidates,
// the next new unit at the pixel cursor and the unit its nibble would copy (through a
// table of 16 line pointers made once a row), and conditional moves pick one; the
// pixel cursor moves on by 2 bytes exactly when the nibble is 0. Nibble 1 (the unit
// just made) is the one copy that would wait for the store before it: it takes the
// previous unit from a register instead, so its table entry, like nibble 0's, points
// at a slot that is read but never taken.
#include "magload/unit_decode.h"

#include <cstring>

namespace mag {
namespace {

// The two selects of a unit and the cursor step, in plain C++ (the compiler is free to
// make branches of it).
struct PortableSelect {
    static std::uint32_t pick(unsigned nibble, std::uint32_t copy, std::uint32_t fresh, std::uint32_t previous,
                              std::size_t& taken) {
        const std::uint32_t value = nibble == 0 ? fresh : nibble == 1 ? previous : copy;
        taken += nibble == 0;
        return value;
    }
};

#if defined(__x86_64__)
// The same as one compare and three flag-driven instructions, written out because
// compilers turn the C++ form into jumps: after "cmp $1, nibble" the carry flag says
// nibble 0 and the zero flag nibble 1; cmovb takes the new unit, cmove the previous
// one, and adc counts the new unit.
struct CmovSelect {
    static std::uint32_t pick(unsigned nibble, std::uint32_t copy, std::uint32_t fresh, std::uint32_t previous,
                              std::size_t& taken) {
        std::uint32_t value = copy;
        asm("cmpl $1, %[nibble]\n\t"
            "cmovbl %[fresh], %[value]\n\t"
            "cmovel %[previous], %[value]\n\t"
            "adcq $0, %[taken]"
            : [value] "+&r"(value), [taken] "+r"(taken)
            : [nibble] "r"(nibble), [fresh] "r"(fresh), [previous] "r"(previous)
            : "cc");
        return value;
    }
};
#endif

template <class Select>
[[gnu::always_inline]] inline const std::uint8_t* unit_row(const std::uint8_t* flags, int first_column, int width,
                                                           int y, PixelRing& ring, const std::uint8_t* pixel) {
    const int ycount = y & 15;
    std::uint16_t* line = ring[static_cast<std::size_t>(ycount)].data() + kRingMargin;
    // Where each nibble copies from, as byte addresses of a line indexed like this row's.
    const std::uint8_t* from[16];
    for (int n = 0; n < 16; ++n)
        from[n] = reinterpret_cast<const std::uint8_t*>(ring[static_cast<std::size_t>((ycount - PostblY[n]) & 15)].data() +
                                                        kRingMargin - PostblX[n] / 4);
    from[0] = from[1] = reinterpret_cast<const std::uint8_t*>(line);  // read but never taken
    std::uint32_t previous = 0;  // left of the first column: never written, so colour 0
    std::size_t taken = 0;  // new units taken so far
    const auto unit = [&](unsigned nibble, std::size_t u) {
        std::uint16_t copy, fresh;
        std::memcpy(&copy, from[nibble] + 2 * u, sizeof copy);
        std::memcpy(&fresh, pixel + 2 * taken, sizeof fresh);
        previous = Select::pick(nibble, copy, fresh, previous, taken);
        line[u] = static_cast<std::uint16_t>(previous);
    };
    for (int c = 0; c < width; ++c) {
        const unsigned flag = flags[c];
        const std::size_t u = 2 * static_cast<std::size_t>(first_column + c);
        unit(flag >> 4, u);
        unit(flag & 0x0F, u + 1);
    }
    return pixel + 2 * taken;
}

}  // namespace

const std::uint8_t* decode_unit_row_portable(const std::uint8_t* flags, int first_column, int width, int y,
                                             PixelRing& ring, const std::uint8_t* pixel) {
    return unit_row<PortableSelect>(flags, first_column, width, y, ring, pixel);
}

#if defined(__x86_64__)
const std::uint8_t* decode_unit_row_cmov(const std::uint8_t* flags, int first_column, int width, int y,
                                         PixelRing& ring, const std::uint8_t* pixel) {
    return unit_row<CmovSelect>(flags, first_column, width, y, ring, pixel);
}
#endif

}  // namespace mag
