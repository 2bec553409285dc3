// magconv: converts MAG pictures to palette PNGs and back, and shows a MAG file's header.

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "magload/mag_encoder.h"
#include "tools/common/png_image.h"
#include "tools/common/command_line.h"
#include "tools/common/same_file.h"
#include "tools/common/shown_text.h"
#include "tools/magconv/colour_reduction.h"
#include "tools/magconv/png_to_mag.h"
#include "tools/magconv/specks.h"

namespace {

// Turns MAG pictures into palette PNGs and back, and prints what a MAG file's header says. The
// command table at the end pairs each command with its help text and its function, and
// tools::run_tool is handed that table. Each function checks its arguments before it opens a file
// and returns the exit code, through wrong_usage for a bad command line and fail for the rest.
// Encoding works on one indexed image, which is reduced or taken over as it is, then encoded,
// measured and written; the reports on colours and specks come only after the file is written.
constexpr const char* kUsage =
    "usage: magconv decode IN.mag OUT.png\n"
    "       magconv encode IN.png OUT.mag [--comment TEXT] [--force] [--colours [--lamp COLOUR ...] [--specks surround|join]]\n"
    "       magconv info IN.mag\n"
    "Run 'magconv COMMAND --help' for one command.\n";
// The factor 17 spreads 0..15 evenly over 0..255 (10 gives 170, 15 gives 255).
constexpr const char* kDecodeHelp =
    "usage: magconv decode IN.mag OUT.png\n"
    "Writes the picture as a palette PNG of its own rectangle: 16 entries (the MAG\n"
    "palette's 4-bit components times 17), each pixel value the colour index. A picture\n"
    "that does not start at (0,0) keeps its position in the PNG's oFFs chunk.\n";
// The numbers in this text are typed out, not taken from the constants, so a change to kMaxLamps,
// kShadeSteps or mag::kMaxDataBytes has to be made here too. Lamps count from 1 here but from 0 in
// the code: the first lamp takes colours 8 and 0, the eighth 15 and 7.
constexpr const char* kEncodeHelp =
    "usage: magconv encode IN.png OUT.mag [--comment TEXT] [--force] [--colours [--lamp COLOUR ...] [--specks surround|join]]\n"
    "Reads a palette PNG of up to 16 entries (pixel value = colour index) or any other PNG\n"
    "with at most 16 distinct colours after rounding each component to 4 bits (indices\n"
    "then follow the order in which the colours first appear). The picture is placed at\n"
    "the PNG's oFFs position, or at (0,0), and must fit the 640x400 screen; transparency\n"
    "is composited on black. A PNG whose image data hold more than its size is refused.\n"
    "A picture whose data come out larger than the programs load (131069 bytes) is not\n"
    "written.\n"
    "--comment TEXT  the file's comment (UTF-8, stored as Shift_JIS)\n"
    "--force         write a picture larger than the programs load all the same\n"
    "--colours       reduce any picture (a photo, anti-aliased text) to the palette rule\n"
    "                of the lamps: each lamp colour k (1..8) named by --lamp becomes\n"
    "                colour 7 + k, its lit look, and colour k - 1, its dark look; the\n"
    "                rest of the picture gets the remaining colours below 8. A colour\n"
    "                within 2 steps (of 16) of a lamp colour in each component is taken\n"
    "                as a shade of that lamp. Prints the palette with each colour's role\n"
    "                and pixels.\n"
    "--lamp COLOUR   a lamp colour, RRGGBB or RGB in hexadecimal (RGB: 4 bits each),\n"
    "                optionally :DARK for its dark look (otherwise 3/8 of the lit one);\n"
    "                up to 8, in the order of the colours they take\n"
    "--specks RULE   what becomes of a speck, a few pixels of lamp colour (at most 40)\n"
    "                that anti-aliasing cut off inside a lamp, which the lamp's seed\n"
    "                does not reach: join (the default) keeps it as drawn and lists it,\n"
    "                for a hot-spot line of its lamp's number at its place; surround\n"
    "                gives it the colour around it (and so the inside of a small O)\n";
constexpr const char* kInfoHelp =
    "usage: magconv info IN.mag\n"
    "Shows the header fields, the picture's size and the comment (as UTF-8, its control\n"
    "bytes escaped as \\x1b and so on, a backslash as \\\\).\n";

using tools::fail;
using tools::wrong_usage;

// Converts between Shift_JIS (as the MAG comment holds it) and UTF-8. False when the
// text cannot be converted.
bool convert(const char* to, const char* from, std::string_view text, std::string& out) {
    // The target encoding comes before the source, as with iconv_open. Any result but `done`
    // counts as failure.
    return pc98::convert_text(to, from, text, out, false) == pc98::Conversion::done;
}

// argv[1] is the command itself, so the two file names make argc 4.
int run_decode(int argc, char** argv) {
    if (argc != 4) return wrong_usage("decode needs IN.mag and OUT.png (see 'magconv decode --help')");
    // Tested before anything is read, so that the output can never replace the picture it is made
    // from.
    if (tools::names_same_file(argv[3], argv[2])) return fail(tools::same_file_refusal(argv[3], argv[2]));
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
    // The position is written only when it is not (0,0), which is also where encode places a PNG
    // without one, so the picture returns to its place either way.
    if (decoded.image.x1 != 0 || decoded.image.y1 != 0) {
        png.has_offset = true;
        png.offset_x = decoded.image.x1;
        png.offset_y = decoded.image.y1;
    }
    if (!pngio::write_palette_png(argv[3], png, error)) return fail(error);
    return 0;
}

// The palette that --colours laid out, one line a colour: its components, its role and
// how many pixels have it.
void print_palette_roles(const mag::IndexedImage& image, std::size_t lamps) {
    // The mask keeps the index inside the 16 counters whatever a pixel byte holds.
    std::array<std::size_t, 16> pixels{};
    for (const std::uint8_t p : image.pixels) ++pixels[p & 15];
    for (std::size_t i = 0; i < 16; ++i) {
        const pc98::Rgb4& c = image.palette[i];
        std::string role;
        // The order of the tests matters: `i >= 8` comes first so that the unsigned `i - 8` cannot
        // wrap. With three lamps, 8 to 10 are lit looks, 0 to 2 dark looks, 11 to 15 unused and 3
        // to 7 the picture's. The second test cannot catch a colour from 8 up, since
        // lamp_colours_problem allows at most eight lamps.
        if (i >= 8 && i - 8 < lamps) {
            role = "lamp colour " + std::to_string(i - 7) + ", lit";
        } else if (i < lamps) {
            role = "lamp colour " + std::to_string(i + 1) + ", dark";
        } else if (i >= 8) {
            // The reduction fills these entries with a copy of the colour eight below and maps no
            // pixel to them.
            role = "not used (the lit form of colour " + std::to_string(i - 8) + ")";
        } else {
            role = pixels[i] == 0 ? "not used" : "picture";
        }
        std::printf("colour %2zu: %2d %2d %2d  %s, %zu pixels\n", i, c.red, c.green, c.blue, role.c_str(), pixels[i]);
    }
}

// What became of the specks: their count, and with join each one's place, where a
// hot-spot line of the lamp around it joins it to that lamp.
void print_specks(const std::vector<magconv::Speck>& specks, magconv::SpeckRule rule, const mag::IndexedImage& image) {
    std::size_t pixels = 0;
    for (const magconv::Speck& s : specks) pixels += static_cast<std::size_t>(s.pixels);
    const std::string counted = std::to_string(specks.size()) + (specks.size() == 1 ? " speck (" : " specks (") +
                                std::to_string(pixels) + (pixels == 1 ? " pixel)" : " pixels)");
    // The surround rule has already recoloured the specks, so the user has nothing left to do and
    // their places are not listed.
    if (rule == magconv::SpeckRule::surround) {
        std::printf("specks: %s given the colour around them\n", counted.c_str());
        return;
    }
    std::printf("specks: %s kept as drawn; each needs a hot-spot line of the lamp around it at its place\n",
                counted.c_str());
    // A speck's place counts from the picture's corner, and the picture's own position is added to
    // give screen coordinates: a speck at (12,5) in a picture at (100,40) is shown at (112,45).
    for (const magconv::Speck& s : specks)
        std::printf("speck at (%d,%d): %d pixel%s\n", image.x1 + s.x, image.y1 + s.y, s.pixels, s.pixels == 1 ? "" : "s");
}

// Reads the whole command line first, then checks how the options fit together, and only then
// opens the input. The output is written in one step near the end, so a refusal before that leaves
// no new file behind.
int run_encode(int argc, char** argv) {
    std::vector<std::string> files;
    std::string comment;
    bool force = false, reduce = false, speck_rule_given = false;
    magconv::SpeckRule speck_rule = magconv::SpeckRule::join;
    std::vector<magconv::LampColour> lamps;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--force") == 0) {
            force = true;
        } else if (std::strcmp(argv[i], "--colours") == 0) {
            reduce = true;
        } else if (std::strcmp(argv[i], "--lamp") == 0) {
            if (i + 1 >= argc) return wrong_usage("--lamp needs a colour (see 'magconv encode --help')");
            // `++i` steps onto the option's value, so the message below quotes the value, not the
            // option. It also keeps the loop from taking the value for a file name. Each --lamp
            // adds to the list, and its position there decides the pair of colours it gets.
            const std::optional<magconv::LampColour> lamp = magconv::parse_lamp_colour(argv[++i]);
            if (!lamp)
                return wrong_usage(std::string("--lamp takes RRGGBB or RGB in hexadecimal, optionally :DARK; not '") +
                                   argv[i] + "'");
            lamps.push_back(*lamp);
        } else if (std::strcmp(argv[i], "--specks") == 0) {
            if (i + 1 >= argc) return wrong_usage("--specks needs surround or join (see 'magconv encode --help')");
            const std::optional<magconv::SpeckRule> rule = magconv::parse_speck_rule(argv[++i]);
            if (!rule) return wrong_usage(std::string("--specks takes surround or join, not '") + argv[i] + "'");
            speck_rule = *rule;
            // Remembered apart from the rule, because `join` given by the user looks the same as
            // the default and must still be refused without --colours.
            speck_rule_given = true;
        } else if (std::strcmp(argv[i], "--comment") == 0) {
            if (i + 1 >= argc) return wrong_usage("--comment needs a text");
            // Converted here, so a comment that Shift_JIS cannot hold stops the run before any
            // file is touched. If the option is repeated, each text is converted into the same
            // string.
            if (!convert("CP932", "UTF-8", argv[++i], comment))
                return fail("the comment cannot be written in Shift_JIS");
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return wrong_usage(std::string("unknown option '") + argv[i] + "' (see 'magconv encode --help')");
        } else {
            files.push_back(argv[i]);
        }
    }
    // Counted after the loop, so options may stand before, between or after the two names.
    if (files.size() != 2) return wrong_usage("encode needs IN.png and OUT.mag (see 'magconv encode --help')");
    // Tested only now because --colours may come after --lamp on the command line.
    if (!lamps.empty() && !reduce) return wrong_usage("--lamp needs --colours (see 'magconv encode --help')");
    if (speck_rule_given && !reduce) return wrong_usage("--specks needs --colours (see 'magconv encode --help')");
    // The reduction makes the same check, but here it is reported as wrong usage and before the
    // picture is read. Without lamps there is no problem to find.
    if (const std::string problem = magconv::lamp_colours_problem(lamps); !problem.empty())
        return wrong_usage("--lamp: " + problem);
    if (tools::names_same_file(files[1], files[0])) return fail(tools::same_file_refusal(files[1], files[0]));
    pngio::Image png;
    std::string error;
    // The size is checked from the header, so a small file claiming a huge picture costs
    // no pixel buffer.
    const auto on_screen = [&](const pngio::Image& header, std::string& why) {
        // The same test reduce_to_palette_rule makes again on the picture once it is read.
        return magconv::fits_screen(header, files[0], why);
    };
    if (!pngio::read_png(files[0], png, error, on_screen)) return fail(error);

    mag::IndexedImage image;
    std::vector<magconv::Speck> specks;
    if (reduce) {
        if (!magconv::reduce_to_palette_rule(png, files[0], lamps, image, error)) return fail(error);
        // Specks are looked for in the reduced picture, since they are defined by lamp colours,
        // which exist only after the reduction. The list is kept for the report even when the rule
        // then recolours them.
        specks = magconv::find_specks(image);
        if (speck_rule == magconv::SpeckRule::surround) magconv::surround_specks(image, specks);
    } else if (!magconv::png_to_mag_image(png, files[0], image, error)) {
        return fail(error);
    }
    // An empty result is the encoder's only sign of failure, so it must be tested before the bytes
    // are used.
    const std::vector<std::uint8_t> bytes = mag::encode_mag(image, comment);
    if (bytes.empty()) return fail("'" + files[0] + "' cannot be encoded as a MAG picture");
    // The programs refuse a picture whose data do not fit their buffer; such a file is
    // written only when asked for.
    mag::MagFile stored;
    std::size_t data_size = 0;
    // The finished file is parsed again to learn the size of its data, because the limit applies
    // to what follows the header and not to the comment in front of it.
    if (mag::parse_mag_layout(bytes, stored) == mag::MagError::none) data_size = stored.data.size();
    // The limit itself still loads: 131069 bytes pass, 131070 do not.
    const bool too_large = data_size > mag::kMaxDataBytes;
    const std::string size_text = std::to_string(data_size) + " bytes of picture data; the programs load at most " +
                                  std::to_string(mag::kMaxDataBytes);
    if (too_large && !force)
        return fail("'" + files[1] + "' would have " + size_text + " (nothing written; --force writes it all the same)");
    if (const pc98::WriteResult written = pc98::write_whole_file(files[1].c_str(), bytes); !written.ok())
        return fail(pc98::describe_write(written, files[1]));
    // Goes to stderr, apart from the colour and speck report on stdout, and only after the write
    // has succeeded.
    if (too_large) std::fprintf(stderr, "magconv: '%s' has %s (written as --force asks)\n", files[1].c_str(), size_text.c_str());
    if (reduce) {
        print_palette_roles(image, lamps.size());
        print_specks(specks, speck_rule, image);
    }
    return 0;
}

