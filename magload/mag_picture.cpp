// A MAG file decoded into colour indices through the loader's decoder: the planes of
// the picture's rows, then its rectangle taken out of them.
#include "magload/mag_picture.h"

#include <algorithm>

#include "common/planes.h"
#include "platform/files.h"

namespace mag {

MagError decode_mag(std::span<const std::uint8_t> file, DecodedMag& out) {
    // Clears whatever an earlier call left in `out`, so a refused file shows defaults and not the
    // last picture.
    out = DecodedMag{};
    // The decoder reads a little ahead of what it takes.
    std::vector<std::uint8_t> padded(file.begin(), file.end());
    padded.resize(file.size() + kReadAhead, 0);
    MagFile mag;
    // The span ends at the file's real size, so the zeros added behind it are not counted as data
    // by the parser.
    const MagError parsed = parse_mag(std::span<const std::uint8_t>(padded.data(), file.size()), mag);
    // A file that is recognised but refused still hands its header, comment and data size to the
    // caller. With `not_mag` these fields keep their defaults.
    if (parsed != MagError::not_mag) {
        out.header = mag.header;
        out.comment.assign(mag.comment.begin(), mag.comment.end());
        out.data_size = mag.data.size();
    }
    if (parsed != MagError::none) return parsed;

    const DecodeArea& area = mag.area;
    // Both row bounds are inclusive: rows 10 to 12 make 3. An empty area needs no plane memory.
    const int rows = area.empty() ? 0 : area.last_row - area.first_row + 1;
    // One block holds the four planes one after another, each `rows` * 80 bytes. It starts as
    // zeros, so columns the decoder does not write read as colour 0.
    std::vector<std::uint8_t> plane_bytes(4 * static_cast<std::size_t>(rows) * kScreenColumns);
    std::uint8_t* const plane[4] = {plane_bytes.data(), plane_bytes.data() + plane_bytes.size() / 4,
                                    plane_bytes.data() + plane_bytes.size() / 2,
                                    plane_bytes.data() + 3 * (plane_bytes.size() / 4)};
    if (const MagError decoded = decode_mag_planes(mag, plane, area.first_row); decoded != MagError::none)
        return decoded;

    const MagHeader& h = mag.header;
    IndexedImage& image = out.image;
    for (int i = 0; i < 16; ++i) image.palette[i] = h.palette_entry(i);
    image.x1 = h.x1;
    image.y1 = h.y1;
    image.width = h.x2 - h.x1 + 1;
    // The height comes from the last row of the area, not from the header's `y2`, so a picture cut
    // off at the screen's end gets only its visible rows: `y1` = 100 and a last row of 399 give
    // 300.
    image.height = area.last_row - h.y1 + 1;
    // This must come before the resize, where a negative width or height would turn into a huge
    // size. The palette and the rectangle are already set when the picture is empty.
    if (image.width < 1 || image.height < 1) return MagError::empty_picture;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    const std::uint8_t* const from[4] = {plane[0], plane[1], plane[2], plane[3]};
    // A full screen row of 640 indices. Planes can only be read eight pixels at a time, while `x1`
    // may fall inside a byte, so each row is converted whole and then cut.
    std::array<std::uint8_t, 8 * kScreenColumns> row{};
    for (int y = 0; y < image.height; ++y) {
        planes::to_indices(from, static_cast<std::size_t>(y) * kScreenColumns, kScreenColumns, row.data());
        // With `x1` = 12 and a width of 20, entries 12 to 31 of the row go to `pixels` from 20 * y
        // on.
        std::copy_n(row.begin() + image.x1, image.width,
                    image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width);
    }
    return MagError::none;
}

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& message) {
    const pc98::ReadStatus status = pc98::read_regular_file(path.c_str(), kMaxFileBytes, bytes);
    switch (status) {
        case pc98::ReadStatus::ok:
            return true;
        case pc98::ReadStatus::not_found:
            message = "File '" + path + "' not found";
            break;
        case pc98::ReadStatus::too_large:
            message = "'" + path + "' is larger than " + std::to_string(kMaxFileBytes) +
                      " bytes, more than a MAG file holds (a comment of at most " + std::to_string(kMaxCommentBytes) +
                      " bytes, the header and " + std::to_string(kMaxDataBytes) + " bytes of data)";
            break;
        case pc98::ReadStatus::read_error:
            message = "cannot read '" + path + "'";
            break;
        // These three share one sentence, and the text for the status gives the reason.
        case pc98::ReadStatus::not_regular:
        case pc98::ReadStatus::no_permission:
        case pc98::ReadStatus::cannot_open:
            message = "cannot open '" + path + "': " + pc98::describe(status);
            break;
    }
    return false;
}

bool read_mag_file(const std::string& path, DecodedMag& out, std::string& message) {
    std::vector<std::uint8_t> bytes;
    // When reading fails, `out` is left as it was, since only `decode_mag` resets it.
    if (!read_whole_file(path, bytes, message)) return false;
    const MagError error = decode_mag(bytes, out);
    if (error == MagError::none) return true;
    // The words for `not_mag` only complete a sentence that names the file; the other errors'
    // words stand alone as the message.
    message = error == MagError::not_mag ? "File '" + path + "' is " + describe(error) : describe(error);
    return false;
}

}  // namespace mag
