/*
 * Decodes palette PNGs with libpng into one colour index per byte. The path overload loads the
 * file and passes its bytes to the span overload, where libpng pulls them through
 * read_from_memory(). A decoding error jumps back to one cleanup point and becomes an empty
 * result.
 */
#include "png_read.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace testing_support {
namespace {

struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Written as a subtraction because offset + length could wrap; offset never exceeds the size.
    // png_error does not return: it jumps to the setjmp in read_indexed_png().
    if (length > reader->bytes.size() - reader->offset) png_error(png, "read past the end");
    std::memcpy(out, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
}

}  // namespace

std::optional<IndexedPng> read_indexed_png(std::span<const std::uint8_t> bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{bytes};
    IndexedPng out;
    // Returns nonzero when a later libpng call fails, so both structures are released on that path
    // too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &reader, read_from_memory);
    png_read_info(png, info);
    // Eight bits per pixel makes a row exactly `width` bytes, which the row reads below rely on.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    // `colours` points into libpng's own storage, so the entries are copied before the structures
    // are destroyed.
    for (int i = 0; i < count; ++i) out.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) png_read_row(png, out.indices.data() + static_cast<std::size_t>(y) * out.width, nullptr);
    // Reading to the end checks the image data's checksum and the last chunks' CRCs too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

std::optional<IndexedPng> read_indexed_png(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return read_indexed_png(bytes);
}

std::optional<IndexedPng> read_screen_snapshot(const std::string& path) {
    auto png = read_indexed_png(path);
    if (!png || png->width != 640 || png->height != 400) return std::nullopt;
    return png;
}

}  // namespace testing_support
