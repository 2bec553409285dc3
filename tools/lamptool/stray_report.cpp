// Check's lines and preview's marks for stray lamp colour.
#include "tools/lamptool/stray_report.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "tools/lamptool/listed.h"

#include "common/planes.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "tools/common/png_image.h"

namespace lamptool {
namespace {


// Built with snprintf: GCC 12 warns wrongly about "(" + std::to_string(...).
std::string point(int x, int y) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d)", x, y);
    return text;
}

// Adds the words to an area's count, so that it reads "1 lamp-coloured pixel, box (7,9)-(7,9)" for
// a single pixel; both corners of the box are given as the area stores them.
std::string pixels_in_box(const StrayArea& a) {
    return std::to_string(a.pixels) + (a.pixels == 1 ? " lamp-coloured pixel" : " lamp-coloured pixels") + ", box " +
           point(a.left, a.top) + "-" + point(a.right, a.bottom);
}

// Only a list of exactly one number gets the singular. `listed` stops after five, so 1, 2, 3, 4,
// 5, 7 and 9 read "lamps 1, 2, 3, 4, 5 and 2 more".
std::string lamps_text(const std::vector<int>& numbers) {
    return (numbers.size() == 1 ? "lamp " : "lamps ") + listed(numbers, ", ", " and ", " more");
}

// The lines after the first kHolesListed holes, in one: how many, in which lamps, where the first lies.
std::string more_holes(std::span<const StrayArea* const> holes, const std::string& base, const SceneFiles& files) {
    // `holes` must not be empty, because the text ends with the place of its first element;
    // stray_lines calls this only when it has put a hole aside.
    long pixels = 0;
    std::vector<int> lamps;
    for (const StrayArea* a : holes) {
        pixels += a->pixels;
        lamps.insert(lamps.end(), a->enclosing_lamps.begin(), a->enclosing_lamps.end());
    }
    // Several holes can lie in the same lamp. std::unique drops only neighbouring repeats, so the
    // numbers are sorted first: 4, 2, 4 becomes 2, 4.
    std::sort(lamps.begin(), lamps.end());
    lamps.erase(std::unique(lamps.begin(), lamps.end()), lamps.end());
    return files.picture + ": " + std::to_string(holes.size()) + " more holes (" + std::to_string(pixels) +
           " lamp-coloured pixels) in " + lamps_text(lamps) + " that no region holds, the first at " +
           point(holes.front()->x, holes.front()->y) + " ('lamptool preview " + base + " OUT.png --stray' marks them)";
}

}  // namespace

// Goes through the areas once and splits them: open areas are only counted, for the single note,
// while holes get a warning each until the limit. The order of `areas` decides which holes are
// listed and which place is called the first.
StrayLines stray_lines(const std::vector<StrayArea>& areas, const std::string& base, const SceneFiles& files) {
    StrayLines lines;
    std::size_t open = 0;
    long open_pixels = 0;
    const StrayArea* first_open = nullptr;
    // Points into `areas`, which stays unchanged for the whole call.
    std::vector<const StrayArea*> unlisted;
    for (const StrayArea& a : areas) {
        if (!a.hole()) {
            if (open++ == 0) first_open = &a;
            open_pixels += a.pixels;
            continue;
        }
        // The count goes up for a listed hole and an unlisted one alike, so `holes` ends as the
        // full number. With 53 holes the tests see 0 to 52: those at 0 to 49 get their own line,
        // the last three share one, and `warnings` holds 51 lines.
        if (lines.holes++ >= kHolesListed) {
            unlisted.push_back(&a);
            continue;
        }
        const bool one = a.enclosing_lamps.size() == 1;
        std::string line = files.picture + ":" + point(a.x, a.y) + ": ";
        line += lamps_text(std::vector<int>(a.enclosing_lamps.begin(), a.enclosing_lamps.end()));
        line += ": a hole of ";
        line += pixels_in_box(a);
        line += ", that no region holds; it stays lit while ";
        // The text opens a quote here that is closed after the coordinates. A hole at (120,45) in
        // lamp 3 alone gives '3 120 45', ready to copy; with several lamps around it the number
        // cannot be chosen here, so it gives 'N 120 45' and then explains N.
        line += one ? "the lamp is dark (add the line '" + std::to_string(a.enclosing_lamps[0])
                    : std::string("they are dark (add a line 'N");
        line += ' ';
        line += std::to_string(a.x);
        line += ' ';
        line += std::to_string(a.y);
        line += '\'';
        if (!one) line += ", N the number of the lamp it belongs to,";
        line += " to " + files.hot_spots + ")";
        lines.warnings.push_back(std::move(line));
    }
    if (!unlisted.empty()) lines.warnings.push_back(more_holes(unlisted, base, files));
    if (first_open != nullptr) {
        std::string& line = lines.note;
        line = "note: " + files.picture + ": ";
        line += open == 1 ? "1 area" : std::to_string(open) + " areas";
        line += " of lamp colour (" + std::to_string(open_pixels) + (open_pixels == 1 ? " pixel" : " pixels");
        line += ") in no lamp, always showing their lit look, the first at " + point(first_open->x, first_open->y);
        line += " ('lamptool preview " + base + " OUT.png --stray' marks them)";
    }
    return lines;
}

