// Placement and colour quantising of a PNG for the MAG encoder.
#include "tools/magconv/png_to_mag.h"

#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/graphics.h"

namespace magconv {
namespace {

// Rounds to the nearest of the 16 levels 0, 17, ..., 255: 8 gives 16 / 17 = 0, 9 gives 17 / 17 =
// 1, and 255 gives 15. The sum is taken as int, so adding 8 cannot wrap.
std::uint8_t to_4bit(std::uint8_t component) { return static_cast<std::uint8_t>((component + 8) / 17); }

}  // namespace

pngio::Rgb8 on_black(pngio::Rgb8 colour, std::uint8_t alpha) {
    // Adding 127 before dividing rounds to nearest: 200 at alpha 128 becomes 25727 / 255 = 100.
    // Alpha 255 leaves a component unchanged and alpha 0 gives 0.
    const auto scaled = [alpha](std::uint8_t c) { return static_cast<std::uint8_t>((c * alpha + 127) / 255); };
    return pngio::Rgb8{scaled(colour.red), scaled(colour.green), scaled(colour.blue)};
}

bool pixel_on_black(const pngio::Image& png, const std::string& name, std::size_t i, pngio::Rgb8& colour,
                    std::string& error) {
    if (!png.indexed) {
        // Non-indexed pixels are four bytes each, with alpha last. The caller must keep `i` inside
        // the picture, as it is not checked here.
        const std::uint8_t* p = png.pixels.data() + 4 * i;
        colour = on_black(pngio::Rgb8{p[0], p[1], p[2]}, p[3]);
        return true;
    }
    const std::uint8_t p = png.pixels[i];
    if (p >= png.palette.size()) {
        error = "'" + name + "' has pixel value " + std::to_string(p) + " outside its palette";
        return false;
    }
    // The alpha table may be shorter than the palette; entries beyond its end are opaque.
    colour = on_black(png.palette[p], p < png.palette_alpha.size() ? png.palette_alpha[p] : 255);
    return true;
}

bool fits_screen(const pngio::Image& png, const std::string& name, std::string& error) {
    const int x1 = png.has_offset ? png.offset_x : 0;
    const int y1 = png.has_offset ? png.offset_y : 0;
    // Compared as room left, so an offset near the int limit cannot wrap into the screen.
    if (x1 < 0 || y1 < 0 || png.width > kScreenWidth - x1 || png.height > kScreenHeight - y1) {
        error = "'" + name + "' is " + std::to_string(png.width) + "x" + std::to_string(png.height) + " at (" +
                std::to_string(x1) + "," + std::to_string(y1) + "), which does not fit the 640x400 screen";
        return false;
    }
    return true;
}

bool png_to_mag_image(const pngio::Image& png, const std::string& name, mag::IndexedImage& image,
                      std::string& error) {
    image = mag::IndexedImage{};
    if (!fits_screen(png, name, error)) return false;
    image.width = png.width;
    image.height = png.height;
    image.x1 = png.has_offset ? png.offset_x : 0;
    image.y1 = png.has_offset ? png.offset_y : 0;
    const std::size_t count = static_cast<std::size_t>(png.width) * png.height;
    // Unused and duplicate entries keep their places here. A longer palette takes the path below,
    // and still succeeds if its used colours round to 16 or fewer.
    if (png.indexed && png.palette.size() <= 16) {
        for (std::size_t i = 0; i < png.palette.size(); ++i) {
            const pngio::Rgb8 c = on_black(png.palette[i], i < png.palette_alpha.size() ? png.palette_alpha[i] : 255);
            image.palette[i] = pc98::Rgb4{to_4bit(c.red), to_4bit(c.green), to_4bit(c.blue)};
        }
        // The indices are copied unchanged, so each is checked against the palette first.
        for (const std::uint8_t p : png.pixels)
            if (p >= png.palette.size()) {
                error = "'" + name + "' has pixel value " + std::to_string(p) + " outside its palette";
                return false;
            }
        image.pixels = png.pixels;
        return true;
    }
    // Colours rounded to 4 bits, numbered in order of first appearance.
    std::map<int, int> index_of;
    image.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        pngio::Rgb8 c;
        if (!pixel_on_black(png, name, i, c, error)) return false;
        // Four bits per component: (255, 128, 0) rounds to 15, 8, 0 and gives 0xF80.
        const int key = (to_4bit(c.red) << 8) | (to_4bit(c.green) << 4) | to_4bit(c.blue);
        // The size is read before the insertion, so the first colour gets 0; a colour already
        // present keeps its number.
        const auto found = index_of.try_emplace(key, static_cast<int>(index_of.size())).first;
        image.pixels[i] = static_cast<std::uint8_t>(found->second & 0xFF);
    }
    // Tested after the loop so that the message can give the full colour count. Indices that the
    // mask wrapped past 255 are rejected here too.
    if (index_of.size() > 16) {
        error = "'" + name + "' has " + std::to_string(index_of.size()) +
                " colours after rounding to 4 bits per component; a MAG picture holds at most 16 (--colours reduces them)";
        return false;
    }
    // The map runs in key order, so each colour is placed by its stored index.
    for (const auto& [key, index] : index_of)
        image.palette[index] = pc98::Rgb4{static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>((key >> 4) & 15),
                                          static_cast<std::uint8_t>(key & 15)};
    return true;
}

}  // namespace magconv
