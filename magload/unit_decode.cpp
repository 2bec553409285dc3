// Every unit is one table lookup and one copy, whatever its nibble: there is no branch
// to mispredict. A row goes in three steps:
//  1. its flag bytes are split into nibbles, one per unit, in unit order;
//  2. its new pixel units are laid out in a row of their own at the units whose nibble
//     is 0 (the pixel cursor moves on by 2 bytes exactly at those; with BMI2 four
//     units at a time by one pdep of the next four pixel units, with AVX-512 32 at a
//     time by one vpexpandw);
//  3. each unit copies through a table of 16 sources made once a row: nibble 0 the
//     row of new units, nibble n > 0 the ring line PostblY[n] rows up, PostblX[n] / 4
//     units to the left, all indexed like this row's units.
// Nibble 1 (the unit just made, a quarter of all units in real pictures) would wait for
// the store before it; it takes the unit from a register instead, by a conditional
// move, and its table entry points at a slot that is read but not taken.
#include "magload/unit_decode.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mag {
namespace {

// Nibble 1's unit from the register that holds the unit just made, else `copied`.
struct PortablePick {
    static std::uint32_t pick(std::uint32_t nibble, std::uint32_t copied, std::uint32_t previous) {
        return nibble == 1 ? previous : copied;
    }
};

#if defined(__x86_64__)
// The same as a conditional move, written out because compilers may make a jump of it.
struct CmovPick {
    static std::uint32_t pick(std::uint32_t nibble, std::uint32_t copied, std::uint32_t previous) {
        // Updating `previous` in place saves the register copy a new result would need.
        asm("cmpl $1, %[nibble]\n\t"
            "cmovnel %[copied], %[previous]"
            : [previous] "+r"(previous)
            : [nibble] "r"(nibble), [copied] "r"(copied)
            : "cc");
        return previous;
    }
};
#endif

// Step 3.
template <class Pick>
[[gnu::always_inline]] inline void copy_units(const std::uint8_t* nibbles, int first_unit, int units, int y,
                                              PixelRing& ring, const std::uint16_t* fresh) {
    const int ycount = y & 15;
    std::uint16_t* line = ring[static_cast<std::size_t>(ycount)].data() + kRingMargin;
    const std::uint8_t* from[16];
    for (int n = 0; n < 16; ++n)
        from[n] = reinterpret_cast<const std::uint8_t*>(ring[static_cast<std::size_t>((ycount - PostblY[n]) & 15)].data() +
                                                        kRingMargin - PostblX[n] / 4);
    from[0] = reinterpret_cast<const std::uint8_t*>(fresh);
    from[1] = reinterpret_cast<const std::uint8_t*>(line);  // read but not taken: see Pick
    std::uint32_t previous = 0;  // left of the first column: never written, so colour 0
#pragma GCC unroll 8
    for (int u = first_unit; u < first_unit + units; ++u) {
        std::uint16_t copied;
        std::memcpy(&copied, from[nibbles[u]] + 2 * static_cast<std::size_t>(u), sizeof copied);
        previous = Pick::pick(nibbles[u], copied, previous);
        line[u] = static_cast<std::uint16_t>(previous);
    }
}

// Steps 1 and 2 in plain C++.
const std::uint8_t* split_and_lay_out_portable(const std::uint8_t* flags, int first_unit, int units,
                                               const std::uint8_t* pixel, UnitRowScratch& s) {
    for (int k = 0; k < units; k += 2) {
        s.nibbles[first_unit + k] = flags[k / 2] >> 4;
        s.nibbles[first_unit + k + 1] = flags[k / 2] & 0x0F;
    }
    std::size_t taken = 0;
    for (int u = first_unit; u < first_unit + units; ++u) {
        std::memcpy(&s.fresh[u], pixel + 2 * taken, sizeof s.fresh[u]);
        taken += s.nibbles[u] == 0;
    }
    return pixel + 2 * taken;
}

}  // namespace

const std::uint8_t* decode_unit_row_portable(const std::uint8_t* flags, int first_column, int width, int y,
                                             PixelRing& ring, const std::uint8_t* pixel, UnitRowScratch& scratch) {
    const std::uint8_t* next = split_and_lay_out_portable(flags, 2 * first_column, 2 * width, pixel, scratch);
    copy_units<PortablePick>(scratch.nibbles, 2 * first_column, 2 * width, y, ring, scratch.fresh);
    return next;
}