// Needs only a readable layout. The header is shown even for a picture that does not decode, which
// makes the command useful for finding out why.
int run_info(int argc, char** argv) {
    if (argc != 3) return wrong_usage("info needs IN.mag (see 'magconv info --help')");
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!mag::read_whole_file(argv[2], bytes, error)) return fail(error);
    mag::MagFile file;
    if (mag::parse_mag_layout(bytes, file) != mag::MagError::none)
        return fail(std::string("File '") + argv[2] + "' is " + mag::describe(mag::MagError::not_mag));
    const mag::MagHeader& h = file.header;
    // Still the raw bytes of the file; shown_text turns them into UTF-8 and escapes control bytes,
    // so a comment cannot send commands to the terminal.
    const std::string comment(file.comment.begin(), file.comment.end());
    const std::size_t data_size = file.data.size();
    std::printf("file: %s\n", argv[2]);
    std::printf("comment: %s\n", tools::shown_text(comment, tools::TextEncoding::shift_jis_first).c_str());
    // The comment in front of the header varies in length, so the offset is found from the end:
    // the data run from the header to the end of the file, and taking both sizes from the file's
    // leaves the header's start.
    std::printf("header at file offset: %zu\n", bytes.size() - data_size - mag::kHeaderSize);
    // Bit 7 of the screen mode tells 256 colours from 16.
    std::printf("machine: %02Xh  exflag: %02Xh  screen mode: %02Xh (%s)\n", h.machine, h.exflag, h.scrnmode,
                (h.scrnmode & 0x80) ? "256 colours" : "16 colours");
    // x2 and y2 are the last column and row inside the picture, hence the + 1: x1 0 and x2 639
    // make 640 pixels.
    std::printf("rectangle: x1 %d y1 %d x2 %d y2 %d (%d x %d pixels)\n", h.x1, h.y1, h.x2, h.y2, h.x2 - h.x1 + 1,
                h.y2 - h.y1 + 1);
    std::printf("flag A: offset %d\n", h.flag_a_offset);
    std::printf("flag B: offset %d, size %d\n", h.flag_b_offset, h.flag_b_size);
    std::printf("pixels: offset %d, size %d\n", h.pixel_offset, h.pixel_size);
    std::printf("data after header: %zu bytes\n", data_size);
    std::printf("palette (red green blue, 0-15):");
    for (int i = 0; i < 16; ++i) {
        const pc98::Rgb4 c = h.palette_entry(i);
        // Starts a new row before entries 0, 4, 8 and 12, giving four rows of four.
        std::printf("%s%2d: %2d %2d %2d", i % 4 == 0 ? "\n  " : "   ", i, c.red, c.green, c.blue);
    }
    std::printf("\n");
    // A full decode as a last test, since a header can be read while the data behind it are
    // damaged. Its failure is part of the answer, so the command still returns 0.
    mag::DecodedMag decoded;
    if (const mag::MagError decode = mag::decode_mag(bytes, decoded); decode == mag::MagError::none)
        std::printf("decodes: yes, %d x %d at (%d,%d)\n", decoded.image.width, decoded.image.height,
                    decoded.image.x1, decoded.image.y1);
    else
        std::printf("decodes: no (%s)\n", mag::describe(decode));
    return 0;
}

// Each entry holds the command's name, the text for its --help and the function that runs it; a
// new command needs a line here and one in kUsage.
constexpr tools::Subcommand kCommands[] = {
    {"decode", kDecodeHelp, run_decode},
    {"encode", kEncodeHelp, run_encode},
    {"info", kInfoHelp, run_info},
};

}  // namespace

int main(int argc, char** argv) { return tools::run_tool({"magconv", kUsage, kCommands}, argc, argv); }
