// The MAG encoder: the fewest flag-B and pixel bytes per flag column, then the file.
#include "magload/mag_encoder.h"

#include <algorithm>
#include <limits>

#include "common/byte_order.h"
#include "platform/colour.h"
#include "platform/files.h"

namespace mag {
namespace {

bool valid_image(const IndexedImage& image) {
    if (image.width < 1 || image.height < 1 || image.x1 < 0 || image.y1 < 0) return false;
    if (image.width > kLastScreenX + 1 - image.x1 || image.height > kLastScreenY + 1 - image.y1) return false;
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) return false;
    if (std::any_of(image.pixels.begin(), image.pixels.end(), [](std::uint8_t p) { return p > 15; }))
        return false;
    return std::all_of(image.palette.begin(), image.palette.end(),
                       [](const pc98::Rgb4& c) { return c.red < 16 && c.green < 16 && c.blue < 16; });
}

// The picture as pixel units over whole flag columns, pixels outside the rectangle 0.
struct UnitGrid {
    int first_column = 0, columns = 0, units = 0, rows = 0;
    std::vector<std::uint16_t> unit;  // rows x units, first file byte in the low 8 bits
    std::uint16_t at(int row, int u) const { return unit[static_cast<std::size_t>(row) * units + u]; }
};

UnitGrid make_units(const IndexedImage& image) {
    UnitGrid grid;
    grid.first_column = image.x1 / 8;
    grid.columns = (image.x1 + image.width - 1) / 8 - grid.first_column + 1;
    grid.units = 2 * grid.columns;
    grid.rows = image.height;
    grid.unit.assign(static_cast<std::size_t>(grid.rows) * grid.units, 0);
    const int left = 8 * grid.first_column;
    for (int r = 0; r < grid.rows; ++r) {
        for (int u = 0; u < grid.units; ++u) {
            std::uint8_t p[4] = {};
            for (int i = 0; i < 4; ++i) {
                const int x = left + 4 * u + i - image.x1;
                if (x >= 0 && x < image.width) p[i] = image.pixels[static_cast<std::size_t>(r) * image.width + x];
            }
            const int first = (p[0] << 4) | p[1];
            const int second = (p[2] << 4) | p[3];
            grid.unit[static_cast<std::size_t>(r) * grid.units + u] = static_cast<std::uint16_t>(first | (second << 8));
        }
    }
    return grid;
}

// Bit n set when nibble n may stand for unit (row, u): bit 0 (a new unit) always, bit
// 1..15 when the unit at that copy position lies inside the picture and is equal.
std::uint16_t copy_choices(const UnitGrid& grid, int row, int u) {
    std::uint16_t choices = 1;
    const std::uint16_t value = grid.at(row, u);
    for (int n = 1; n < 16; ++n) {
        const int du = PostblX[n] / 4, dy = PostblY[n];
        if (u >= du && row >= dy && grid.at(row - dy, u - du) == value) choices |= static_cast<std::uint16_t>(1u << n);
    }
    return choices;
}

// For one flag column, the flag byte of every row that gives the fewest bytes: a new
// pixel unit costs 2, a flag byte that differs from the row above costs 1 flag-B byte.
// The flag line of each column depends only on its own rows, so a shortest path over the
// 256 flag values per row is exact.
void choose_column_flags(const UnitGrid& grid, int column, std::vector<std::uint8_t>& flags) {
    constexpr int kNone = std::numeric_limits<int>::max() / 2;
    std::array<int, 256> best{};
    best.fill(kNone);
    best[0] = 0;  // the flag line starts cleared
    std::vector<std::array<std::uint64_t, 4>> kept(grid.rows);  // state stayed from the row above
    std::vector<std::uint8_t> came_from(grid.rows);             // cheapest state of the row above
    std::array<int, 256> next{};
    for (int r = 0; r < grid.rows; ++r) {
        const std::uint16_t left = copy_choices(grid, r, 2 * column);
        const std::uint16_t right = copy_choices(grid, r, 2 * column + 1);
        int cheapest = 0;
        for (int f = 1; f < 256; ++f)
            if (best[f] < best[cheapest]) cheapest = f;
        came_from[r] = static_cast<std::uint8_t>(cheapest);
        kept[r] = {};
        for (int f = 0; f < 256; ++f) {
            const int hi = f >> 4, lo = f & 15;
            if (!((left >> hi) & 1) || !((right >> lo) & 1)) {
                next[f] = kNone;
                continue;
            }
            const int own = 2 * (hi == 0) + 2 * (lo == 0);
            const int stay = best[f];
            const int change = best[cheapest] + 1;
            if (stay <= change) {
                next[f] = own + stay;
                kept[r][f >> 6] |= std::uint64_t{1} << (f & 63);
            } else {
                next[f] = own + change;
            }
        }
        best = next;
    }
    int f = 0;
    for (int g = 1; g < 256; ++g)
        if (best[g] < best[f]) f = g;
    for (int r = grid.rows - 1; r >= 0; --r) {
        flags[static_cast<std::size_t>(r) * grid.columns + column] = static_cast<std::uint8_t>(f);
        if (!((kept[r][f >> 6] >> (f & 63)) & 1)) f = came_from[r];
    }
}

}  // namespace

