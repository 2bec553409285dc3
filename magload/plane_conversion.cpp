// A flag column's two units, read as one little-endian 32-bit word, hold its eight
// pixels p0..p7 with bit b of pixel i at bit 8*(i/2) + 4*(1 - i%2) + b. The planes want
// that bit at 8*k + (7 - i) for some byte k per plane. Seen as a permutation of the five
// bits of a bit's position, this is three exchanges of two position bits (each with
// both complemented, which also reverses the pixel order), and each exchange is one
// "delta swap": t = ((x >> d) ^ x) & m; x ^= t ^ (t << d). So a column costs 18
// shifts and logic operations and no table, and the same operations on 32-bit lanes
// convert four columns at once with SSE2, eight with AVX2 or 16 with AVX-512. The four
// bytes of a lane
// then belong to planes 3, 1, 2 and 0; byte shuffles turn lanes of columns into runs
// of eight columns of one plane, stored 8 bytes at a time.
#include "magload/plane_conversion.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mag {
namespace {

// The three exchanges: position bits 1 and 3, then 2 and 4, then 0 and 4.
constexpr unsigned kSwapShift[3] = {10, 20, 17};
constexpr std::uint32_t kSwapMask[3] = {0x00330033u, 0x00000F0Fu, 0x00005555u};

std::uint32_t column_word(const std::uint16_t* line, int column) {
    std::uint32_t w;
    std::memcpy(&w, line + 2 * column, sizeof w);
    return w;
}

std::uint32_t transpose_column(std::uint32_t x) {
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t t = ((x >> kSwapShift[i]) ^ x) & kSwapMask[i];
        x ^= t ^ (t << kSwapShift[i]);
    }
    return x;
}

// Byte k of a converted column word belongs to plane kPlaneOfByte[k].
constexpr int kPlaneOfByte[4] = {3, 1, 2, 0};

void store_column(std::uint32_t converted, std::uint8_t* const planes[4], int column) {
    for (int k = 0; k < 4; ++k) planes[kPlaneOfByte[k]][column] = static_cast<std::uint8_t>(converted >> (8 * k));
}

}  // namespace

void column_to_planes(std::uint16_t left, std::uint16_t right, std::uint8_t* b, std::uint8_t* r, std::uint8_t* g,
                      std::uint8_t* e) {
    const std::uint32_t converted = transpose_column(left | (static_cast<std::uint32_t>(right) << 16));
    std::uint8_t* const planes[4] = {b, r, g, e};
    store_column(converted, planes, 0);
}

void planes_row_portable(const std::uint16_t* line, int first_column, int width, std::uint8_t* const planes[4]) {
    for (int c = first_column; c < first_column + width; ++c) store_column(transpose_column(column_word(line, c)), planes, c);
}

#if defined(__x86_64__)

namespace {

template <int shift, std::uint32_t mask>
__m128i swap_sse2(__m128i x) {
    const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi32(x, shift), x), _mm_set1_epi32(static_cast<int>(mask)));
    return _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi32(t, shift)));
}

__m128i transpose_sse2(__m128i x) {
    x = swap_sse2<kSwapShift[0], kSwapMask[0]>(x);
    x = swap_sse2<kSwapShift[1], kSwapMask[1]>(x);
    return swap_sse2<kSwapShift[2], kSwapMask[2]>(x);
}

// Four columns of four bytes into four runs of four bytes, one for each byte of a lane.
__m128i bytes_by_plane_sse2(__m128i x) {
    const __m128i t = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));  // columns 0, 2 and 1, 3 interleaved
    return _mm_unpacklo_epi8(t, _mm_srli_si128(t, 8));
}

void store8(std::uint8_t* to, __m128i low_half) { _mm_storel_epi64(reinterpret_cast<__m128i*>(to), low_half); }
// The high half moved down and stored as the low one: a plane row has no 8-byte
// alignment, which a store through a double pointer would claim.
void store8_high(std::uint8_t* to, __m128i v) { store8(to, _mm_unpackhi_epi64(v, v)); }

}  // namespace

