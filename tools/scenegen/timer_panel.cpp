// The countdown-timer panel: five seven-segment digits M:SS.HH and seven annunciators.
// Digit position p, segment a..g is lamp 100(p+1)+1 .. 100(p+1)+7.
#include <cstdint>
#include <vector>

#include "tools/scenegen/scenes.h"

namespace scenegen {
namespace {

// Colour index i and i|8 form a pair: the dark and the lit form of one colour.
enum : std::uint8_t {
    kBackground = 0,
    kRedDark = 1,
    kGreenDark = 2,
    kAmberDark = 3,
    kBlueDark = 4,
    kGreyDark = 5,
    kFace = 6,
    kLegend = 7,
    kRed = 9,
    kGreen = 10,
    kAmber = 11,
    kBlue = 12,
    kGrey = 13,
    kWhite = 15,
};

constexpr pc98::Palette kPalette = {{
    {0, 0, 1},    // background
    {4, 0, 0},    // unlit red
    {0, 5, 1},    // unlit green
    {6, 4, 0},    // unlit amber
    {0, 2, 6},    // unlit blue
    {4, 4, 4},    // unlit grey, bezels
    {2, 2, 4},    // panel face
    {8, 8, 10},   // legends
    {2, 2, 3},    // (lit background: not drawn)
    {15, 2, 1},   // lit red
    {3, 15, 5},   // lit green
    {15, 11, 1},  // lit amber
    {5, 11, 15},  // lit blue
    {12, 12, 12}, // lit grey
    {5, 5, 8},    // (lit face: not drawn)
    {15, 15, 15}, // title
}};

// A seven-segment digit in the box (x, y, w, h), leaning right by `slant` per pixel
// of height; segment i (a, b, c, d, e, f, g) becomes lamp first_lamp + i.
void digit(Canvas& c, double x, double y, double w, double h, double t, double slant,
           int first_lamp, std::uint8_t colour) {
    const double ht = t / 2, gap = t * 0.16, mid = h / 2;
    auto lean = [&](std::vector<Point> pts) {
        for (Point& p : pts) {
            p.x = x + p.x + slant * (h - p.y);
            p.y = y + p.y;
        }
        return pts;
    };
    auto across = [&](double yc) {
        const double x0 = ht + gap, x1 = w - ht - gap;
        return lean({{x0, yc}, {x0 + ht, yc - ht}, {x1 - ht, yc - ht}, {x1, yc},
                     {x1 - ht, yc + ht}, {x0 + ht, yc + ht}});
    };
    auto upright = [&](double xc, double y0, double y1) {
        return lean({{xc, y0}, {xc + ht, y0 + ht}, {xc + ht, y1 - ht}, {xc, y1},
                     {xc - ht, y1 - ht}, {xc - ht, y0 + ht}});
    };
    const std::vector<Point> segments[7] = {
        across(ht),                                  // a
        upright(w - ht, ht + gap, mid - gap),        // b
        upright(w - ht, mid + gap, h - ht - gap),    // c
        across(h - ht),                              // d
        upright(ht, mid + gap, h - ht - gap),        // e
        upright(ht, ht + gap, mid - gap),            // f
        across(mid),                                 // g
    };
    for (int i = 0; i < 7; ++i) {
        c.begin_lamp(static_cast<std::int16_t>(first_lamp + i));
        c.fill_polygon(segments[i], colour);
        c.end_lamp();
    }
}

// A square dot of the colon or the point, at height `top` of a digit row of height h.
void dot(Canvas& c, double x, double y, double size, double h, double top, double slant) {
    const double y0 = top, y1 = top + size;
    c.fill_polygon({{x + slant * (h - y0), y + y0},
                    {x + size + slant * (h - y0), y + y0},
                    {x + size + slant * (h - y1), y + y1},
                    {x + slant * (h - y1), y + y1}},
                   kRed);
}

// A lit-when-on annunciator with a one- or two-line legend, in a grey bezel.
void annunciator(Canvas& c, int x0, int y0, int x1, int y1, std::int16_t lamp,
                 std::uint8_t colour, std::vector<std::string> legend) {
    c.fill_round_rect(x0 - 3, y0 - 3, x1 + 3, y1 + 3, 7, kGreyDark);
    c.fill_round_rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 5, kBackground);
    c.begin_lamp(lamp);
    c.fill_round_rect(x0, y0, x1, y1, 4, colour);
    const int line_height = 7 * 2 + 4;
    int y = (y0 + y1) / 2 - (static_cast<int>(legend.size()) * line_height - 4) / 2;
    for (const std::string& line : legend) {
        c.text_centred((x0 + x1) / 2, y, line, 2, kBackground);
        y += line_height;
    }
    c.end_lamp();
}

}  // namespace

