// MagLoad: checks a 16-colour MAG file, loads its palette and has the picture decoder
// draw it into the four planes of the active page, with no frame buffer.
#include "magload/magload.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "magload/mag_format.h"
#include "magload/picture_decoder.h"
#include "magload/plane_conversion.h"
#include "platform/conio.h"
#include "platform/files.h"
#include "platform/graphics.h"

void conv_4byte(std::uint16_t lo, std::uint16_t hi, std::uint8_t* b, std::uint8_t* r,
                std::uint8_t* g, std::uint8_t* e) {
    mag::column_to_planes(lo, hi, b, r, g, e);
}

int MagLoad(const char* filename) {
    // A folder or a device where the picture should be counts as no picture.
    pc98::File fp = pc98::open_regular_file(filename).file;
    if (!fp) {
        ceprintf("File '%s' not found\n", filename);
        return -1;
    }
    for (std::size_t i = 0; i < mag::kMagIdLength; ++i) {
        const int c = std::fgetc(fp.get());
        if (c != static_cast<unsigned char>(mag::kMagId[i])) {
            ceprintf("File '%s' is not MAG Format\n", filename);
            return -1;
        }
    }
    // The comment area runs up to the first 1Ah; a file without one has no header.
    for (;;) {
        const int c = std::fgetc(fp.get());
        if (c == EOF) {
            ceprintf("File '%s' is not MAG Format\n", filename);
            return -1;
        }
        if (c == mag::kCommentEnd) break;
    }
    std::uint8_t header_bytes[mag::kHeaderSize];
    if (std::fread(header_bytes, 1, sizeof header_bytes, fp.get()) != sizeof header_bytes) {
        ceprintf("File '%s' is not MAG Format\n", filename);
        return -1;
    }
    const mag::MagHeader header = mag::parse_header(header_bytes);
    if (header.scrnmode & 0x80) {
        ceprintf("256color MAG data not supported.\n");
        return -1;
    }
    // A left edge before the screen's would need ring columns that do not exist.
    if (header.x2 > mag::kLastScreenX || header.x1 < 0) {
        ceprintf("Over width.Can not decode data.\n");
        return -1;
    }
    const mag::DecodeArea area = mag::decode_area(header);

    for (int i = 0; i < 16; ++i) {
        const pc98::Rgb4 c = header.palette_entry(i);
        setrgbpalette(i, c.red, c.green, c.blue);
    }

    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[mag::kDataBlockSize + mag::kReadAhead]);
    if (!buffer) {
        ceprintf("Not enough Memory\n");
        return -1;
    }
    // Read by bytes so that an odd last byte counts as data; the limit is the same as
    // for 65535 two-byte items.
    const std::size_t size = std::fread(buffer.get(), 1, mag::kDataBlockSize, fp.get());
    fp.reset();
    if (size == mag::kDataBlockSize) {
        ceprintf("Buffer full.Can not decode data.");
        return -1;
    }
    std::memset(buffer.get() + size, 0, mag::kReadAhead);
    std::uint8_t* const planes[4] = {graphics_plane(0), graphics_plane(1), graphics_plane(2), graphics_plane(3)};
    switch (mag::decode_into_planes(header, buffer.get(), size, area, planes)) {
        case mag::StreamCheck::ok:
            return 0;
        case mag::StreamCheck::offset_outside:
            ceprintf("Data offset out of range.Can not decode data.\n");
            return -1;
        case mag::StreamCheck::data_too_short:
            ceprintf("Data too short.Can not decode data.\n");
            return -1;
    }
    return -1;
}
