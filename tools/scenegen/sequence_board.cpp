// The start-up sequence board: a row of checks that fills (lamps 1..7), the power bus
// (lamp 0, three regions), fuel and pump (8, 9), a blinking ignition pair (10, 11),
// the big main lamp (50), output and online (12, 13) and a final chase (14..19).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenegen/scenes.h"

namespace scenegen {
namespace {

// Colour index i and i|8 form a pair: the dark and the lit form of one colour.
enum : std::uint8_t {
    kBackground = 0,
    kBezel = 5,
    kFace = 6,
    kLegend = 7,
    kRed = 9,
    kGreen = 10,
    kAmber = 11,
    kBlue = 12,
    kWarmWhite = 13,
    kWhite = 15,
};

constexpr pc98::Palette kPalette = {{
    {0, 0, 1},     // background
    {5, 0, 0},     // unlit red
    {0, 5, 1},     // unlit green
    {6, 4, 0},     // unlit amber
    {0, 2, 6},     // unlit blue
    {5, 5, 3},     // unlit warm white, bezels
    {2, 2, 4},     // panel face
    {8, 8, 10},    // legends
    {2, 2, 3},     // (lit background: not drawn)
    {15, 2, 1},    // lit red
    {3, 15, 5},    // lit green
    {15, 11, 1},   // lit amber
    {5, 11, 15},   // lit blue
    {15, 15, 10},  // lit warm white
    {5, 5, 8},     // (lit face: not drawn)
    {15, 15, 15},  // title
}};

void annunciator(Canvas& c, int x0, int y0, int x1, int y1, std::int16_t lamp,
                 std::uint8_t colour, const std::string& legend) {
    c.fill_round_rect(x0 - 3, y0 - 3, x1 + 3, y1 + 3, 7, kBezel);
    c.fill_round_rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 5, kBackground);
    c.begin_lamp(lamp);
    c.fill_round_rect(x0, y0, x1, y1, 4, colour);
    c.text_centred((x0 + x1) / 2, (y0 + y1) / 2 - 7, legend, 2, kBackground);
    c.end_lamp();
}

void round_lamp(Canvas& c, double cx, double cy, double r, std::int16_t lamp,
                std::uint8_t colour) {
    c.fill_circle(cx, cy, r + 3, kBezel);
    c.fill_circle(cx, cy, r + 1, kBackground);
    c.begin_lamp(lamp);
    c.fill_circle(cx, cy, r, colour);
    c.end_lamp();
}

void rail(Canvas& c, int x0, int y0, int x1, int y1) {
    c.fill_round_rect(x0 - 2, y0 - 2, x1 + 2, y1 + 2, 5, kBackground);
    c.begin_lamp(0);
    c.fill_round_rect(x0, y0, x1, y1, 3, kBlue);
    c.end_lamp();
}

void chevron(Canvas& c, double x, double y0, double y1, double t, std::int16_t lamp) {
    const double mid = (y0 + y1) / 2, reach = (y1 - y0) / 2;
    c.begin_lamp(lamp);
    c.fill_polygon({{x, y0},
                    {x + t, y0},
                    {x + t + reach, mid},
                    {x + t, y1},
                    {x, y1},
                    {x + reach, mid}},
                   kAmber);
    c.end_lamp();
}

}  // namespace

Scene draw_sequence_board() {
    Scene s;
    s.base = "morvisk";
    s.comment = "morvisk start-up sequence board, drawn by tools/scenegen";
    s.palette = kPalette;
    Canvas& c = s.canvas;

    c.fill_round_rect(4, 4, 636, 396, 14, kBezel);
    c.fill_round_rect(7, 7, 633, 393, 11, kFace);
    c.text(26, 16, "START-UP SEQUENCE", 2, kWhite);

    // The check row fills from left to right.
    c.text(34, 44, "SYSTEM CHECK", 1, kLegend);
    const char* checks[7] = {"MEM", "CPU", "DISK", "FAN", "TEMP", "VOLT", "LINK"};
    for (int i = 0; i < 7; ++i) {
        const int x = 34 + i * 82;
        annunciator(c, x, 58, x + 66, 90, static_cast<std::int16_t>(i + 1), kGreen, checks[i]);
    }

    // The power bus: two rails and the ring round the main lamp, all lamp 0.
    c.text(34, 100, "POWER BUS", 1, kLegend);
    rail(c, 96, 101, 606, 107);
    rail(c, 34, 309, 544, 315);
    c.text(606 - Canvas::text_width("POWER BUS", 1), 308, "POWER BUS", 1, kLegend);

    const double cx = 320, cy = 206;
    c.fill_circle(cx, cy, 82, kBezel);
    c.fill_circle(cx, cy, 80, kBackground);
    c.begin_lamp(0);
    c.fill_ring(cx, cy, 71, 78, kBlue);
    c.end_lamp();

    // Fuel and pump on the left, output and online on the right.
    annunciator(c, 34, 136, 170, 176, 8, kAmber, "FUEL");
    annunciator(c, 34, 236, 170, 276, 9, kAmber, "PUMP");
    annunciator(c, 470, 136, 606, 176, 12, kGreen, "OUTPUT");
    annunciator(c, 470, 236, 606, 276, 13, kGreen, "ONLINE");

    // The ignition pair blinks either side of the main lamp.
    round_lamp(c, 206, cy - 6, 18, 10, kRed);
    c.text_centred(206, cy + 22, "IGN 1", 2, kLegend);
    round_lamp(c, 434, cy - 6, 18, 11, kRed);
    c.text_centred(434, cy + 22, "IGN 2", 2, kLegend);

    c.begin_lamp(50);
    c.fill_circle(cx, cy, 62, kWarmWhite);
    c.text_centred(static_cast<int>(cx), static_cast<int>(cy) - 10, "MAIN", 3, kBackground);
    c.end_lamp();

    // The final chase runs towards RUN.
    for (int i = 0; i < 6; ++i) {
        chevron(c, 44 + i * 78, 330, 378, 16, static_cast<std::int16_t>(14 + i));
    }
    c.text(530, 344, "RUN", 3, kLegend);

    c.finish_lamps();
    return s;
}

}  // namespace scenegen
