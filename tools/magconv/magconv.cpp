// magconv: converts MAG pictures to palette PNGs and back, and shows a MAG file's header.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "magload/mag_encoder.h"
#include "tools/common/png_image.h"
#include "tools/common/tool_main.h"
#include "tools/magconv/png_to_mag.h"

namespace {

constexpr const char* kUsage =
    "usage: magconv decode IN.mag OUT.png\n"
    "       magconv encode IN.png OUT.mag [--comment TEXT]\n"
    "       magconv info IN.mag\n"
    "Run 'magconv COMMAND --help' for one command.\n";
constexpr const char* kDecodeHelp =
    "usage: magconv decode IN.mag OUT.png\n"
    "Writes the picture as a palette PNG of its own rectangle: 16 entries (the MAG\n"
    "palette's 4-bit components times 17), each pixel value the colour index. A picture\n"
    "that does not start at (0,0) keeps its position in the PNG's oFFs chunk.\n";
constexpr const char* kEncodeHelp =
    "usage: magconv encode IN.png OUT.mag [--comment TEXT]\n"
    "Reads a palette PNG of up to 16 entries (pixel value = colour index) or any other PNG\n"
    "with at most 16 distinct colours after rounding each component to 4 bits (indices\n"
    "then follow the order in which the colours first appear). The picture is placed at\n"
    "the PNG's oFFs position, or at (0,0), and must fit the 640x400 screen.\n"
    "--comment TEXT  the file's comment (UTF-8, stored as Shift_JIS)\n";
constexpr const char* kInfoHelp =
    "usage: magconv info IN.mag\n"
    "Shows the header fields, the picture's size and the comment (as UTF-8).\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "magconv: %s\n", message.c_str());
    return 1;
}

