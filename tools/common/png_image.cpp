// PNG reading and writing through libpng, with failures turned into messages.
#include "tools/common/png_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/files.h"
#include "tools/common/png_data_size.h"

namespace pngio {
namespace {

struct FileCloser {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors through this; the message is kept and control returns by longjmp.
void on_error(png_structp png, png_const_charp message) {
    // The pointer is parse_png's `detail`. The text is copied before the jump, and the jump is
    // needed because libpng does not allow an error handler to return.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) *error = message;
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// The file's bytes after the signature, handed to libpng as it asks for them.
struct MemoryStream {
    std::span<const std::uint8_t> rest;
};
void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* stream = static_cast<MemoryStream*>(png_get_io_ptr(png));
    // png_error does not return, so a short file never reaches the copy.
    if (length > stream->rest.size()) png_error(png, "the file ends before its picture does");
    std::copy_n(stream->rest.begin(), length, out);
    stream->rest = stream->rest.subspan(length);
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    const pc98::WriteResult written = pc98::write_whole_file(path.c_str(), bytes);
    if (!written.ok()) error = pc98::describe_write(written, path);
    return written.ok();
}

}  // namespace

// Checks stand before the step they guard: signature, header, size, `accept` and the measured
// stream all come before the pixel buffer. After a failure the image is empty again.
PngError parse_png(std::span<const std::uint8_t> file, Image& image, std::string& detail, const HeaderCheck& accept) {
    image = Image{};
    detail.clear();
    // The size test comes first so that png_sig_cmp never reads past the end of a short file.
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return PngError::not_png;
    const std::size_t file_bytes = file.size();
    MemoryStream stream{file.subspan(8)};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &detail, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        detail = "out of memory";
        return PngError::broken;
    }
    // Declared before setjmp, so a longjmp does not skip its destructor and each return below
    // frees it.
    std::vector<png_bytep> rows;
    // Every png_error below lands here, with `detail` already filled by on_error.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        image = Image{};
        return PngError::broken;
    }
    png_set_read_fn(png, &stream, read_from_memory);
    // `stream` begins after the signature, and libpng has to know that those 8 bytes are gone, or
    // it would look for them again.
    png_set_sig_bytes(png, 8);
    // Only the picture, its palette, transparency and position are used: every other chunk
    // is skipped unread, so a length field alone cannot make libpng set aside gigabytes
    // for a text or profile chunk.
    static const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0tIME\0"
                                       "bKGD\0cHRM\0gAMA\0sBIT\0sRGB\0pHYs";
    // The first call covers chunks libpng does not know, the second the 16 names listed, 5 bytes
    // each with the closing zero; the number must match the list. PLTE, tRNS and oFFs are left out
    // of it because they are read below.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 16);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colour_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    // At this limit RGBA pixels take 4 * 16384 * 16384 bytes, or 1 GiB, and both sides fit an int.
    if (width > 16384 || height > 16384) png_error(png, "picture too large");
    // Deflate packs at most 1032 bytes into one, so a file too short for its pixels is
    // refused before their buffer is made: a few bytes cannot claim a gigabyte.
    const double pixel_bytes = static_cast<double>(width) * height * png_get_channels(png, info) * bit_depth / 8;
    // A 1000 x 1000 RGBA picture at 8 bits is 4000000 bytes, so a file under 3876 bytes is
    // refused.
    if (pixel_bytes > 1032.0 * static_cast<double>(file_bytes))
        png_error(png, "Not enough image data");
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    png_int_32 ox = 0, oy = 0;
    int unit = 0;
    // An offset in any other unit is ignored, and has_offset stays false.
    if (png_get_oFFs(png, info, &ox, &oy, &unit) && unit == PNG_OFFSET_PIXEL) {
        image.has_offset = true;
        image.offset_x = ox;
        image.offset_y = oy;
    }
    // This path returns without a longjmp, so it has to free the structs itself. With an empty
    // `accept` the check is skipped.
    if (accept && !accept(image, detail)) {
        png_destroy_read_struct(&png, &info, nullptr);
        image = Image{};
        return PngError::refused;
    }
    // libpng inflates whatever follows the last row to its end before it says there was
    // too much: gigabytes from a small file. The stream is measured first, no further
    // than one buffer past what the header's size holds.
    const std::uint64_t holds =
        image_data_bytes(width, height, png_get_channels(png, info) * bit_depth,
                         png_get_interlace_type(png, info) != PNG_INTERLACE_NONE);
    // A picture of 640 x 400 at 4 bits, not interlaced, has room for 400 * (1 + 320) = 128400
    // bytes; a stream that inflates to one more is refused.
    if (image_data_exceed(file, holds)) {
        char message[80];  // no object with a destructor may stand between here and the longjmp
        std::snprintf(message, sizeof message, "more image data than a %ux%u picture holds", width, height);
        png_error(png, message);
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
        // Entries start opaque because tRNS may be shorter than the palette: with 16 colours and
        // one alpha value, entries 1 to 15 keep 255.
        image.palette_alpha.assign(image.palette.size(), 255);
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) != 0)
            std::copy_n(alpha, std::min<std::size_t>(static_cast<std::size_t>(alphas), image.palette.size()),
                        image.palette_alpha.begin());
        // Gives each index of 1, 2 or 4 bits a byte of its own, as `channels` of 1 expects.
        if (bit_depth < 8) png_set_packing(png);
    } else {
        // These steps bring grey, RGB and 16-bit pictures to one layout, four bytes per pixel.
        if (bit_depth == 16) png_set_strip_16(png);
        if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            if (bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
        }
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        if (!(colour_type & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Has to come before png_read_update_info, which works out the row size from the
    // transformations asked for; png_read_image then goes through all interlace passes itself.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // libpng writes whole rows through the pointers set below, so a row longer than channels *
    // width would run into the next one or past the buffer.
    if (png_get_rowbytes(png, info) != channels * width) png_error(png, "unexpected row layout");
    image.pixels.assign(channels * width * height, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + channels * width * y;
    png_read_image(png, rows.data());
    // Reads on to IEND, so an error libpng raises after the last row also ends in
    // PngError::broken.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return PngError::none;
}

bool read_png(const std::string& path, Image& image, std::string& error, const HeaderCheck& accept) {
    image = Image{};
    std::vector<std::uint8_t> bytes;
    const pc98::ReadStatus status = pc98::read_regular_file(path.c_str(), kMaxFileBytes, bytes);
    if (status != pc98::ReadStatus::ok) {
        error = "cannot open '" + path + "': " + pc98::describe(status);
        return false;
    }
    std::string detail;
    switch (parse_png(bytes, image, detail, accept)) {
        case PngError::none:
            return true;
        case PngError::not_png:
            error = "'" + path + "' is not a PNG file";
            return false;
        // The words of `accept` go out as they are, while libpng's get the file's name in front.
        case PngError::refused:
            error = detail;
            return false;
        case PngError::broken:
            error = "'" + path + "': " + detail;
            return false;
    }
    return false;
}

bool write_palette_png(const std::string& path, const Image& image, std::string& error) {
    if (!image.indexed || image.width < 1 || image.height < 1 || image.palette.empty() ||
        image.palette.size() > 256 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        error = "not a palette picture";
        return false;
    }
    // The bit depth chosen below relies on this: with 16 colours the highest index is 15, which
    // just fits 4 bits, while 17 colours need 8.
    for (const std::uint8_t p : image.pixels) {
        if (p >= image.palette.size()) {
            error = "pixel value outside the palette";
            return false;
        }
    }
    png::Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels = image.pixels;
    picture.palette = image.palette;
    picture.bit_depth = image.palette.size() <= 16 ? 4 : 8;
    picture.has_offset = image.has_offset;
    picture.offset_x = image.offset_x;
    picture.offset_y = image.offset_y;
    return write_file(path, png::encode(picture), error);
}

bool write_rgba_png(const std::string& path, int width, int height, std::span<const std::uint8_t> pixels,
                    std::string& error) {
    // The product is worked out in size_t, so large sides do not overflow an int; a 2 x 3 picture
    // needs 24 bytes.
    if (width < 1 || height < 1 || pixels.size() != 4 * static_cast<std::size_t>(width) * height) {
        error = "not an RGBA picture";
        return false;
    }
    png::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.indexed = false;
    picture.pixels = pixels;
    return write_file(path, png::encode(picture), error);
}

}  // namespace pngio
