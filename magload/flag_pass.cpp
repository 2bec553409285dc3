// The flag pass works on eight flag columns at once. Their eight flag-A bits come out of
// the bit stream with one 16-bit big-endian load and a shift, wherever the row starts
// in the stream. The set bits take the next flag-B bytes in order: with BMI2 one
// parallel deposit (pdep) spreads the next eight flag-B bytes onto the set columns'
// bytes of a word, which is XORed onto the flag line; the portable path builds the same
// word byte by byte without branches. The zero nibbles of the new word are counted
// with a few shifts and one multiply, so the pixel units a row takes are known without
// looking at single nibbles.
#include "magload/flag_pass.h"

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

// Zero nibbles among the first `bytes` bytes of a word of flag bytes.
unsigned zero_nibbles(std::uint64_t flags, int bytes) {
    if (bytes < 8) flags |= ~std::uint64_t{0} << (8 * bytes);  // columns past the row have no zero nibble
    std::uint64_t z = ~flags;
    z &= z >> 2;
    z &= z >> 1;
    z &= 0x1111111111111111u;                         // bit 4k set: nibble k is zero
    z = (z + (z >> 4)) & 0x0F0F0F0F0F0F0F0Fu;         // count per byte, 0..2
    return static_cast<unsigned>((z * 0x0101010101010101u) >> 56);
}

// The row's groups of eight columns. Ops::spread turns eight flag-A bits (first in bit
// 7) and the next eight flag-B bytes into the word to XOR onto the flag line;
// Ops::count counts the set bits. Inlined into each path, so that the BMI2 path's
// operations inline too.
template <class Ops>
[[gnu::always_inline]] inline int flag_row(FlagStreams& s) {
    // The cursors live in registers for the row: stores into the flag line could
    // otherwise alias them and send every group through memory.
    const std::uint8_t* flag_a = s.flag_a;
    unsigned a_shift = s.a_shift;
    const std::uint8_t* flag_b = s.flag_b;
    const std::uint8_t* const flag_b_end = s.flag_b_end;
    std::uint8_t* const line = s.line;
    const int width = s.width;
    unsigned units = 0;
    for (int column = 0; column < width; column += 8) {
        const int columns = width - column < 8 ? width - column : 8;
        // The next eight flag-A bits, first in bit 7, wherever they start in a byte.
        const unsigned pair = (static_cast<unsigned>(flag_a[0]) << 8) | flag_a[1];
        const unsigned bits = (pair << a_shift >> 8) & (0xFF00u >> columns) & 0xFFu;
        const unsigned taken = Ops::count(bits);
        if (static_cast<std::size_t>(flag_b_end - flag_b) < taken) return -1;
        const std::uint64_t word = load64(line + column) ^ Ops::spread(bits, load64(flag_b));
        store64(line + column, word);
        flag_b += taken;
        a_shift += static_cast<unsigned>(columns);
        flag_a += a_shift >> 3;
        a_shift &= 7;
        units += zero_nibbles(word, columns);
    }
    s.flag_a = flag_a;
    s.a_shift = a_shift;
    s.flag_b = flag_b;
    return static_cast<int>(units);
}

struct PortableOps {
    static std::uint64_t spread(unsigned bits, std::uint64_t flag_b) {
        std::uint64_t word = 0;
        unsigned next = 0;
        for (int i = 0; i < 8; ++i) {
            const unsigned set = (bits >> (7 - i)) & 1;
            word |= ((flag_b >> (8 * next)) & (std::uint64_t{0} - set) & 0xFF) << (8 * i);
            next += set;
        }
        return word;
    }
    static unsigned count(unsigned bits) {
        bits = (bits & 0x55) + ((bits >> 1) & 0x55);
        bits = (bits & 0x33) + ((bits >> 2) & 0x33);
        return (bits & 0x0F) + (bits >> 4);
    }
};

#if defined(__x86_64__)
struct Bmi2Ops {
    [[gnu::target("bmi2,popcnt")]] static std::uint64_t spread(unsigned bits, std::uint64_t flag_b) {
        // Column i is byte i of the word but bit 7 - i of `bits`: one bit to a byte,
        // each byte widened to 00h or FFh, byte order reversed.
        const std::uint64_t bytes = __builtin_bswap64(_pdep_u64(bits, 0x0101010101010101u) * 0xFF);
        return _pdep_u64(flag_b, bytes);
    }
    [[gnu::target("bmi2,popcnt")]] static unsigned count(unsigned bits) {
        return static_cast<unsigned>(_mm_popcnt_u32(bits));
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

int next_flag_row_portable(FlagStreams& s) { return flag_row<PortableOps>(s); }

#if defined(__x86_64__)
[[gnu::target("bmi2,popcnt")]] int next_flag_row_bmi2(FlagStreams& s) { return flag_row<Bmi2Ops>(s); }
#endif

StreamCheck check_flag_streams(const MagHeader& h, const std::uint8_t* data, std::size_t size,
                               const DecodeArea& area, FlagRowFunction next_row) {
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
        const int row_units = next_row(s);
        if (row_units < 0) return StreamCheck::data_too_short;
        units += static_cast<std::size_t>(row_units);
    }
    if (2 * units > size - pixel) return StreamCheck::data_too_short;
    return StreamCheck::ok;
}

}  // namespace mag