void planes_row_sse2(const std::uint16_t* line, int first_column, int width, std::uint8_t* const planes[4]) {
    int c = first_column;
    for (; c + 8 <= first_column + width; c += 8) {
        const __m128i a = bytes_by_plane_sse2(transpose_sse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 2 * c))));
        const __m128i b = bytes_by_plane_sse2(transpose_sse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 2 * c + 8))));
        const __m128i bytes01 = _mm_unpacklo_epi32(a, b);  // lane bytes 0 and 1 of all eight columns
        const __m128i bytes23 = _mm_unpackhi_epi32(a, b);
        store8(planes[kPlaneOfByte[0]] + c, bytes01);
        store8_high(planes[kPlaneOfByte[1]] + c, bytes01);
        store8(planes[kPlaneOfByte[2]] + c, bytes23);
        store8_high(planes[kPlaneOfByte[3]] + c, bytes23);
    }
    planes_row_portable(line, c, first_column + width - c, planes);
}

namespace {

template <int shift, std::uint32_t mask>
[[gnu::target("avx2")]] __m256i swap_avx2(__m256i x) {
    const __m256i t =
        _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi32(x, shift), x), _mm256_set1_epi32(static_cast<int>(mask)));
    return _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi32(t, shift)));
}

}  // namespace

[[gnu::target("avx2")]] void planes_row_avx2(const std::uint16_t* line, int first_column, int width,
                                             std::uint8_t* const planes[4]) {
    // In each 128-bit half: byte 4j + c of the result is byte j of column c.
    const __m256i by_plane = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                              0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    // Then the halves' runs of four side by side: 8-byte run k is lane byte k of all eight.
    const __m256i halves_side_by_side = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int c = first_column;
    for (; c + 8 <= first_column + width; c += 8) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 2 * c));
        x = swap_avx2<kSwapShift[0], kSwapMask[0]>(x);
        x = swap_avx2<kSwapShift[1], kSwapMask[1]>(x);
        x = swap_avx2<kSwapShift[2], kSwapMask[2]>(x);
        x = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(x, by_plane), halves_side_by_side);
        const __m128i low = _mm256_castsi256_si128(x), high = _mm256_extracti128_si256(x, 1);
        store8(planes[kPlaneOfByte[0]] + c, low);
        store8_high(planes[kPlaneOfByte[1]] + c, low);
        store8(planes[kPlaneOfByte[2]] + c, high);
        store8_high(planes[kPlaneOfByte[3]] + c, high);
    }
    planes_row_portable(line, c, first_column + width - c, planes);
}

// GCC 12 warns that the AVX-512 intrinsics' own placeholder operands are uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

template <int shift, std::uint32_t mask>
[[gnu::target("avx512f,avx512bw")]] __m512i swap_avx512(__m512i x) {
    const __m512i t =
        _mm512_and_si512(_mm512_xor_si512(_mm512_srli_epi32(x, shift), x), _mm512_set1_epi32(static_cast<int>(mask)));
    return _mm512_xor_si512(x, _mm512_xor_si512(t, _mm512_slli_epi32(t, shift)));
}

}  // namespace

[[gnu::target("avx512f,avx512bw")]] void planes_row_avx512(const std::uint16_t* line, int first_column, int width,
                                                           std::uint8_t* const planes[4]) {
    // As with AVX2, sixteen columns at once: in each 128-bit quarter, byte 4j + c is
    // byte j of column c; then run j of every quarter side by side, 16 bytes a plane.
    const __m512i by_plane = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    const __m512i quarters_side_by_side = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    int c = first_column;
    for (; c + 16 <= first_column + width; c += 16) {
        __m512i x = _mm512_loadu_si512(line + 2 * c);
        x = swap_avx512<kSwapShift[0], kSwapMask[0]>(x);
        x = swap_avx512<kSwapShift[1], kSwapMask[1]>(x);
        x = swap_avx512<kSwapShift[2], kSwapMask[2]>(x);
        x = _mm512_permutexvar_epi32(quarters_side_by_side, _mm512_shuffle_epi8(x, by_plane));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[kPlaneOfByte[0]] + c), _mm512_castsi512_si128(x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[kPlaneOfByte[1]] + c), _mm512_extracti32x4_epi32(x, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[kPlaneOfByte[2]] + c), _mm512_extracti32x4_epi32(x, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[kPlaneOfByte[3]] + c), _mm512_extracti32x4_epi32(x, 3));
    }
    planes_row_avx2(line, c, first_column + width - c, planes);
}

#pragma GCC diagnostic pop

#endif

}  // namespace mag
