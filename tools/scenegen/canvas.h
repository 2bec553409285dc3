// A screen-sized picture of colour indices that remembers which lamp drew each pixel, so
// the generator can place seeds and prove that every lamp grows into itself alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"

namespace scenegen {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
constexpr std::uint8_t kLitBit = 0x08;  // colour-index bit held in the intensity plane

struct Point {
    double x = 0, y = 0;
};

// One lamp region: its number and the pixel from which the loader grows it.
struct Lamp {
    std::int16_t number = 0;
    int seed_x = 0, seed_y = 0;
    bool cut_off = false;  // a part of a drawn lamp that its legend cuts off (finish_lamps)
};

class Canvas {
public:
    Canvas();

    // Everything drawn between begin_lamp and end_lamp belongs to one lamp region.
    void begin_lamp(std::int16_t number);
    void end_lamp();

    void set(int x, int y, std::uint8_t colour);
    std::uint8_t at(int x, int y) const { return pixels_[index(x, y)]; }

    void fill_rect(int x0, int y0, int x1, int y1, std::uint8_t colour);  // half-open
    void fill_round_rect(int x0, int y0, int x1, int y1, int radius, std::uint8_t colour);
    void fill_circle(double cx, double cy, double radius, std::uint8_t colour);
    void fill_ring(double cx, double cy, double inner, double outer, std::uint8_t colour);
    // Even-odd fill, sampled at pixel centres.
    void fill_polygon(const std::vector<Point>& points, std::uint8_t colour);

    // Text in the 5x7 font, `scale` pixels per font pixel, one font pixel between glyphs.
    void text(int x, int y, std::string_view s, int scale, std::uint8_t colour);
    void text_centred(int cx, int y, std::string_view s, int scale, std::uint8_t colour);
    static int text_width(std::string_view s, int scale);

    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    const std::vector<Lamp>& lamps() const { return lamps_; }
    bool is_lamp_pixel(std::size_t i) const { return owner_[i] >= 0; }
    // The index in lamps() of the region pixel i belongs to, or -1.
    int lamp_at(std::size_t i) const { return owner_[i]; }

    // Places each lamp's seed on its own pixel nearest to the lamp's centre of mass, and
    // gives every piece of the lamp that its seed does not reach (lit pixels its legend
    // cuts off, such as the inside of an O) a region of its own, with the same number
    // and a seed of its own, so the whole lamp switches. Call once, after drawing.
    void finish_lamps();

    // Grows every lamp from its seed as the loader does (4-connected lit pixels) and
    // checks that it reaches exactly the lamp's own pixels and stays well below the
    // tile limit. Returns an empty string, or what is wrong.
    std::string verify(int max_tiles) const;

private:
    // Puts lamp l's seed on its pixel nearest to the centre of its pixels.
    void place_seed(std::size_t l);
    static std::size_t index(int x, int y) {
        return static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
    }
    std::vector<std::uint8_t> pixels_;
    std::vector<int> owner_;  // lamp index per pixel, -1 for none
    std::vector<Lamp> lamps_;
    int current_ = -1;
};

}  // namespace scenegen
