// How much image data a PNG's header leaves room for, and whether its IDAT stream holds
// more: a few megabytes of deflated zeros can inflate to gigabytes, which the reader
// would otherwise inflate to its end after the last row, only to drop them.
#pragma once

#include <cstdint>
#include <span>

namespace pngio {

// The bytes of filtered image data (each row's filter byte and its pixels) of a picture
// of `width` x `height` with `bits_per_pixel`, in Adam7's seven passes when `interlaced`.
std::uint64_t image_data_bytes(std::uint32_t width, std::uint32_t height, int bits_per_pixel, bool interlaced);

// Whether the zlib stream in the IDAT chunks of the PNG file `file` inflates to more than
// `limit` bytes. Inflates at most limit + 64 KiB, in a fixed buffer, and walks the
// chunks no further than their end or IEND; a stream that is cut short or damaged
// counts as not more (the reader says what is wrong with it).
bool image_data_exceed(std::span<const std::uint8_t> file, std::uint64_t limit);

}  // namespace pngio
