// X Window Dump reader: a big-endian header of 25 words, the window name, a colour table
// of 12-byte entries, then the pixels in the byte order the header names.
#include "xwd_image.h"

#include <array>
#include <bit>
#include <cstdio>

namespace window_test {
namespace {

// Turns the bytes of an xwd screenshot into 0xRRGGBB pixels. decode_xwd loads the header into
// words indexed by Field and checks format, size and file length before it writes to the image, so
// the pixel loop can read without further bounds checks. Each pixel is assembled into one number
// and split by the Channel masks, then its parts are looked up in the colour table or stretched to
// 8 bits.
constexpr std::size_t kHeaderWords = 25;
constexpr std::size_t kColourSize = 12;
constexpr std::uint32_t kVersion = 7, kZPixmap = 2, kTrueColor = 4, kDirectColor = 5;

// The enumerators are positions of words in the header, so their order is the file format's and
// must not change. Only the first 20 of the 25 words are named.
enum Field {
    header_size, file_version, pixmap_format, pixmap_depth, pixmap_width, pixmap_height, xoffset, byte_order,
    bitmap_unit, bitmap_bit_order, bitmap_pad, bits_per_pixel, bytes_per_line, visual_class, red_mask,
    green_mask, blue_mask, bits_per_rgb, colormap_entries, ncolors,
};

std::uint32_t big32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t big16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// One colour's place within a pixel, taken from its mask: 0x00FF00 gives shift 8 and 8 bits. The
// mask's set bits are taken to be contiguous.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0, bits = 0;
    explicit Channel(std::uint32_t m) : mask(m), shift(std::countr_zero(m)), bits(std::popcount(m)) {}
    std::uint32_t index(std::uint32_t pixel) const { return (pixel & mask) >> shift; }
    // A raw channel value stretched to 8 bits.
    std::uint32_t eight_bits(std::uint32_t pixel) const {
        std::uint32_t v = index(pixel);
        // Wider channels lose their low bits: 10-bit 1023 becomes 255.
        if (bits >= 8) return v >> (bits - 8);
        // Scaling by the channel's maximum makes full intensity exactly 255: 5-bit 31 gives 255,
        // where a plain shift left by 3 would give 248, and 16 gives 131.
        return bits == 0 ? 0 : v * 255 / ((1u << bits) - 1);
    }
};

}  // namespace

bool decode_xwd(std::span<const std::uint8_t> file, RgbImage& image, std::string& error) {
    // Must come before the header loop, since big32 reads four bytes without checking a length.
    if (file.size() < kHeaderWords * 4) {
        error = "xwd: " + std::to_string(file.size()) + " bytes, shorter than a header";
        return false;
    }
    std::array<std::uint32_t, kHeaderWords> h{};
    for (std::size_t i = 0; i < kHeaderWords; ++i) h[i] = big32(file.data() + 4 * i);
    if (h[file_version] != kVersion || h[pixmap_format] != kZPixmap) {
        error = "xwd: not a version 7 ZPixmap dump";
        return false;
    }
    std::uint32_t bpp = h[bits_per_pixel];
    if (bpp != 32 && bpp != 24 && bpp != 16) {
        error = "xwd: " + std::to_string(bpp) + " bits per pixel";
        return false;
    }
    if (h[visual_class] != kTrueColor && h[visual_class] != kDirectColor) {
        error = "xwd: visual class " + std::to_string(h[visual_class]) + " is neither TrueColor nor DirectColor";
        return false;
    }
    std::uint64_t width = h[pixmap_width], height = h[pixmap_height], stride = h[bytes_per_line];
    // The stride may exceed the pixel bytes because rows can be padded, but never fall short of
    // them. The size limit also bounds the allocation below.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || stride < width * (bpp / 8)) {
        error = "xwd: bad size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    // The header size counts the window name as well, so it leads straight to the colour table.
    std::uint64_t colours_at = h[header_size];
    // Done in 64 bits so that large 32-bit header values cannot wrap around and pass the length
    // check.
    std::uint64_t pixels_at = colours_at + std::uint64_t{h[ncolors]} * kColourSize;
    if (colours_at < kHeaderWords * 4 || pixels_at + stride * height > file.size()) {
        error = "xwd: truncated (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    // Stays empty for TrueColor, which is how the pixel loop knows to scale the channels instead.
    std::vector<std::array<std::uint8_t, 3>> table;
    if (h[visual_class] == kDirectColor) {
        for (std::uint32_t i = 0; i < h[ncolors]; ++i) {
            const std::uint8_t* c = file.data() + colours_at + i * kColourSize;
            // An entry holds 16-bit red, green and blue at offsets 4, 6 and 8; the high byte of
            // each is kept, so 0xFFFF becomes 0xFF.
            table.push_back({static_cast<std::uint8_t>(big16(c + 4) >> 8), static_cast<std::uint8_t>(big16(c + 6) >> 8),
                             static_cast<std::uint8_t>(big16(c + 8) >> 8)});
        }
    }
    Channel red(h[red_mask]), green(h[green_mask]), blue(h[blue_mask]);
    bool msb_first = h[byte_order] != 0;
    std::size_t bytes = bpp / 8;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.assign(width * height, 0);
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = file.data() + pixels_at + y * stride;
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * bytes;
            std::uint32_t pixel = 0;
            // Puts the most significant byte first whatever the file's order: bytes 33 22 11 00
            // stored least significant first give 0x00112233.
            for (std::size_t b = 0; b < bytes; ++b)
                pixel |= std::uint32_t{p[msb_first ? b : bytes - 1 - b]} << (8 * (bytes - 1 - b));
            std::uint32_t r, g, bl;
            auto ri = red.index(pixel), gi = green.index(pixel), bi = blue.index(pixel);
            // If one index lies outside the table, all three channels are scaled instead.
            if (!table.empty() && ri < table.size() && gi < table.size() && bi < table.size()) {
                r = table[ri][0];
                g = table[gi][1];
                bl = table[bi][2];
            } else {
                r = red.eight_bits(pixel);
                g = green.eight_bits(pixel);
                bl = blue.eight_bits(pixel);
            }
            image.pixels[y * width + x] = r << 16 | g << 8 | bl;
        }
    }
    return true;
}

std::string hex(std::uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", rgb);
    return text;
}

}  // namespace window_test