// `area_of_pixel` must have an entry for each screen pixel, row by row: an index into `areas`, or
// a negative number for no area. `rgba` must already have its full size, as it is written in
// place.
void mark_stray_areas(const std::vector<StrayArea>& areas, const std::vector<int>& area_of_pixel,
                      std::vector<std::uint8_t>& rgba) {
    // Frames of areas near the edge reach past the screen. The test drops those points before the
    // offset is worked out, as a negative x or y would address memory outside `rgba`.
    const auto paint = [&](int x, int y, const std::uint8_t* colour) {
        if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
        std::uint8_t* p = rgba.data() + 4 * (static_cast<std::size_t>(y) * kScreenWidth + x);
        std::copy(colour, colour + 3, p);
        p[3] = 255;
    };
    const auto colour_of = [](const StrayArea& a) { return a.hole() ? kHoleMark : kOpenMark; };
    for (const StrayArea& a : areas) {
        // Three out on each side leaves two untouched pixels between frame and box: a single pixel
        // at (100,50) gets a square from (97,47) to (103,53).
        const int x0 = a.left - 3, x1 = a.right + 3, y0 = a.top - 3, y1 = a.bottom + 3;
        for (int x = x0; x <= x1; ++x) {
            paint(x, y0, colour_of(a));
            paint(x, y1, colour_of(a));
        }
        for (int y = y0; y <= y1; ++y) {
            paint(x0, y, colour_of(a));
            paint(x1, y, colour_of(a));
        }
    }
    // The pixels last, so that no frame hides one.
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (const int k = area_of_pixel[static_cast<std::size_t>(y * kScreenWidth + x)]; k >= 0)
                paint(x, y, colour_of(areas[static_cast<std::size_t>(k)]));
}

bool write_page_with_stray_marks(const std::vector<StrayArea>& areas, const std::vector<int>& area_of_pixel,
                                 const std::string& path, std::string& error) {
    const std::uint8_t* const plane[4] = {pc98::page_plane(0, 0), pc98::page_plane(0, 1), pc98::page_plane(0, 2),
                                          pc98::page_plane(0, 3)};
    // One byte a pixel, holding the colour number that the four planes' bits make up.
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    // A plane byte holds eight pixels, hence the division: 640 x 400 pixels are 32000 bytes a
    // plane.
    planes::to_indices(plane, 0, indices.size() / 8, indices.data());
    std::vector<std::uint8_t> rgba(4 * indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const pc98::Rgb4& c = pc98::palette()[indices[i]];
        rgba[4 * i] = pc98::to_8bit(c.red);
        rgba[4 * i + 1] = pc98::to_8bit(c.green);
        rgba[4 * i + 2] = pc98::to_8bit(c.blue);
        rgba[4 * i + 3] = 255;
    }
    // The marks go into this RGBA copy, whose colours need not be in the palette; the page itself
    // is only read.
    mark_stray_areas(areas, area_of_pixel, rgba);
    return pngio::write_rgba_png(path, kScreenWidth, kScreenHeight, rgba, error);
}

}  // namespace lamptool
