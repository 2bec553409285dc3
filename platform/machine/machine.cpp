// The machine as tools and tests see it: a fresh headless machine, views of the display
// model, and snapshots of the pages as palette PNG files.
#include "platform/machine.h"

#include <span>
#include <vector>

#include "common/planes.h"
#include "machine_state.h"
#include "png_writer.h"

namespace pc98 {
namespace {

constexpr std::size_t kScreenPixels = std::size_t{kScreenWidth} * kScreenHeight;

// The colour indices of one page, row-major.
void page_indices(int page, std::span<std::uint8_t, kScreenPixels> out) {
    const Page& p = Machine::get().display.pages[page & 1];
    const std::uint8_t* const plane[4] = {p[0].data(), p[1].data(), p[2].data(), p[3].data()};
    planes::to_indices(plane, 0, kPlaneBytes, out.data());
}

}  // namespace

void use_headless_machine(HeadlessClock clock) { Machine::reset_headless(clock); }

const std::uint8_t* page_plane(int page, int plane) { return Machine::get().display.pages[page & 1][plane & 3].data(); }
std::uint8_t* page_plane_for_writing(int page, int plane) {
    return Machine::get().display.pages[page & 1][plane & 3].data();
}
int active_page() { return Machine::get().display.active; }
int visual_page() { return Machine::get().display.visual; }
bool graphics_open() { return Machine::get().graphics.open; }
const Palette& palette() { return Machine::get().display.palette; }
std::string text_screen_row(int row) {
    if (row < 0 || row >= TextScreen::kRows) return {};
    return Machine::get().display.text.row_text(row);
}

bool write_page_png(int page, const std::string& path, std::string& error) {
    std::vector<std::uint8_t> indices(kScreenPixels);
    page_indices(page, std::span<std::uint8_t, kScreenPixels>(indices.data(), indices.size()));
    return write_indexed_png(path, kScreenWidth, kScreenHeight, indices, Machine::get().display.palette, error);
}

bool write_snapshot(const std::string& path, std::string& error) {
    return write_page_png(Machine::get().display.visual, path, error);
}

}  // namespace pc98
