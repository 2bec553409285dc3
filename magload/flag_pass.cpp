// The flag pass works on eight flag columns at once. Their eight flag-A bits come out of
// the bit stream with one 16-bit big-endian load and a shift, wherever the row starts
// in the stream; within a row every further group of eight starts one byte on. The set
// bits take the next flag-B bytes in order: with BMI2 one parallel deposit (pdep) lays
// the next eight flag-B bytes onto the set columns of a word (a 256-entry table gives
// the byte mask of each bit pattern), and the word is XORed onto the flag line; the
// portable path builds the same word byte by byte without branches. The checking pass
// also counts the zero nibbles of each new word with a few shifts and a multiply (or
// one popcount; with AVX-512 once a row over the whole line), so the pixel units of
// the picture are known without looking at single nibbles; the decoding pass leaves
// the counts out.
#include "magload/flag_pass.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mag {
namespace {

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Byte i is FFh when bit 7 - i is set: the columns of a flag-A bit pattern.
constexpr std::array<std::uint64_t, 256> kColumnMask = [] {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (int i = 0; i < 8; ++i)
            if (bits & (0x80u >> i)) masks[bits] |= std::uint64_t{0xFF} << (8 * i);
    return masks;
}();

// Bit 4k set where nibble k of a word of flag bytes is zero.
std::uint64_t zero_nibble_bits(std::uint64_t flags) {
    std::uint64_t z = ~flags;
    z &= z >> 2;
    z &= z >> 1;
    return z & 0x1111111111111111u;
}

// Applies a group of `columns` (1..8) flag columns at `column` and returns the zero
// nibbles of the new word when kCount; false when flag B ends first (checked only
// when kCount: the decoding pass runs on checked streams).
template <class Ops, bool kCount>
[[gnu::always_inline]] inline bool flag_group(const std::uint8_t*& flag_a, unsigned a_shift, const std::uint8_t*& flag_b,
                                              const std::uint8_t* flag_b_end, std::uint8_t* line, int column,
                                              int columns, unsigned& units) {
    const unsigned pair = (static_cast<unsigned>(flag_a[0]) << 8) | flag_a[1];
    const unsigned bits = (pair << a_shift >> 8) & (0xFF00u >> columns) & 0xFFu;
    const unsigned taken = Ops::count(bits);
    if (kCount && static_cast<std::size_t>(flag_b_end - flag_b) < taken) return false;
    const std::uint64_t word = load64(line + column) ^ Ops::spread(bits, load64(flag_b));
    store64(line + column, word);
    flag_b += taken;
    if constexpr (kCount && !Ops::kCountsWholeRows) {
        // Columns past the row are not part of it: count them as nonzero.
        const std::uint64_t row_part = columns == 8 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} << (8 * columns));
        units += Ops::count_nibble_bits(zero_nibble_bits(word) & row_part);
    }
    return true;
}

// One row: whole groups of eight, then what is left. The cursors live in registers for
// the row (stores into the flag line could otherwise alias them). Inlined into each
// path, so that the BMI2 path's operations inline too.
template <class Ops, bool kCount>
[[gnu::always_inline]] inline int flag_row(FlagStreams& s) {
    const std::uint8_t* flag_a = s.flag_a;
    const unsigned a_shift = s.a_shift;
    const std::uint8_t* flag_b = s.flag_b;
    const std::uint8_t* const flag_b_end = s.flag_b_end;
    std::uint8_t* const line = s.line;
    const int width = s.width;
    unsigned units = 0;
    int column = 0;
    for (; column + 8 <= width; column += 8) {
        if (!flag_group<Ops, kCount>(flag_a, a_shift, flag_b, flag_b_end, line, column, 8, units)) return -1;
        ++flag_a;
    }
    unsigned shift = a_shift;
    if (column < width) {
        const int columns = width - column;
        if (!flag_group<Ops, kCount>(flag_a, a_shift, flag_b, flag_b_end, line, column, columns, units)) return -1;
        shift += static_cast<unsigned>(columns);
        flag_a += shift >> 3;
        shift &= 7;
    }
    if constexpr (kCount && Ops::kCountsWholeRows) units = Ops::count_row(line, width);
    s.flag_a = flag_a;
    s.a_shift = shift;
    s.flag_b = flag_b;
    return static_cast<int>(units);
}

struct PortableOps {
    static constexpr bool kCountsWholeRows = false;
    static std::uint64_t spread(unsigned bits, std::uint64_t flag_b) {
        std::uint64_t word = 0;
        unsigned next = 0;
        for (int i = 0; i < 8; ++i) {
            const unsigned set = (bits >> (7 - i)) & 1;
            word |= ((flag_b >> (8 * next)) & 0xFF) << (8 * i);
            next += set;
        }
        return word & kColumnMask[bits];
    }
    static unsigned count(unsigned bits) {
        bits = (bits & 0x55) + ((bits >> 1) & 0x55);
        bits = (bits & 0x33) + ((bits >> 2) & 0x33);
        return (bits & 0x0F) + (bits >> 4);
    }
    static unsigned count_nibble_bits(std::uint64_t z) {
        z = (z + (z >> 4)) & 0x0F0F0F0F0F0F0F0Fu;  // 0..2 a byte
        return static_cast<unsigned>((z * 0x0101010101010101u) >> 56);
    }
};