bool wants_help(int argc, char** argv) {
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

// Converts between Shift_JIS (as the MAG comment holds it) and UTF-8. False when the
// text cannot be converted.
bool convert(const char* to, const char* from, std::string_view text, std::string& out) {
    return pc98::convert_text(to, from, text, out, false) == pc98::Conversion::done;
}

// The comment for a terminal: Shift_JIS as UTF-8; bytes that do not convert as \xNN.
std::string comment_as_utf8(const std::string& comment) {
    std::string utf8;
    if (convert("UTF-8", "CP932", comment, utf8)) return utf8;
    std::string shown;
    for (const unsigned char c : comment) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown;
}

int run_decode(int argc, char** argv) {
    if (wants_help(argc, argv)) return std::fputs(kDecodeHelp, stdout), 0;
    if (argc != 4) return fail("decode needs IN.mag and OUT.png (see 'magconv decode --help')");
    mag::DecodedMag decoded;
    std::string error;
    if (!mag::read_mag_file(argv[2], decoded, error)) return fail(error);
    pngio::Image png;
    png.indexed = true;
    png.width = decoded.image.width;
    png.height = decoded.image.height;
    png.pixels = decoded.image.pixels;
    for (const pc98::Rgb4& c : decoded.image.palette)
        png.palette.push_back(pngio::Rgb8{pc98::to_8bit(c.red), pc98::to_8bit(c.green), pc98::to_8bit(c.blue)});
    if (decoded.image.x1 != 0 || decoded.image.y1 != 0) {
        png.has_offset = true;
        png.offset_x = decoded.image.x1;
        png.offset_y = decoded.image.y1;
    }
    if (!pngio::write_palette_png(argv[3], png, error)) return fail(error);
    return 0;
}

int run_encode(int argc, char** argv) {
    if (wants_help(argc, argv)) return std::fputs(kEncodeHelp, stdout), 0;
    std::vector<std::string> files;
    std::string comment;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--comment") == 0) {
            if (i + 1 >= argc) return fail("--comment needs a text");
            if (!convert("CP932", "UTF-8", argv[++i], comment))
                return fail("the comment cannot be written in Shift_JIS");
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return fail(std::string("unknown option '") + argv[i] + "' (see 'magconv encode --help')");
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return fail("encode needs IN.png and OUT.mag (see 'magconv encode --help')");
    pngio::Image png;
    std::string error;
    // The size is checked from the header, so a small file claiming a huge picture costs
    // no pixel buffer.
    const auto on_screen = [&](const pngio::Image& header, std::string& why) {
        return magconv::fits_screen(header, files[0], why);
    };
    if (!pngio::read_png(files[0], png, error, on_screen)) return fail(error);

    mag::IndexedImage image;
    if (!magconv::png_to_mag_image(png, files[0], image, error)) return fail(error);
    const std::vector<std::uint8_t> bytes = mag::encode_mag(image, comment);
    if (bytes.empty()) return fail("'" + files[0] + "' cannot be encoded as a MAG picture");
    if (const pc98::WriteStatus status = pc98::write_whole_file(files[1].c_str(), bytes); status != pc98::WriteStatus::ok)
        return fail(pc98::describe_write(status, files[1]));
    mag::MagFile stored;
    if (mag::parse_mag_layout(bytes, stored) == mag::MagError::none && stored.data.size() > mag::kMaxDataBytes)
        std::fprintf(stderr,
                     "magconv: warning: '%s' has %zu bytes of picture data; the programs load at most %zu\n",
                     files[1].c_str(), stored.data.size(), mag::kMaxDataBytes);
    return 0;
}

int run_info(int argc, char** argv) {
    if (wants_help(argc, argv)) return std::fputs(kInfoHelp, stdout), 0;
    if (argc != 3) return fail("info needs IN.mag (see 'magconv info --help')");
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!mag::read_whole_file(argv[2], bytes, error)) return fail(error);
    mag::MagFile file;
    if (mag::parse_mag_layout(bytes, file) != mag::MagError::none)
        return fail(std::string("File '") + argv[2] + "' is " + mag::describe(mag::MagError::not_mag));
    const mag::MagHeader& h = file.header;
    const std::string comment(file.comment.begin(), file.comment.end());
    const std::size_t data_size = file.data.size();
    std::printf("file: %s\n", argv[2]);
    std::printf("comment: %s\n", comment_as_utf8(comment).c_str());
    std::printf("header at file offset: %zu\n", bytes.size() - data_size - mag::kHeaderSize);
    std::printf("machine: %02Xh  exflag: %02Xh  screen mode: %02Xh (%s)\n", h.machine, h.exflag, h.scrnmode,
                (h.scrnmode & 0x80) ? "256 colours" : "16 colours");
    std::printf("rectangle: x1 %d y1 %d x2 %d y2 %d (%d x %d pixels)\n", h.x1, h.y1, h.x2, h.y2, h.x2 - h.x1 + 1,
                h.y2 - h.y1 + 1);
    std::printf("flag A: offset %d\n", h.flag_a_offset);
    std::printf("flag B: offset %d, size %d\n", h.flag_b_offset, h.flag_b_size);
    std::printf("pixels: offset %d, size %d\n", h.pixel_offset, h.pixel_size);
    std::printf("data after header: %zu bytes\n", data_size);
    std::printf("palette (red green blue, 0-15):");
    for (int i = 0; i < 16; ++i) {
        const pc98::Rgb4 c = h.palette_entry(i);
        std::printf("%s%2d: %2d %2d %2d", i % 4 == 0 ? "\n  " : "   ", i, c.red, c.green, c.blue);
    }
    std::printf("\n");
    mag::DecodedMag decoded;
    if (const mag::MagError decode = mag::decode_mag(bytes, decoded); decode == mag::MagError::none)
        std::printf("decodes: yes, %d x %d at (%d,%d)\n", decoded.image.width, decoded.image.height,
                    decoded.image.x1, decoded.image.y1);
    else
        std::printf("decodes: no (%s)\n", mag::describe(decode));
    return 0;
}

int run(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") return std::fputs(kUsage, stdout), 0;
    if (command == "decode") return run_decode(argc, argv);
    if (command == "encode") return run_encode(argc, argv);
    if (command == "info") return run_info(argc, argv);
    return fail("unknown command '" + std::string(command) + "' (see 'magconv --help')");
}

}  // namespace

int main(int argc, char** argv) { return tools::run_command("magconv", 1, run, argc, argv); }
