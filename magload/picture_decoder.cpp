/*
 * Picks one set of row functions to suit the CPU and runs the picture decode through it. Each row
 * passes from the flag pass to the unit decode, which writes a ring of the last 16 rows, and from
 * there to the plane conversion. The flag streams, the ring and the pixel cursor carry over from
 * row to row, so rows must be decoded in order from the top. The chosen path is one static value
 * shared by all decodes.
 */
#include "magload/picture_decoder.h"

#include "magload/flag_pass.h"
#include "magload/plane_conversion.h"
#include "magload/unit_decode.h"

namespace mag {
namespace {

struct PathFunctions {
    const FlagPass& flags;
    UnitRowFunction unit_row;
    PlaneRowFunction plane_row;
};

// Does not ask whether the CPU can run the path; callers rely on `chosen` holding an available
// one. Without x86-64 each path gets the portable functions.
PathFunctions functions_of(DecoderPath path) {
#if defined(__x86_64__)
    switch (path) {
        case DecoderPath::portable:
            break;
        case DecoderPath::sse2:
            return {kPortableFlagPass, decode_unit_row_portable, planes_row_sse2};
        case DecoderPath::avx2:
            return {kBmi2FlagPass, decode_unit_row_bmi2, planes_row_avx2};
        case DecoderPath::avx512:
            return {kAvx512FlagPass, decode_unit_row_avx512, planes_row_avx512};
    }
#else
    (void)path;
#endif
    return {kPortableFlagPass, decode_unit_row_portable, planes_row_portable};
}

DecoderPath& chosen() {
    // Set on the first call, and returned by reference so that `use_path` can replace it.
    static DecoderPath path = fastest_path();
    return path;
}

}  // namespace

bool path_available(DecoderPath path) {
    switch (path) {
        case DecoderPath::portable:
            return true;
#if defined(__x86_64__)
        case DecoderPath::sse2:
            return true;  // part of x86-64
        case DecoderPath::avx512:
            // AVX2 is required too because `planes_row_avx512` hands the columns left after its
            // steps of 16 to `planes_row_avx2`.
            return path_available(DecoderPath::avx2) && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512vbmi2");
        case DecoderPath::avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
                   __builtin_cpu_supports("popcnt");
#else
        default:
            return false;
#endif
    }
    return false;
}

DecoderPath fastest_path() {
    // Ordered from fastest to slowest, so the first available path wins.
    for (const DecoderPath p : {DecoderPath::avx512, DecoderPath::avx2, DecoderPath::sse2})
        if (path_available(p)) return p;
    return DecoderPath::portable;
}

DecoderPath current_path() { return chosen(); }

void use_path(DecoderPath path) {
    // An unavailable path is ignored and the current one stays.
    if (path_available(path)) chosen() = path;
}

const char* path_name(DecoderPath path) {
    switch (path) {
        case DecoderPath::portable:
            return "portable";
        case DecoderPath::sse2:
            return "sse2";
        case DecoderPath::avx2:
            return "avx2";
        case DecoderPath::avx512:
            return "avx512";
    }
    return "?";
}

StreamCheck decode_into_planes(const MagHeader& h, const std::uint8_t* data, std::size_t size, const DecodeArea& area,
                               std::uint8_t* const planes[4], int first_stored_row) {
    // Read once, so a whole picture is decoded by one path.
    const PathFunctions f = functions_of(chosen());
    // A first flag pass over the whole picture proves the streams long enough; the
    // second, row by row with the decoding, cannot fail.
    const StreamCheck check = check_flag_streams(h, data, size, area, f.flags);
    if (check != StreamCheck::ok || area.empty()) return check;
    FlagStreams flags = start_flag_streams(h, data, size, area);
    // `pixel_offset` counts from the start of the header but `data` begins after it, so an offset
    // equal to `kHeaderSize` means `data[0]`.
    const std::uint8_t* pixel = data + (h.pixel_offset - static_cast<std::int32_t>(kHeaderSize));
    const int width = area.last_column - area.first_column + 1;
    // Starts as zeros, so units copied from above the first row are colour 0.
    PixelRing ring{};
    UnitRowScratch scratch;
    for (int y = area.first_row; y <= area.last_row; ++y) {
        f.flags.build_row(flags);
        pixel = f.unit_row(flags.line, area.first_column, width, y, ring, pixel, scratch);
        // Skipped only after decoding: later rows may copy from this one, and both stream
        // positions must move past it.
        if (y < first_stored_row) continue;
        // With `first_stored_row` = 100, row 102 starts at byte 160. The column is not added here,
        // because `plane_row` indexes by screen column itself.
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y - first_stored_row) * kScreenColumns;
        std::uint8_t* const row[4] = {planes[0] + at, planes[1] + at, planes[2] + at, planes[3] + at};
        f.plane_row(ring[static_cast<std::size_t>(y & 15)].data() + kRingMargin, area.first_column, width, row);
    }
    return StreamCheck::ok;
}

}  // namespace mag