#if defined(__x86_64__)

namespace {

// Lanes of four 16-bit units: lane i is FFFFh where bit i is set.
constexpr std::array<std::uint64_t, 16> kUnitLanes = [] {
    std::array<std::uint64_t, 16> lanes{};
    for (unsigned bits = 0; bits < 16; ++bits)
        for (int i = 0; i < 4; ++i)
            if (bits & (1u << i)) lanes[bits] |= std::uint64_t{0xFFFF} << (16 * i);
    return lanes;
}();

// Step 1 with SSE2: sixteen units (eight flag bytes) a step, high and low nibbles
// interleaved.
void split_sse2(const std::uint8_t* flags, int first_unit, int units, UnitRowScratch& s) {
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    for (int k = 0; k < units; k += 16) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags + k / 2));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles);
        const __m128i low = _mm_and_si128(bytes, low_nibbles);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.nibbles + first_unit + k), _mm_unpacklo_epi8(high, low));
    }
}

[[gnu::target("bmi2,popcnt")]] const std::uint8_t* split_and_lay_out_bmi2(const std::uint8_t* flags, int first_unit,
                                                                          int units, const std::uint8_t* pixel,
                                                                          UnitRowScratch& s) {
    split_sse2(flags, first_unit, units, s);
    std::size_t taken = 0;
    for (int k = 0; k < units; k += 16) {
        const __m128i nibbles = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.nibbles + first_unit + k));
        unsigned zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(nibbles, _mm_setzero_si128())));
        if (units - k < 16) zero &= (1u << (units - k)) - 1;  // units past the row take nothing
        for (int i = 0; i < 16; i += 4) {
            const unsigned four = (zero >> i) & 0x0F;
            std::uint64_t next;
            std::memcpy(&next, pixel + 2 * taken, sizeof next);
            const std::uint64_t laid_out = _pdep_u64(next, kUnitLanes[four]);
            std::memcpy(&s.fresh[first_unit + k + i], &laid_out, sizeof laid_out);
            taken += static_cast<unsigned>(_mm_popcnt_u32(four));
        }
    }
    return pixel + 2 * taken;
}

// Step 2 with AVX-512: 32 units a step, the new units expanded straight from the pixel
// data onto the lanes of the zero nibbles (vpexpandw reads only the units it places).
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")]] const std::uint8_t* split_and_lay_out_avx512(
    const std::uint8_t* flags, int first_unit, int units, const std::uint8_t* pixel, UnitRowScratch& s) {
    split_sse2(flags, first_unit, units, s);
    std::size_t taken = 0;
    for (int k = 0; k < units; k += 32) {
        const __m256i nibbles = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.nibbles + first_unit + k));
        __mmask32 zero = _mm256_cmpeq_epi8_mask(nibbles, _mm256_setzero_si256());
        if (units - k < 32) zero &= (1u << (units - k)) - 1;  // units past the row take nothing
        _mm512_storeu_si512(&s.fresh[first_unit + k], _mm512_maskz_expandloadu_epi16(zero, pixel + 2 * taken));
        taken += static_cast<unsigned>(_mm_popcnt_u32(zero));
    }
    return pixel + 2 * taken;
}

}  // namespace

const std::uint8_t* decode_unit_row_avx512(const std::uint8_t* flags, int first_column, int width, int y,
                                           PixelRing& ring, const std::uint8_t* pixel, UnitRowScratch& scratch) {
    const std::uint8_t* next = split_and_lay_out_avx512(flags, 2 * first_column, 2 * width, pixel, scratch);
    copy_units<CmovPick>(scratch.nibbles, 2 * first_column, 2 * width, y, ring, scratch.fresh);
    return next;
}

const std::uint8_t* decode_unit_row_bmi2(const std::uint8_t* flags, int first_column, int width, int y,
                                         PixelRing& ring, const std::uint8_t* pixel, UnitRowScratch& scratch) {
    const std::uint8_t* next = split_and_lay_out_bmi2(flags, 2 * first_column, 2 * width, pixel, scratch);
    copy_units<CmovPick>(scratch.nibbles, 2 * first_column, 2 * width, y, ring, scratch.fresh);
    return next;
}

#endif

}  // namespace mag
