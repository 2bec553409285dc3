// Fuzz target for the MAG parser and decoder, with no file: every decoder path gives
// the same verdict and the same planes as the portable one (and a failed check writes
// no plane byte), the in-memory reader agrees with the planes, and the decoded picture
// comes back unchanged through the encoder.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/planes.h"
#include "magload/mag_encoder.h"
#include "magload/mag_file.h"
#include "magload/mag_picture.h"
#include "magload/picture_decoder.h"

namespace {

constexpr std::size_t kPlaneBytes = 32000;
constexpr std::uint8_t kUntouched = 0xA5;

struct Screen {
    mag::MagError result = mag::MagError::none;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4 * kPlaneBytes, kUntouched);
    const std::uint8_t* plane(int k) const { return bytes.data() + k * kPlaneBytes; }
};

// What the loader draws on a screen of untouched bytes, on one decoder path.
Screen load(const mag::MagFile& file, mag::DecoderPath path) {
    Screen screen;
    mag::use_path(path);
    std::uint8_t* const planes[4] = {screen.bytes.data(), screen.bytes.data() + kPlaneBytes,
                                     screen.bytes.data() + 2 * kPlaneBytes, screen.bytes.data() + 3 * kPlaneBytes};
    screen.result = mag::decode_mag_planes(file, planes);
    return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The decoder reads a little ahead of what it takes.
    std::vector<std::uint8_t> padded(data, data + size);
    padded.resize(size + mag::kReadAhead, 0);
    mag::MagFile file;
    const mag::MagError parsed = mag::parse_mag(std::span<const std::uint8_t>(padded.data(), size), file);
    mag::DecodedMag decoded;
    const mag::MagError in_memory = mag::decode_mag(std::span<const std::uint8_t>(data, size), decoded);
    if (parsed != mag::MagError::none) {
        if (in_memory != parsed) std::abort();
        return 0;
    }

    const Screen portable = load(file, mag::DecoderPath::portable);
    for (const mag::DecoderPath path : {mag::DecoderPath::sse2, mag::DecoderPath::avx2}) {
        if (!mag::path_available(path)) continue;
        const Screen other = load(file, path);
        if (other.result != portable.result || other.bytes != portable.bytes) std::abort();
    }
    mag::use_path(mag::fastest_path());
    if (portable.result != mag::MagError::none) {
        if (in_memory != portable.result) std::abort();
        if (std::any_of(portable.bytes.begin(), portable.bytes.end(), [](std::uint8_t b) { return b != kUntouched; }))
            std::abort();
        return 0;
    }
    // The in-memory reader refuses an empty picture, which the loader draws as nothing.
    if (in_memory == mag::MagError::empty_picture) return 0;
    if (in_memory != mag::MagError::none) std::abort();

    const mag::IndexedImage& image = decoded.image;
    const std::uint8_t* const planes[4] = {portable.plane(0), portable.plane(1), portable.plane(2), portable.plane(3)};
    for (int y = std::max(0, image.y1); y < image.y1 + image.height; ++y)
        for (int x = image.x1; x < image.x1 + image.width; ++x)
            if (planes::index_at(planes, static_cast<std::size_t>(y) * 80 + x / 8, x % 8) !=
                image.pixels[static_cast<std::size_t>(y - image.y1) * image.width + x - image.x1])
                std::abort();

    // Pictures that fit the screen survive the encoder unchanged (small ones only: the
    // encoder's search would dominate the run time).
    if (image.y1 >= 0 && image.pixels.size() <= 8192) {
        const std::vector<std::uint8_t> again = mag::encode_mag(image, decoded.comment);
        mag::DecodedMag redecoded;
        if (again.empty()) std::abort();
        const mag::MagError result = mag::decode_mag(again, redecoded);
        // Only data beyond the loader's limit may refuse it.
        if (result == mag::MagError::buffer_full) return 0;
        if (result != mag::MagError::none || redecoded.image.pixels != image.pixels) std::abort();
    }
    return 0;
}
