// The one parser of MAG files: a file held in memory is split into its comment, its
// header and its data, and refused with a reason, never a text, when the loader would
// refuse it. The loader, the tools and the fuzz targets all go through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "magload/mag_format.h"

namespace mag {

// Why a file is not decoded, in the order the checks meet them. From buffer_full on,
// the header has passed and the loader has taken its palette.
enum class MagError {
    none,
    not_mag,         // no magic, no end to the comment, or a header cut short
    colours_256,     // a 256-colour picture
    over_width,      // a rectangle that leaves the screen at the left or the right
    buffer_full,     // more data than the loader's block holds
    offset_outside,  // a stream starts outside the data
    data_too_short,  // a stream ends before the picture does
    empty_picture,   // nothing to show (the in-memory reader only: the loader draws nothing)
};

// The loader's own words for the reason, without the file's name and line end:
// "Over width.Can not decode data.", "not MAG Format".
const char* describe(MagError error);

// The most a MAG file that the tools read whole may hold: the magic, a comment of up to
// 1 MB (far more than any comment written), its end byte, the header and the loader's
// data limit. The loader itself skips a comment of any length (mag_stream.h).
inline constexpr std::size_t kMaxCommentBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxFileBytes = kMagIdLength + kMaxCommentBytes + 1 + kHeaderSize + kMaxDataBytes;

inline bool header_accepted(MagError error) { return error == MagError::none || error >= MagError::buffer_full; }

struct MagFile {
    std::span<const std::uint8_t> comment;  // the comment area, without its closing 1Ah
    MagHeader header;
    std::span<const std::uint8_t> data;     // every byte after the header
    DecodeArea area;                        // what the decoder visits (once the header passed)
};

// The layout only: not_mag, or none with the comment, header and data found. For tools
// that show files the loader refuses.
MagError parse_mag_layout(std::span<const std::uint8_t> file, MagFile& out);

// The layout and the loader's checks of the header and the data's size: not_mag,
// colours_256, over_width, buffer_full or none.
MagError parse_mag(std::span<const std::uint8_t> file, MagFile& out);

// Decodes a file that parse_mag accepted into four planes: row y >= first_stored_row
// lands at byte 80 * (y - first_stored_row) + x of each plane, rows above it are decoded
// but not stored. `file.data` must be followed by kReadAhead readable bytes. On
// offset_outside or data_too_short no plane byte is written.
MagError decode_mag_planes(const MagFile& file, std::uint8_t* const planes[4], int first_stored_row = 0);

}  // namespace mag
