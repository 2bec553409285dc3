// Palette PNG writer, and snapshots of the display pages.
#include "platform/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/machine_state.h"

namespace pc98 {

// Turns a display page's four bit planes into one colour index a byte and stores the result as an
// 8-bit palette PNG through libpng. write_snapshot picks the visual page and calls write_page_png,
// which has page_indices fill a 256000-byte buffer and hands it, with the machine's current
// palette, to write_indexed_png. A failure comes back as false with its text in the caller's error
// string, which success leaves untouched.
bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const std::uint8_t> indices, const Palette& palette,
                       std::string& error) {
    if (width <= 0 || height <= 0 || indices.size() != static_cast<std::size_t>(width) * height) {
        error = "bad picture size";
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        error = "cannot open '" + path + "' for writing";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        // Also reached with png itself null, which libpng's destroy call accepts.
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    // With no error handler given above, libpng reports its errors by jumping back here; that
    // second return frees both structs, and the unique_ptr closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write '" + path + "'";
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i) {
        // The one place where 4-bit colour becomes 8-bit.
        colours[i] = {static_cast<png_byte>(palette[i].red * 17), static_cast<png_byte>(palette[i].green * 17),
                      static_cast<png_byte>(palette[i].blue * 17)};
    }
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(indices.data() + static_cast<std::size_t>(y) * width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may leave the process only at this flush, so a full disk can first show here,
    // after libpng has finished without an error.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

void page_indices(int page, std::span<std::uint8_t, 640 * 400> out) {
    // Only the low bit of the page number counts, so 2 reads page 0.
    const Page& p = Machine::get().pages[page & 1];
    for (int offset = 0; offset < 32000; ++offset) {
        for (int bit = 0; bit < 8; ++bit) {
            int shift = 7 - bit;
            // Bit 7 is the leftmost pixel and plane k supplies index bit k: a pixel set in planes
            // 0 and 2 alone gets 1 + 4 = 5.
            out[offset * 8 + bit] = static_cast<std::uint8_t>(((p[0][offset] >> shift) & 1) | (((p[1][offset] >> shift) & 1) << 1) |
                                                              (((p[2][offset] >> shift) & 1) << 2) |
                                                              (((p[3][offset] >> shift) & 1) << 3));
        }
    }
}

bool write_page_png(int page, const std::string& path, std::string& error) {
    std::vector<std::uint8_t> indices(640 * 400);
    page_indices(page, std::span<std::uint8_t, 640 * 400>(indices.data(), indices.size()));
    return write_indexed_png(path, 640, 400, indices, Machine::get().palette, error);
}

bool write_snapshot(const std::string& path, std::string& error) {
    return write_page_png(Machine::get().visual, path, error);
}

}  // namespace pc98
