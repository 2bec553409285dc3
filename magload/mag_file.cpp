/*
 * Splits a MAG file held in memory into comment, header and data, applies the loader's limits and
 * passes accepted pieces to the plane decoder. Comment and data are views, so the file's bytes
 * must outlive the MagFile. Run parse_mag before decode_mag_planes: parse_mag_layout alone leaves
 * the area empty.
 */
#include "magload/mag_file.h"

#include <algorithm>

#include "magload/picture_decoder.h"

namespace mag {

const char* describe(MagError error) {
    switch (error) {
        case MagError::none: return "decoded";
        case MagError::not_mag: return "not MAG Format";
        case MagError::colours_256: return "256color MAG data not supported.";
        case MagError::over_width: return "Over width.Can not decode data.";
        case MagError::buffer_full: return "Buffer full.Can not decode data.";
        case MagError::offset_outside: return "Data offset out of range.Can not decode data.";
        case MagError::data_too_short: return "Data too short.Can not decode data.";
        case MagError::empty_picture: return "the picture is empty";
    }
    // Reached only by a value outside the enumerators, since the switch covers each one.
    return "";
}

MagError parse_mag_layout(std::span<const std::uint8_t> file, MagFile& out) {
    out = MagFile{};
    if (file.size() < kMagIdLength || !std::equal(kMagId, kMagId + kMagIdLength, file.begin())) return MagError::not_mag;
    // The comment area runs up to the first 1Ah; a file without one has no header.
    const auto end = std::find(file.begin() + kMagIdLength, file.end(), kCommentEnd);
    // The 1 taken off is the 1Ah itself: with it at offset 20, the header fills 21..100, so 101
    // bytes are the least accepted and leave the data empty.
    if (end == file.end() || static_cast<std::size_t>(file.end() - end) - 1 < kHeaderSize) return MagError::not_mag;
    const auto comment_at = static_cast<std::size_t>(end - file.begin()) - kMagIdLength;
    out.comment = file.subspan(kMagIdLength, comment_at);
    const std::size_t header_at = kMagIdLength + comment_at + 1;
    out.header = parse_header(file.data() + header_at);
    out.data = file.subspan(header_at + kHeaderSize);
    return MagError::none;
}

MagError parse_mag(std::span<const std::uint8_t> file, MagFile& out) {
    // The layout step has no other failure, so no reason is lost here.
    if (parse_mag_layout(file, out) != MagError::none) return MagError::not_mag;
    const MagHeader& h = out.header;
    if (h.scrnmode & 0x80) return MagError::colours_256;
    // A left edge before the screen's would need ring columns that do not exist.
    if (h.x2 > kLastScreenX || h.x1 < 0) return MagError::over_width;
    // Set before the size check, so a buffer_full result still carries the header and its area;
    // the earlier refusals leave the area empty.
    out.area = decode_area(h);
    // The loader's block is refused when the data fills it completely.
    if (out.data.size() >= kDataBlockSize) return MagError::buffer_full;
    return MagError::none;
}

MagError decode_mag_planes(const MagFile& file, std::uint8_t* const planes[4], int first_stored_row) {
    switch (decode_into_planes(file.header, file.data.data(), file.data.size(), file.area, planes, first_stored_row)) {
        case StreamCheck::ok: return MagError::none;
        case StreamCheck::offset_outside: return MagError::offset_outside;
        case StreamCheck::data_too_short: return MagError::data_too_short;
    }
    return MagError::data_too_short;
}

}  // namespace mag
