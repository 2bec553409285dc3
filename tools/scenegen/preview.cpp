// Palette PNG previews: pixel value = colour index, components x 17.
#include "tools/scenegen/preview.h"

#include <algorithm>

#include "platform/colour.h"
#include "tools/common/png_image.h"

namespace scenegen {

namespace {

constexpr std::uint8_t kLabelGround = 0;  // the background of both shipped scenes
constexpr std::uint8_t kLabelText = 15;   // their title white

bool write_pixels(const Scene& scene, std::vector<std::uint8_t> pixels, const std::string& path, std::string& error) {
    pngio::Image image;
    image.width = kWidth;
    image.height = kHeight;
    image.indexed = true;
    image.pixels = std::move(pixels);
    for (const pc98::Rgb4& c : scene.palette) {
        image.palette.push_back(pngio::Rgb8{pc98::to_8bit(c.red), pc98::to_8bit(c.green), pc98::to_8bit(c.blue)});
    }
    return pngio::write_palette_png(path, image, error);
}

}  // namespace

bool write_numbered_preview(const Scene& scene, const std::string& path, std::string& error) {
    const std::vector<Lamp>& lamps = scene.canvas.lamps();
    // Each lamp's box, to keep a label off the legend in the middle of a wide lamp.
    std::vector<int> left(lamps.size(), kWidth), right(lamps.size(), -1);
    for (std::size_t i = 0; i < scene.canvas.pixels().size(); ++i) {
        const int l = scene.canvas.lamp_at(i);
        if (l < 0) continue;
        const int x = static_cast<int>(i % kWidth);
        left[static_cast<std::size_t>(l)] = std::min(left[static_cast<std::size_t>(l)], x);
        right[static_cast<std::size_t>(l)] = std::max(right[static_cast<std::size_t>(l)], x);
    }
    Canvas labelled = scene.canvas;
    for (std::size_t l = 0; l < lamps.size(); ++l) {
        const Lamp& lamp = lamps[l];
        if (lamp.cut_off) continue;
        const std::string number = std::to_string(lamp.number);
        const int w = Canvas::text_width(number, 1);
        // A small lamp takes its label on its seed; a wide one (a legend in the middle)
        // at its leftmost pixel on the seed's row.
        int x = lamp.seed_x - w / 2;
        if (right[l] - left[l] > 60) {
            x = left[l];
            while (scene.canvas.lamp_at(static_cast<std::size_t>(lamp.seed_y * kWidth + x)) != static_cast<int>(l)) ++x;
            x += 4;
        }
        labelled.fill_rect(x - 2, lamp.seed_y - 5, x + w + 2, lamp.seed_y + 5, kLabelGround);
        labelled.text(x, lamp.seed_y - 3, number, 1, kLabelText);
    }
    return write_pixels(scene, labelled.pixels(), path, error);
}

bool write_preview(const Scene& scene, const std::string& path, bool lit, std::string& error) {
    std::vector<std::uint8_t> pixels = scene.canvas.pixels();
    if (!lit) {
        // Darken exactly what the loader darkens: the pixels of every lamp region.
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if (scene.canvas.is_lamp_pixel(i)) pixels[i] = static_cast<std::uint8_t>(pixels[i] & ~kLitBit);
        }
    }
    return write_pixels(scene, std::move(pixels), path, error);
}

}  // namespace scenegen
