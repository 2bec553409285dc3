// PNG reading and writing through libpng, with failures turned into messages.
#include "tools/common/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/files.h"

namespace pngio {
namespace {

struct FileCloser {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors through this; the message is kept and control returns by longjmp.
void on_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) *error = message;
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

}  // namespace

bool read_png(const std::string& path, Image& image, std::string& error, const HeaderCheck& accept) {
    image = Image{};
    pc98::OpenedFile opened = pc98::open_regular_file(path.c_str());
    if (!opened.file) {
        error = "cannot open '" + path + "': " + pc98::describe(opened.status);
        return false;
    }
    const pc98::File fp = std::move(opened.file);
    std::fseek(fp.get(), 0, SEEK_END);
    const long file_bytes = std::ftell(fp.get());
    std::rewind(fp.get());
    png_byte signature[8];
    if (std::fread(signature, 1, 8, fp.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        error = "'" + path + "' is not a PNG file";
        return false;
    }
    std::string libpng_error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &libpng_error, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "'" + path + "': " + libpng_error;
        image = Image{};
        return false;
    }
    png_init_io(png, fp.get());
    png_set_sig_bytes(png, 8);
    // Only the picture, its palette, transparency and position are used: every other chunk
    // is skipped unread, so a length field alone cannot make libpng set aside gigabytes
    // for a text or profile chunk.
    static const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0tIME\0"
                                       "bKGD\0cHRM\0gAMA\0sBIT\0sRGB\0pHYs";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 16);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colour_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    if (width > 16384 || height > 16384) png_error(png, "picture too large");
    // Deflate packs at most 1032 bytes into one, so a file too short for its pixels is
    // refused before their buffer is made: a few bytes cannot claim a gigabyte.
    const double pixel_bytes = static_cast<double>(width) * height * png_get_channels(png, info) * bit_depth / 8;
    if (file_bytes >= 0 && pixel_bytes > 1032.0 * static_cast<double>(file_bytes))
        png_error(png, "Not enough image data");
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    png_int_32 ox = 0, oy = 0;
    int unit = 0;
    if (png_get_oFFs(png, info, &ox, &oy, &unit) && unit == PNG_OFFSET_PIXEL) {
        image.has_offset = true;
        image.offset_x = ox;
        image.offset_y = oy;
    }
    if (accept && !accept(image, error)) {
        png_destroy_read_struct(&png, &info, nullptr);
        image = Image{};
        return false;
    }
    std::size_t channels = 4;
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        image.indexed = true;
        channels = 1;
        png_colorp palette = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &palette, &entries);
        for (int i = 0; i < entries; ++i)
            image.palette.push_back(Rgb8{palette[i].red, palette[i].green, palette[i].blue});
        if (bit_depth < 8) png_set_packing(png);
    } else {
        if (bit_depth == 16) png_set_strip_16(png);
        if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            if (bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
        }
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        if (!(colour_type & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != channels * width) png_error(png, "unexpected row layout");
    image.pixels.assign(channels * width * height, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + channels * width * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool write_palette_png(const std::string& path, const Image& image, std::string& error) {
    if (!image.indexed || image.width < 1 || image.height < 1 || image.palette.empty() ||
        image.palette.size() > 256 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        error = "not a palette picture";
        return false;
    }
    const int bit_depth = image.palette.size() <= 16 ? 4 : 8;
    const std::size_t row_bytes = bit_depth == 4 ? (static_cast<std::size_t>(image.width) + 1) / 2
                                                 : static_cast<std::size_t>(image.width);
    std::vector<png_byte> packed(row_bytes * image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            if (p >= image.palette.size()) {
                error = "pixel value outside the palette";
                return false;
            }
            png_byte* row = packed.data() + row_bytes * y;
            if (bit_depth == 4)
                row[x / 2] |= static_cast<png_byte>(x % 2 == 0 ? p << 4 : p);
            else
                row[x] = p;
        }
    }
    File fp(std::fopen(path.c_str(), "wb"));
    if (!fp) {
        error = "cannot create '" + path + "'";
        return false;
    }
    std::string libpng_error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &libpng_error, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    std::vector<png_color> colours;
    for (const Rgb8& c : image.palette) colours.push_back(png_color{c.red, c.green, c.blue});
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y) rows[y] = packed.data() + row_bytes * y;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "'" + path + "': " + libpng_error;
        return false;
    }
    png_init_io(png, fp.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 bit_depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (image.has_offset) png_set_oFFs(png, info, image.offset_x, image.offset_y, PNG_OFFSET_PIXEL);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(fp.get()) != 0 || std::ferror(fp.get())) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

bool write_rgba_png(const std::string& path, int width, int height, std::span<const std::uint8_t> pixels,
                    std::string& error) {
    if (width < 1 || height < 1 || pixels.size() != 4 * static_cast<std::size_t>(width) * height) {
        error = "not an RGBA picture";
        return false;
    }
    File fp(std::fopen(path.c_str(), "wb"));
    if (!fp) {
        error = "cannot create '" + path + "'";
        return false;
    }
    std::string libpng_error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &libpng_error, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels.data()) + 4 * static_cast<std::size_t>(width) * y;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "'" + path + "': " + libpng_error;
        return false;
    }
    png_init_io(png, fp.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(fp.get()) != 0 || std::ferror(fp.get())) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace pngio