#if defined(__x86_64__)
struct Bmi2Ops {
    static constexpr bool kCountsWholeRows = false;
    [[gnu::target("bmi2,popcnt")]] static std::uint64_t spread(unsigned bits, std::uint64_t flag_b) {
        return _pdep_u64(flag_b, kColumnMask[bits]);
    }
    [[gnu::target("bmi2,popcnt")]] static unsigned count(unsigned bits) {
        return static_cast<unsigned>(_mm_popcnt_u32(bits));
    }
    [[gnu::target("bmi2,popcnt")]] static unsigned count_nibble_bits(std::uint64_t z) {
        return static_cast<unsigned>(_mm_popcnt_u64(z));
    }
};

// With AVX-512 the checking pass counts a row's zero nibbles once, over the whole line:
// two byte tests against 0Fh and F0h on 96 bytes, four popcounts.
struct Avx512Ops : Bmi2Ops {
    static constexpr bool kCountsWholeRows = true;
    [[gnu::target("avx512f,avx512bw,avx512vl,bmi2,popcnt")]] static unsigned count_row(const std::uint8_t* line,
                                                                                       int width) {
        const __mmask64 first = width >= 64 ? ~__mmask64{0} : (__mmask64{1} << width) - 1;
        const __mmask32 rest = width <= 64 ? 0 : (__mmask32{1} << (width - 64)) - 1;
        const __m512i low = _mm512_loadu_si512(line);
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 64));
        return static_cast<unsigned>(
            _mm_popcnt_u64(_mm512_mask_testn_epi8_mask(first, low, _mm512_set1_epi8(0x0F))) +
            _mm_popcnt_u64(_mm512_mask_testn_epi8_mask(first, low, _mm512_set1_epi8(static_cast<char>(0xF0)))) +
            _mm_popcnt_u32(_mm256_mask_testn_epi8_mask(rest, high, _mm256_set1_epi8(0x0F))) +
            _mm_popcnt_u32(_mm256_mask_testn_epi8_mask(rest, high, _mm256_set1_epi8(static_cast<char>(0xF0)))));
    }
};
#endif

}  // namespace

FlagStreams start_flag_streams(const MagHeader& h, const std::uint8_t* data, std::size_t size,
                               const DecodeArea& area) {
    FlagStreams s;
    s.flag_a = data + (h.flag_a_offset - static_cast<std::int32_t>(kHeaderSize));
    s.flag_b = data + (h.flag_b_offset - static_cast<std::int32_t>(kHeaderSize));
    s.flag_b_end = data + size;
    s.width = area.empty() ? 0 : area.last_column - area.first_column + 1;
    return s;
}

const FlagPass kPortableFlagPass = {
    [](FlagStreams& s) { return flag_row<PortableOps, true>(s); },
    [](FlagStreams& s) { flag_row<PortableOps, false>(s); },
};

#if defined(__x86_64__)
namespace {
[[gnu::target("bmi2,popcnt")]] int check_row_bmi2(FlagStreams& s) { return flag_row<Bmi2Ops, true>(s); }
[[gnu::target("bmi2,popcnt")]] void build_row_bmi2(FlagStreams& s) { flag_row<Bmi2Ops, false>(s); }
}  // namespace
const FlagPass kBmi2FlagPass = {check_row_bmi2, build_row_bmi2};

namespace {
[[gnu::target("avx512f,avx512bw,avx512vl,bmi2,popcnt")]] int check_row_avx512(FlagStreams& s) {
    return flag_row<Avx512Ops, true>(s);
}
}  // namespace
const FlagPass kAvx512FlagPass = {check_row_avx512, build_row_bmi2};
#endif

StreamCheck check_flag_streams(const MagHeader& h, const std::uint8_t* data, std::size_t size,
                               const DecodeArea& area, const FlagPass& pass) {
    if (area.empty()) return StreamCheck::ok;
    const auto inside = [size](std::int32_t offset) {
        const std::int64_t at = static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(kHeaderSize);
        return at >= 0 && at <= static_cast<std::int64_t>(size);
    };
    if (!inside(h.flag_a_offset) || !inside(h.flag_b_offset) || !inside(h.pixel_offset))
        return StreamCheck::offset_outside;
    const std::size_t flag_a = static_cast<std::size_t>(h.flag_a_offset) - kHeaderSize;
    const std::size_t pixel = static_cast<std::size_t>(h.pixel_offset) - kHeaderSize;
    const std::size_t bits = static_cast<std::size_t>(area.last_row - area.first_row + 1) *
                             static_cast<std::size_t>(area.last_column - area.first_column + 1);
    if ((bits + 7) / 8 > size - flag_a) return StreamCheck::data_too_short;
    FlagStreams s = start_flag_streams(h, data, size, area);
    std::size_t units = 0;
    for (int y = area.first_row; y <= area.last_row; ++y) {
        const int row_units = pass.check_row(s);
        if (row_units < 0) return StreamCheck::data_too_short;
        units += static_cast<std::size_t>(row_units);
    }
    if (2 * units > size - pixel) return StreamCheck::data_too_short;
    return StreamCheck::ok;
}

}  // namespace mag
