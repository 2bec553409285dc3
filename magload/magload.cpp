// MagLoad: reads a 16-colour MAG file, has the parser check it, loads its palette and
// has the picture decoder draw it into the four planes of the active page.
#include "magload/magload.h"

#include <cstdint>
#include <new>
#include <vector>

#include "magload/mag_file.h"
#include "magload/mag_stream.h"
#include "magload/plane_conversion.h"
#include "platform/conio.h"
#include "platform/graphics.h"

void conv_4byte(std::uint16_t lo, std::uint16_t hi, std::uint8_t* b, std::uint8_t* r,
                std::uint8_t* g, std::uint8_t* e) {
    mag::column_to_planes(lo, hi, b, r, g, e);
}

int MagLoad(const char* filename) {
    // The comment is read through and dropped, however long; the header and the data are
    // read up to what the loader's block can take. A folder or a device where the
    // picture should be counts as no picture.
    std::vector<std::uint8_t> bytes;
    pc98::ReadStatus status;
    try {
        status = mag::read_mag_without_comment(filename, bytes);
        // The decoder reads a little ahead of what it takes.
        if (status == pc98::ReadStatus::ok) bytes.resize(bytes.size() + mag::kReadAhead, 0);
    } catch (const std::bad_alloc&) {
        ceprintf("Not enough Memory\n");
        return -1;
    }
    if (status != pc98::ReadStatus::ok) {
        ceprintf("File '%s' not found\n", filename);
        return -1;
    }
    mag::MagFile file;
    mag::MagError error =
        mag::parse_mag(std::span<const std::uint8_t>(bytes.data(), bytes.size() - mag::kReadAhead), file);
    if (mag::header_accepted(error)) {
        for (int i = 0; i < 16; ++i) {
            const pc98::Rgb4 c = file.header.palette_entry(i);
            setrgbpalette(i, c.red, c.green, c.blue);
        }
    }
    if (error == mag::MagError::none) {
        std::uint8_t* const planes[4] = {graphics_plane(0), graphics_plane(1), graphics_plane(2), graphics_plane(3)};
        error = mag::decode_mag_planes(file, planes);
    }
    switch (error) {
        case mag::MagError::none:
        case mag::MagError::empty_picture:
            return 0;
        case mag::MagError::not_mag:
            ceprintf("File '%s' is %s\n", filename, mag::describe(error));
            return -1;
        case mag::MagError::buffer_full:  // the one message without a line end
            ceprintf("%s", mag::describe(error));
            return -1;
        default:
            ceprintf("%s\n", mag::describe(error));
            return -1;
    }
}
