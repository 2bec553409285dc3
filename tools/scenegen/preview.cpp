// Palette PNG previews: pixel value = colour index, components x 17.
#include "tools/scenegen/preview.h"

#include "platform/colour.h"
#include "tools/common/png_image.h"

namespace scenegen {

bool write_preview(const Scene& scene, const std::string& path, bool lit, std::string& error) {
    pngio::Image image;
    image.width = kWidth;
    image.height = kHeight;
    image.indexed = true;
    image.pixels = scene.canvas.pixels();
    if (!lit) {
        // Darken exactly what the loader darkens: the pixels of every lamp region.
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            if (scene.canvas.is_lamp_pixel(i)) {
                image.pixels[i] = static_cast<std::uint8_t>(image.pixels[i] & ~kLitBit);
            }
        }
    }
    for (const pc98::Rgb4& c : scene.palette) {
        image.palette.push_back(pngio::Rgb8{pc98::to_8bit(c.red), pc98::to_8bit(c.green), pc98::to_8bit(c.blue)});
    }
    return pngio::write_palette_png(path, image, error);
}

}  // namespace scenegen