Scene draw_timer_panel() {
    Scene s;
    s.base = "zeltavin";
    s.comment = "zeltavin countdown timer panel, drawn by tools/scenegen";
    s.palette = kPalette;
    Canvas& c = s.canvas;

    // Panel face with a bevelled rim.
    c.fill_round_rect(4, 4, 636, 396, 14, kGreyDark);
    c.fill_round_rect(7, 7, 633, 393, 11, kFace);
    c.text(26, 16, "COUNTDOWN TIMER", 2, kWhite);
    c.text(614 - Canvas::text_width("M:SS.HH", 2), 16, "M:SS.HH", 2, kLegend);

    // Digit window.
    c.fill_round_rect(22, 38, 618, 214, 8, kGreyDark);
    c.fill_round_rect(25, 41, 615, 211, 6, kBackground);

    const double big_w = 76, big_h = 136, big_t = 17;
    const double small_w = 56, small_h = 100, small_t = 13;
    const double slant = 0.09;
    const double bottom = 198;
    const double big_y = bottom - big_h, small_y = bottom - small_h;
    const double x0 = 88;
    const double x1 = x0 + big_w + 42;   // after the colon
    const double x2 = x1 + big_w + 18;
    const double x3 = x2 + big_w + 36;   // after the point
    const double x4 = x3 + small_w + 16;

    c.text_centred(int(x0 + big_w / 2 + 6), 48, "MIN", 1, kLegend);
    c.text_centred(int((x1 + x2 + big_w) / 2 + 6), 48, "SEC", 1, kLegend);
    c.text_centred(int((x3 + x4 + small_w) / 2 + 4), 84, "1/100 SEC", 1, kLegend);

    digit(c, x0, big_y, big_w, big_h, big_t, slant, 101, kRed);
    digit(c, x1, big_y, big_w, big_h, big_t, slant, 201, kRed);
    digit(c, x2, big_y, big_w, big_h, big_t, slant, 301, kRed);
    digit(c, x3, small_y, small_w, small_h, small_t, slant, 401, kRed);
    digit(c, x4, small_y, small_w, small_h, small_t, slant, 501, kRed);

    // The colon and the point are always lit; they touch no segment.
    const double colon_x = x0 + big_w + (42 - big_t) / 2 - 4;
    dot(c, colon_x, big_y, big_t, big_h, big_h * 0.30 - big_t / 2, slant);
    dot(c, colon_x, big_y, big_t, big_h, big_h * 0.70 - big_t / 2, slant);
    const double point_x = x2 + big_w + (36 - small_t) / 2 - 6;
    dot(c, point_x, big_y, small_t, big_h, big_h - small_t, slant);

    // Annunciators: the countdown's own lamps above, the external mode's below.
    const int col_w = 136, gap = 16, left = 24;
    auto col = [&](int i) { return left + i * (col_w + gap); };
    annunciator(c, col(0), 234, col(0) + col_w, 280, 1, kGreen, {"INTERNAL"});
    annunciator(c, col(1), 234, col(1) + col_w, 280, 8, kGreen, {"COUNTING"});
    annunciator(c, col(2), 234, col(2) + col_w, 280, 9, kAmber, {"LAST", "MINUTE"});
    annunciator(c, col(3), 234, col(3) + col_w, 280, 5, kRed, {"TIME UP"});
    const int wide_w = (4 * col_w + gap) / 3;
    auto wide = [&](int i) { return left + i * (wide_w + gap); };
    annunciator(c, wide(0), 298, wide(0) + wide_w, 344, 2, kBlue, {"EXTERNAL"});
    annunciator(c, wide(1), 298, wide(1) + wide_w, 344, 7, kBlue, {"STANDBY"});
    annunciator(c, wide(2), 298, wide(2) + wide_w, 344, 6, kGrey, {"SPARE"});

    c.text_centred(320, 366, "I INTERNAL   E EXTERNAL   Q QUIT", 2, kLegend);

    c.finish_lamps();
    return s;
}

}  // namespace scenegen
