// Colour reduction by libimagequant, with the lamp colours as fixed colours.
#include "tools/magconv/colour_reduction.h"

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <memory>

#include "tools/magconv/png_to_mag.h"

namespace magconv {
namespace {

// Turns a PNG into a 16-colour image in which a lamp's lit and dark looks sit eight colours apart,
// and reads and checks the lamp colours this needs. Texts become 4-bit colour pairs, which are
// checked for clashes and then given to libimagequant as fixed colours beside the picture's own.
// Its palette comes back in 8 bits, is rounded to 4 bits and sorted into the lamp layout, and each
// pixel is renumbered to match. All matching is done on the rounded 4-bit values, so two colours
// that round alike count as one.
std::uint8_t to_4bit(std::uint8_t component) { return static_cast<std::uint8_t>((component + 8) / 17); }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts three or six digits after at most one '#'. The length is tested before the loop, which
// keeps the writes to `digits` within its six places.
std::optional<pc98::Rgb4> parse_rgb(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    int digits[6];
    if (text.size() != 3 && text.size() != 6) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((digits[i] = hex_digit(text[i])) < 0) return std::nullopt;
    if (text.size() == 3)
        return pc98::Rgb4{static_cast<std::uint8_t>(digits[0]), static_cast<std::uint8_t>(digits[1]),
                          static_cast<std::uint8_t>(digits[2])};
    // Two digits make an 8-bit value, rounded to the nearest multiple of 17: "80" is 128, and (128
    // + 8) / 17 gives 8. So "FF8800" and "F80" both mean 15, 8, 0.
    const auto component = [&](int i) { return to_4bit(static_cast<std::uint8_t>(digits[i] * 16 + digits[i + 1])); };
    return pc98::Rgb4{component(0), component(2), component(4)};
}

liq_color to_liq(pc98::Rgb4 c) {
    return liq_color{pc98::to_8bit(c.red), pc98::to_8bit(c.green), pc98::to_8bit(c.blue), 255};
}

// Undoes to_liq exactly: a 4-bit value v becomes 17v, and (17v + 8) / 17 is v again. The
// comparisons with the lamp colours rely on this.
pc98::Rgb4 from_liq(const liq_color& c) { return pc98::Rgb4{to_4bit(c.r), to_4bit(c.g), to_4bit(c.b)}; }

// A colour of the picture this close to a lamp's lit look (in every component, in 4-bit
// steps) is that lamp, shaded: a photographed or airbrushed lamp is darker at its rim.
constexpr int kShadeSteps = 2;

// Each component is tested by itself: for a lit look of 15, 8, 0 the colour 13, 7, 1 is a shade,
// but 12, 8, 0 is not, as its red is three steps away.
bool shade_of(pc98::Rgb4 c, pc98::Rgb4 lit) {
    return std::abs(c.red - lit.red) <= kShadeSteps && std::abs(c.green - lit.green) <= kShadeSteps &&
           std::abs(c.blue - lit.blue) <= kShadeSteps;
}

// The squared distance is enough, since results are only compared with each other.
int distance(pc98::Rgb4 a, pc98::Rgb4 b) {
    const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

// One deleter serves the three libimagequant handles, the overload being picked by pointer type.
struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

}  // namespace

pc98::Rgb4 dark_look(pc98::Rgb4 lit) {
    // The 4 added before dividing rounds to the nearest step: 15 becomes 49 / 8 = 6, 8 becomes 3
    // and 1 becomes 0.
    const auto dim = [](std::uint8_t c) { return static_cast<std::uint8_t>((c * 3 + 4) / 8); };
    return pc98::Rgb4{dim(lit.red), dim(lit.green), dim(lit.blue)};
}

std::optional<LampColour> parse_lamp_colour(std::string_view text) {
    const std::size_t colon = text.find(':');
    // Without a colon, `colon` is npos and substr takes the whole text. "F80" then gives lit 15,
    // 8, 0 and dark 6, 3, 0.
    const std::optional<pc98::Rgb4> lit = parse_rgb(text.substr(0, colon));
    if (!lit) return std::nullopt;
    if (colon == std::string_view::npos) return LampColour{*lit, dark_look(*lit)};
    // A colon must be followed by a full colour: "F00:" fails on the empty rest, and a second
    // colon fails as a wrong length or digit.
    const std::optional<pc98::Rgb4> dark = parse_rgb(text.substr(colon + 1));
    if (!dark) return std::nullopt;
    return LampColour{*lit, *dark};
}

std::string lamp_colours_problem(const std::vector<LampColour>& lamps) {
    if (lamps.size() > kMaxLamps) return "at most 8 lamp colours fit the 16 colours of the screen";
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        for (std::size_t j = 0; j < lamps.size(); ++j) {
            if (j > i && lamps[i].lit == lamps[j].lit) return "two lamp colours are the same screen colour";
            // This test includes i == j, so a lamp whose two looks are equal is refused as well.
            // Black without a dark look of its own is such a case, since dark_look leaves it
            // black.
            if (lamps[i].dark == lamps[j].lit)
                return "a lamp's dark look is the same screen colour as a lamp colour";
        }
    }
    return {};
}

namespace {

// Opaque RGBA, as the screen shows it: a MAG picture has no transparency.
bool opaque_rgba(const pngio::Image& png, const std::string& name, std::vector<std::uint8_t>& rgba,
                 std::string& error) {
    const std::size_t count = static_cast<std::size_t>(png.width) * png.height;
    rgba.assign(4 * count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        pngio::Rgb8 c;
        if (!pixel_on_black(png, name, i, c, error)) return false;
        rgba[4 * i] = c.red;
        rgba[4 * i + 1] = c.green;
        rgba[4 * i + 2] = c.blue;
        rgba[4 * i + 3] = 255;
    }
    return true;
}

// What libimagequant made of the picture: its palette (in `result`) and each pixel's
// entry in it. The image it read stays with it, in the order libimagequant frees them.
struct Quantized {
    std::unique_ptr<liq_attr, LiqDeleter> attr;
    std::unique_ptr<liq_image, LiqDeleter> input;
    std::unique_ptr<liq_result, LiqDeleter> result;
    std::vector<std::uint8_t> remapped;
};

// Quantizes `rgba` (`width` x `height`, which must outlive `q`) to the lamps' fixed
// colours and the rest of `colours` of its own, each pixel the nearest entry without
// dithering.
bool quantize_with_lamps(const std::vector<std::uint8_t>& rgba, int width, int height,
                         const std::vector<LampColour>& lamps, int colours, Quantized& q) {
    q.attr.reset(liq_attr_create());
    liq_set_max_colors(q.attr.get(), colours);
    liq_set_min_posterization(q.attr.get(), 4);  // the screen's 4 bits a component
    q.input.reset(liq_image_create_rgba(q.attr.get(), rgba.data(), width, height, 0));
    if (!q.input) return false;
    for (const LampColour& lamp : lamps) {
        liq_image_add_fixed_color(q.input.get(), to_liq(lamp.lit));
        liq_image_add_fixed_color(q.input.get(), to_liq(lamp.dark));
    }
    liq_result* raw_result = nullptr;
    if (liq_image_quantize(q.input.get(), q.attr.get(), &raw_result) != LIQ_OK) return false;
    q.result.reset(raw_result);
    liq_set_dithering_level(q.result.get(), 0);
    q.remapped.resize(static_cast<std::size_t>(width) * height);
    return liq_write_remapped_image(q.result.get(), q.input.get(), q.remapped.data(), q.remapped.size()) == LIQ_OK;
}

using ScreenPalette = std::array<pc98::Rgb4, 16>;

// The nearest lamp colour (at 8..8 + lamp_count - 1) that `c` is a shade of, or -1.
int lamp_shaded(pc98::Rgb4 c, const ScreenPalette& palette, int lamp_count) {
    int shade = -1;
    for (int k = 8; k < 8 + lamp_count; ++k) {
        const pc98::Rgb4 lit = palette[static_cast<std::size_t>(k)];
        if (shade_of(c, lit) && (shade < 0 || distance(c, lit) < distance(c, palette[static_cast<std::size_t>(shade)])))
            shade = k;
    }
    return shade;
}

// The colour below 8 nearest to `c`.
int nearest_below_8(pc98::Rgb4 c, const ScreenPalette& palette) {
    int found = 0;
    for (int k = 1; k < 8; ++k)
        if (distance(palette[static_cast<std::size_t>(k)], c) < distance(palette[static_cast<std::size_t>(found)], c))
            found = k;
    return found;
}

// Our palette: the lamps' pairs first, then each other colour libimagequant chose, once,
// in the free places below 8 (any beyond them go to the nearest colour there), but for
// shades of a lamp colour, which join the nearest such lamp. Unused colours above 8
// repeat their partner below. Gives the screen colour of each of libimagequant's entries,
// and in `empty` how many places below 8 no colour took.
std::array<std::uint8_t, 256> lay_out_palette(const liq_palette& chosen, const std::vector<LampColour>& lamps,
                                              ScreenPalette& palette, int& empty) {
    const int lamp_count = static_cast<int>(lamps.size());
    palette = ScreenPalette{};
    for (int k = 0; k < lamp_count; ++k) {
        palette[static_cast<std::size_t>(8 + k)] = lamps[static_cast<std::size_t>(k)].lit;
        palette[static_cast<std::size_t>(k)] = lamps[static_cast<std::size_t>(k)].dark;
    }
    int rest = lamp_count;
    std::array<std::uint8_t, 256> index_of{};
    for (unsigned e = 0; e < chosen.count; ++e) {
        const pc98::Rgb4 c = from_liq(chosen.entries[e]);
        int found = -1;
        for (int k = 0; k < lamp_count && found < 0; ++k) {
            if (palette[static_cast<std::size_t>(8 + k)] == c) found = 8 + k;
            if (palette[static_cast<std::size_t>(k)] == c) found = k;
        }
        if (found < 0) found = lamp_shaded(c, palette, lamp_count);
        for (int k = lamp_count; k < rest && found < 0; ++k)
            if (palette[static_cast<std::size_t>(k)] == c) found = k;
        if (found < 0 && rest < 8) {
            palette[static_cast<std::size_t>(rest)] = c;
            found = rest++;
        }
        if (found < 0) found = nearest_below_8(c, palette);
        index_of[e] = static_cast<std::uint8_t>(found);
    }
    for (int k = 8 + lamp_count; k < 16; ++k) palette[static_cast<std::size_t>(k)] = palette[static_cast<std::size_t>(k - 8)];
    empty = 8 - rest;
    return index_of;
}

}  // namespace

bool reduce_to_palette_rule(const pngio::Image& png, const std::string& name, const std::vector<LampColour>& lamps,
                            mag::IndexedImage& image, std::string& error) {
    image = mag::IndexedImage{};
    if (!fits_screen(png, name, error)) return false;
    if (const std::string problem = lamp_colours_problem(lamps); !problem.empty()) {
        error = problem;
        return false;
    }
    image.width = png.width;
    image.height = png.height;
    image.x1 = png.has_offset ? png.offset_x : 0;
    image.y1 = png.has_offset ? png.offset_y : 0;

    std::vector<std::uint8_t> rgba;
    if (!opaque_rgba(png, name, rgba, error)) return false;
    // libimagequant is asked for more colours until every place below 8 holds one of the
    // picture's: some of those it chooses round to a lamp's look, to a shade of one or to
    // each other, and a place left empty is a colour the picture could have had.
    Quantized q;
    ScreenPalette palette;
    std::array<std::uint8_t, 256> index_of{};
    for (int colours = std::max(2, 8 + static_cast<int>(lamps.size()));; colours = std::min(256, 2 * colours)) {
        q.result.reset();  // the last try's, freed before what it was made from
        q.input.reset();
        if (!quantize_with_lamps(rgba, png.width, png.height, lamps, colours, q)) {
            error = "'" + name + "' cannot be reduced to 16 colours";
            return false;
        }
        const liq_palette& chosen = *liq_get_palette(q.result.get());
        int empty = 0;
        index_of = lay_out_palette(chosen, lamps, palette, empty);
        if (empty == 0 || colours == 256 || static_cast<int>(chosen.count) < colours) break;
    }
    image.palette = palette;
    image.pixels.resize(q.remapped.size());
    for (std::size_t i = 0; i < q.remapped.size(); ++i) image.pixels[i] = index_of[q.remapped[i]];
    return true;
}

}  // namespace magconv