std::vector<std::uint8_t> encode_mag(const IndexedImage& image, std::string_view comment) {
    if (!valid_image(image)) return {};
    const UnitGrid grid = make_units(image);
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(grid.rows) * grid.columns);
    for (int c = 0; c < grid.columns; ++c) choose_column_flags(grid, c, flags);

    std::vector<std::uint8_t> flag_a((static_cast<std::size_t>(grid.rows) * grid.columns + 7) / 8, 0);
    std::vector<std::uint8_t> flag_b;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> line(grid.columns, 0);
    std::size_t bit = 0;
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c, ++bit) {
            const std::uint8_t f = flags[static_cast<std::size_t>(r) * grid.columns + c];
            if (const std::uint8_t change = f ^ line[c]) {
                flag_a[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                flag_b.push_back(change);
                line[c] = f;
            }
            for (int side = 0; side < 2; ++side) {
                const int nibble = side == 0 ? f >> 4 : f & 15;
                if (nibble != 0) continue;
                const std::uint16_t unit = grid.at(r, 2 * c + side);
                pixels.push_back(static_cast<std::uint8_t>(unit & 0xFF));
                pixels.push_back(static_cast<std::uint8_t>(unit >> 8));
            }
        }
    }

    std::vector<std::uint8_t> out(kMagId, kMagId + kMagIdLength);
    for (const char ch : comment)
        if (static_cast<std::uint8_t>(ch) != kCommentEnd) out.push_back(static_cast<std::uint8_t>(ch));
    out.push_back(kCommentEnd);
    const std::uint32_t flag_a_offset = kHeaderSize;
    const std::uint32_t flag_b_offset = flag_a_offset + static_cast<std::uint32_t>(flag_a.size());
    const std::uint32_t pixel_offset = flag_b_offset + static_cast<std::uint32_t>(flag_b.size());
    out.insert(out.end(), {0, 0, 0, 0});  // header, machine, exflag, screen mode: 16 colours
    using byte_order::append_le16;
    using byte_order::append_le32;
    append_le16(out, static_cast<std::uint16_t>(image.x1));
    append_le16(out, static_cast<std::uint16_t>(image.y1));
    append_le16(out, static_cast<std::uint16_t>(image.x1 + image.width - 1));
    append_le16(out, static_cast<std::uint16_t>(image.y1 + image.height - 1));
    append_le32(out, flag_a_offset);
    append_le32(out, flag_b_offset);
    append_le32(out, static_cast<std::uint32_t>(flag_b.size()));
    append_le32(out, pixel_offset);
    append_le32(out, static_cast<std::uint32_t>(pixels.size()));
    for (const pc98::Rgb4& c : image.palette) out.insert(out.end(), {pc98::to_8bit(c.green), pc98::to_8bit(c.red), pc98::to_8bit(c.blue)});
    out.insert(out.end(), flag_a.begin(), flag_a.end());
    out.insert(out.end(), flag_b.begin(), flag_b.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

bool write_mag_file(const std::string& path, const IndexedImage& image, std::string_view comment,
                    std::string& error) {
    const std::vector<std::uint8_t> bytes = encode_mag(image, comment);
    if (bytes.empty()) {
        error = "the picture does not fit a 640x400 16-colour MAG file";
        return false;
    }
    const pc98::WriteResult written = pc98::write_whole_file(path.c_str(), bytes);
    if (!written.ok()) error = pc98::describe_write(written, path);
    return written.ok();
}

}  // namespace mag
