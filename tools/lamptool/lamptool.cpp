// lamptool: for people who make their own panels. Builds the mask file of a scene from
// its picture and hot-spot file, shows a mask file as text, draws a scene with chosen
// lamps lit, checks a scene for seeds, lines and lamp colour that will not do what was
// meant, and prints a hot-spot template of a program's lamps.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lcdisp/hotspot.h"
#include "lcdisp/lamp_check.h"
#include "lcdisp/lcdisp.h"
#include "lcdisp/mask_format.h"
#include "lcdisp/scene_build.h"
#include "lcdisp/scene_files.h"
#include "lcdisp/stray_lamp_colour.h"
#include "lcdisp/tile_walk.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "programs/program_list.h"
#include "tools/common/command_line.h"
#include "tools/common/same_file.h"
#include "tools/common/shown_text.h"
#include "tools/lamptool/hot_spot_template.h"
#include "tools/lamptool/listed.h"
#include "tools/lamptool/stray_report.h"

namespace {

// Runs five commands over a scene's picture, hot-spot file and mask file. Building and checking
// share one path: the picture is drawn on page 0, its intensity plane is copied, and the hot-spot
// text is grown through that copy into a chain of lamps, with a record kept of each line. The
// picture therefore has to be loaded before any lamp is grown. Preview prefers the stored mask
// file and grows lamps only when it has none to use, while dump reads a mask file without any
// picture. Each command returns the exit status of the tool.
constexpr const char* kUsage =
    "usage: lamptool build BASE\n"
    "       lamptool dump FILE.msk\n"
    "       lamptool preview BASE OUT.png [--lit N ...] [--all] [--stray]\n"
    "       lamptool check BASE\n"
    "       lamptool template " LAMPPANEL_PROGRAM_CHOICE "\n"
    "Run 'lamptool COMMAND --help' for one command.\n";
constexpr const char* kBuildHelp =
    "usage: lamptool build BASE\n"
    "In the current folder, reads BASE.mag and BASE.hsp, grows every lamp from its seed\n"
    "as the programs do and writes BASE.msk (replacing any older one). Prints one line\n"
    "per lamp, in hot-spot order: number, tiles, pixels and bounding box.\n";
constexpr const char* kDumpHelp =
    "usage: lamptool dump FILE.msk\n"
    "Shows the records of a mask file as text, in file order: each record's head\n"
    "(tile count, lamp number, the stored mask and next fields) and its tiles (offset,\n"
    "position and the 16 row words). Says where a file that the programs would refuse\n"
    "goes wrong; exit status 1 then.\n";
constexpr const char* kPreviewHelp =
    "usage: lamptool preview BASE OUT.png [--lit N ...] [--all] [--stray]\n"
    "Draws the scene of BASE.mag as a palette PNG with the named lamps lit and every\n"
    "other lamp dark. The lamps come from BASE.msk when it can be read, otherwise they\n"
    "are grown from BASE.hsp (nothing is written then).\n"
    "--lit N ...  light lamp number N (several numbers may follow; may be repeated)\n"
    "--all        light every lamp\n"
    "--stray      mark lamp colour that no lamp switches (an RGBA PNG then): holes\n"
    "             inside lamps in magenta, lamp colour outside every lamp in cyan,\n"
    "             each area framed\n";
// The limits 189, 199 and fifty are typed into this text, so a change to one of them elsewhere has
// to be repeated here.
constexpr const char* kCheckHelp =
    "usage: lamptool check BASE\n"
    "Builds the lamps of BASE.mag and BASE.hsp in memory and warns about: hot-spot lines\n"
    "that are skipped (with their line numbers and why), lines longer than 189\n"
    "characters, seeds on pixels whose intensity bit is clear, a hot-spot file that gives\n"
    "no lamp, different lamp numbers that got the same region, regions near or over the\n"
    "199-tile limit, holes: lamp-coloured pixels enclosed by a lamp that its region\n"
    "does not hold (the inside of a letter; fifty listed, the rest counted), and a\n"
    "BASE.msk that no longer matches. Skipped lines are shown with their control bytes\n"
    "escaped (\\x1b) and a backslash as \\\\; a line may end in LF, CR LF or CR.\n"
    "Lamp-coloured pixels outside every lamp are listed as notes. Lines starting with\n"
    "'#' are comments. Exit status 0 without warnings, 1 with.\n";
constexpr const char* kTemplateHelp =
    "usage: lamptool template " LAMPPANEL_PROGRAM_CHOICE "\n"
    "Prints a hot-spot file for the program's scene that lists every lamp the program\n"
    "switches, one line each with its number and meaning, for you to fill in with the\n"
    "seed positions: replace \"x y\" on each line.\n";

using tools::fail;
using tools::wrong_usage;

// The chain of the mask file at `path`, read and parsed as the programs do. `exists`
// tells whether a regular file (or a link to one) is there; a folder or device counts
// as none.
std::unique_ptr<MaskInfo> read_mask_file(const std::string& path, bool& exists) {
    // A null result has two meanings, told apart by `exists`: no regular file could be read, or
    // one was read and the parser refused it. The reason for a refusal is dropped here; the dump
    // command is the one that explains it.
    std::vector<std::uint8_t> bytes;
    bool complete = false;
    exists = pc98::read_regular_file_start(path.c_str(), mask_format::kMaxFileBytes, bytes, complete) ==
             pc98::ReadStatus::ok;
    mask_format::MaskError error = mask_format::MaskError::none;
    return exists ? mask_format::parse_mask_file(bytes, error) : nullptr;
}

// Draws the scene's picture on page 0 of a headless machine, as the loader does, and
// keeps a copy of its intensity plane.
bool load_picture(const SceneFiles& files, std::vector<std::uint8_t>& intensity) {
    pc98::use_headless_machine();
    InitializeGraphics();
    if (!draw_scene_picture(files)) return false;
    const std::uint8_t* plane = graphics_plane(3);
    // A copy, not the pointer, because preview later switches lamps on the same page, while
    // growth, checks and the search for stray colour need the picture as it was drawn.
    intensity.assign(plane, plane + kPlaneBytes);
    return true;
}

// Why the picture cannot be used. A scene is named by its base, and a newcomer often
// names one of its files instead (`lamptool check panel.mag`): the message then says
// which name to give.
std::string unreadable_picture(const std::string& base, const SceneFiles& files) {
    std::string message = "cannot read the picture " + files.picture;
    // An empty base leaves just the suffixes, so their spelling stays in scene_files alone.
    const SceneFiles suffixes = scene_files("");
    for (const std::string& suffix : {suffixes.picture, suffixes.hot_spots, suffixes.mask}) {
        // The base must be longer than the suffix, or a base that is nothing but a suffix would
        // lead to advice with an empty name. With a picture suffix of ".mag", "panel.mag" leads to
        // the advice "panel".
        if (base.size() > suffix.size() && base.ends_with(suffix)) {
            message += " (a scene is named without its file's suffix: " + base.substr(0, base.size() - suffix.size()) + ")";
            break;
        }
    }
    return message;
}

// Size and bounding box of one lamp. The box starts inside out (left edge at the screen's width,
// right edge at -1), so the first pixel sets all four edges without a special case. With no pixel
// it stays inside out and must not be shown.
struct Extent {
    int tiles = 0;
    long pixels = 0;
    int x0 = kScreenWidth, y0 = kScreenHeight, x1 = -1, y1 = -1;
};

// The tile count comes from the node, while pixels and box are gathered by visiting the pixels of
// its tiles; both box corners are inclusive.
Extent extent_of(const MaskInfo& m) {
    Extent e;
    e.tiles = m.size;
    for_each_tile_pixel(m, [&](int x, int y) {
        ++e.pixels;
        e.x0 = std::min(e.x0, x);
        e.x1 = std::max(e.x1, x);
        e.y0 = std::min(e.y0, y);
        e.y1 = std::max(e.y1, y);
    });
    return e;
}

// Testing for zero pixels keeps the inside-out starting box of an empty Extent from being printed.
// Even the widest values of all six fields fit in the 160 characters.
std::string describe(const Extent& e) {
    char text[160];
    if (e.pixels == 0) {
        std::snprintf(text, sizeof text, "%d tiles, 0 pixels", e.tiles);
    } else {
        std::snprintf(text, sizeof text, "%d tiles, %ld pixels, box (%d,%d)-(%d,%d)", e.tiles, e.pixels,
                      e.x0, e.y0, e.x1, e.y1);
    }
    return text;
}

// Everything a build tells about its lines, in hot-spot order.
struct LineRecord {
    // Its node refers to a lamp in the chain that Built owns, so a record's node must not be used
    // once that chain is gone. An accepted line with a null node is one whose region could not be
    // turned into a lamp.
    HotSpotOutcome outcome;
    bool blank = false;
    bool continuation = false;  // a later piece of a line longer than 189 characters
    std::string text;
    bool comment = false;  // starts with '#': never three numbers, so the programs skip it
};

struct BuildLog {
    std::vector<LineRecord> lines;
    int last_line = 0;
};

// The result of growing a hot-spot file. The chain is null when no line gave a lamp, which is not
// a failure of build_lamps: callers have to test for it themselves.
struct Built {
    std::unique_ptr<MaskInfo> chain;
    BuildLog log;
    bool stopped = false;  // a region could not become a node
};

// Grows every lamp of the hot-spot file through `intensity`. False when the file cannot
// be read.
bool build_lamps(const SceneFiles& files, const std::vector<std::uint8_t>& intensity, Built& built) {
    std::vector<std::uint8_t> bytes;
    if (!read_hot_spots(files, bytes)) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Work plane for the growth, kept apart from the intensity copy so that the copy stays
    // unchanged for the checks that follow; it is dropped on return.
    std::vector<std::uint8_t> dest(kPlaneBytes);
    // The observer captures nothing and gets its state through the void pointer instead. Line
    // numbers start at 1, so a previous line of 0 keeps the first piece from counting as a
    // continuation.
    struct Context {
        BuildLog* log;
        int previous_line;
    } context{&built.log, 0};
    auto observe = [](void* c, const HotSpotOutcome& o) {
        auto* ctx = static_cast<Context*>(c);
        LineRecord r{o, false, o.line_number == ctx->previous_line, {}};
        ctx->previous_line = o.line_number;
        ctx->log->lines.push_back(r);
    };
    built.chain.reset(build_chain_from_hot_spots(text, intensity.data(), dest.data(), observe, &context));
    for (const LineRecord& r : built.log.lines)
        if (r.outcome.line.status == hotspot::LineStatus::accepted && r.outcome.node == nullptr) built.stopped = true;

    // The text of each piece, for messages and to tell blank lines from others.
    hotspot::MemoryPieceReader reader(text);
    // A second pass over the same text pairs the k-th piece with the k-th record. This holds only
    // while the observer is called once for each piece, in order, and the growth splits the text
    // as this reader does. When growth stopped early there are fewer records than pieces, and the
    // loop ends with the records.
    std::string_view piece;
    std::size_t k = 0;
    while (k < built.log.lines.size() && reader.next(piece)) {
        LineRecord& r = built.log.lines[k++];
        const std::size_t first = piece.find_first_not_of(" \t\r\n\v\f");
        r.blank = first == std::string_view::npos;
        // A later piece of a long line is not taken for a comment even if it begins with '#',
        // because that character then stands in the middle of the person's line.
        r.comment = !r.blank && !r.continuation && piece[first] == '#';
        while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
        // The text is copied because `piece` looks into `bytes`, which is gone when this function
        // returns.
        r.text = piece;
    }
    return true;
}

// Nodes of a chain built from hot-spot lines, in hot-spot order.
std::vector<const MaskInfo*> in_file_order(const MaskInfo* chain) {
    std::vector<const MaskInfo*> nodes;
    for (; chain != nullptr; chain = chain->next) nodes.push_back(chain);
    // Each new lamp is put in front of the chain, so the head belongs to the last line. Lines for
    // lamps 5, 7 and 9 give the chain 9, 7, 5, and the reversal restores 5, 7, 9.
    std::reverse(nodes.begin(), nodes.end());
    return nodes;
}

// The picture and the hot-spot file grown into lamps, as the loader grows them; a
// failure's status (after its message) when either cannot be read.
int grow_lamps(const std::string& base, const SceneFiles& files, std::vector<std::uint8_t>& intensity, Built& built) {
    if (!load_picture(files, intensity)) return fail(unreadable_picture(base, files));
    if (!build_lamps(files, intensity, built)) return fail("cannot open " + files.hot_spots);
    return tools::kSuccess;
}

int command_build(const std::string& base) {
    const SceneFiles files = scene_files(base);
    std::vector<std::uint8_t> intensity;
    Built built;
    if (const int status = grow_lamps(base, files, intensity, built); status != tools::kSuccess) return status;
    std::fflush(stdout);
    for (const LineRecord& r : built.log.lines) {
        const HotSpotOutcome& o = r.outcome;
        // Skipped lines pass without a word here; telling why they were skipped is left to the
        // check command.
        if (o.line.status != hotspot::LineStatus::accepted) continue;
        if (o.node == nullptr) {
            std::printf("\nlamp %d (line %d, seed %d,%d): region over %d tiles; the lines after it are not used\n",
                        o.line.n, o.line_number, o.line.x, o.line.y, kMaxTilesPerLamp);
            continue;
        }
        std::printf("lamp %d (line %d, seed %d,%d): %s\n", o.line.n, o.line_number, o.line.x, o.line.y,
                    describe(extent_of(*o.node)).c_str());
    }
    // Returning before SaveMask leaves an existing mask file as it was.
    if (!built.chain) return fail(files.hot_spots + " gives no lamp; nothing written");
    // Pushes the lamp lines out before the file is written, so they stay ahead of a failure
    // message on another stream.
    std::fflush(stdout);
    if (SaveMask(built.chain.get(), files.mask.c_str()) != 0) return fail("cannot write " + files.mask);
    std::printf("%zu lamps written to %s\n", in_file_order(built.chain.get()).size(), files.mask.c_str());
    // After a region over the tile limit, the lamps grown before it are still written, but status
    // 1 tells a script that the file does not hold all of them.
    return built.stopped ? 1 : 0;
}

// Shows a mask file record by record, through the programs' own parser: records from
// the start, nothing after the record that ends the chain.
int command_dump(const std::string& path) {
    using namespace mask_format;
    std::vector<std::uint8_t> bytes;
    bool complete = false;
    std::uint64_t file_size = 0;
    const pc98::ReadStatus status = pc98::read_regular_file_start(path.c_str(), kMaxFileBytes, bytes, complete, &file_size);
    if (status == pc98::ReadStatus::read_error) return fail("cannot read " + path);
    if (status != pc98::ReadStatus::ok) return fail("cannot open " + path + ": " + pc98::describe(status));

    MaskRecord r;
    int record = 0;
    long tiles_total = 0;
    std::string problem;
    // Each record starts where the one before it ended, so its size has to be known before the
    // walk can go on. That is why a fault in a record ends the loop instead of moving to the next
    // one.
    for (std::size_t at = 0;; ++record, at = r.end()) {
        const MaskError error = parse_record(bytes, at, r);
        // Tested before the printing below, because without a whole head there are no fields to
        // show. The other faults come after it, so the head with the bad value is still seen.
        if (error == MaskError::head_cut_short) {
            problem = "the file ends inside the head of record " + std::to_string(record) +
                      " (a record whose next field is zero was expected before the end)";
            break;
        }
        std::printf("record %d at byte %zu: %d tiles, lamp %d, mask %08x, next %08x%s\n", record, at, r.size, r.number,
                    r.mask, r.next, r.last() ? " (last)" : "");
        // A tile count out of range leaves no way to tell where the record ends, so neither its
        // tiles nor a later record is looked at.
        if (error == MaskError::bad_tile_count) {
            problem = "record " + std::to_string(record) + " has a tile count of " + std::to_string(r.size) +
                      " (0.." + std::to_string(kMaxTiles) + " expected)";
            break;
        }
        if (error == MaskError::no_tile_array) {
            problem = "record " + std::to_string(record) +
                      " has a mask field of zero, which no writer stores (a file never written whole)";
            break;
        }
        // Counts the whole tiles really held in r.tiles, not the r.size the head claims, so a file
        // that is cut short is not read past its end. The division drops a partial tile: bytes for
        // two and a half tiles show two.
        const int shown = static_cast<int>(r.tiles.size() / kTileBytes);
        for (int i = 0; i < shown; ++i) {
            MaskData t;
            decode_tile(r.tiles.data() + kTileBytes * i, t);
            // An address is a byte offset in a plane: the remainder gives the column, at eight
            // pixels a byte, and the quotient the row. With 80 bytes to a row, address 1610 is x
            // 80, y 20.
            std::printf("  tile %3d at byte %zu: addr %5u (x %3d, y %3d)", i, at + kHeadBytes + kTileBytes * i, t.addr,
                        8 * (t.addr % kRowBytes), t.addr / kRowBytes);
            for (int j = 0; j < kTileSize; ++j) std::printf(" %04x", t.mask[j]);
            std::printf("\n");
            ++tiles_total;
        }
        // Faults within the tiles are worded only after the listing, so the tiles in front of the
        // bad one have already been shown.
        if (error == MaskError::tiles_cut_short) {
            problem = "the file ends inside tile " + std::to_string(r.bad_tile) + " of record " + std::to_string(record);
        } else if (error == MaskError::tile_outside) {
            MaskData t;
            decode_tile(r.tiles.data() + kTileBytes * r.bad_tile, t);
            problem = "tile " + std::to_string(r.bad_tile) + " of record " + std::to_string(record) + " has offset " +
                      std::to_string(t.addr) + " (at most " + std::to_string(kMaxTileAddr) + " expected)";
        } else if (error == MaskError::empty_tile) {
            problem = "tile " + std::to_string(r.bad_tile) + " of record " + std::to_string(record) +
                      " has no pixel set, which tile extraction never keeps";
        }
        // A fault has to end the walk even if the next field is not zero, since the end of a
        // faulty record is no place to start another.
        if (!problem.empty() || r.last()) break;
    }
    if (!problem.empty()) {
        std::printf("the programs refuse this file: %s\n", problem.c_str());
        return 1;
    }
    // `record` counts from zero and is not raised when the loop is left by break, hence the one
    // added here.
    std::printf("%d records, %ld tiles", record + 1, tiles_total);
    // Compared with the file's own size, because `bytes` stops at kMaxFileBytes and would hide
    // what lies beyond it.
    if (r.end() < file_size)
        std::printf(", %llu bytes after the last record (never read)", static_cast<unsigned long long>(file_size - r.end()));
    std::printf("\n");
    return 0;
}

int command_preview(const std::string& base, const std::string& out, bool all, const std::vector<int>& lit,
                    bool stray) {
    const SceneFiles files = scene_files(base);
    // All three files of the scene are protected, even one this run would not read, and before any
    // work is done. An output that does not exist yet passes, as it cannot be one of them.
    for (const std::string& input : {files.picture, files.hot_spots, files.mask})
        if (tools::names_same_file(out, input)) return fail(tools::same_file_refusal(out, input));
    std::vector<std::uint8_t> intensity;
    if (!load_picture(files, intensity)) return fail(unreadable_picture(base, files));
    bool have_mask_file = false;
    std::unique_ptr<MaskInfo> chain = read_mask_file(files.mask, have_mask_file);
    // A missing mask file and one the parser refuses are treated alike here: both lead to growing
    // the lamps, so have_mask_file is not looked at.
    if (!chain) {
        Built built;
        if (!build_lamps(files, intensity, built)) return fail("cannot open " + files.hot_spots);
        // The chain has to be moved out, or it would be freed with `built` at the closing brace.
        chain = std::move(built.chain);
    }
    // Darkening comes first so that only the chosen lamps end up lit; done after the loop, it
    // would put them out again.
    MaskAllOff(chain.get());
    for (const MaskInfo* m = chain.get(); m != nullptr; m = m->next) {
        // Matching is by number, so several lamps sharing a number all light up, and a number no
        // lamp has changes nothing.
        if (all || std::find(lit.begin(), lit.end(), m->number) != lit.end()) MaskOn(m);
    }
    std::string error;
    if (stray) {
        std::vector<int> area_of_pixel;
        // The search works on the copy taken before any lamp was switched, so its result does not
        // depend on which lamps are lit in the preview.
        const std::vector<StrayArea> areas = find_stray_lamp_colour(intensity.data(), chain.get(), &area_of_pixel);
        if (!lamptool::write_page_with_stray_marks(areas, area_of_pixel, out, error)) return fail(error);
        return 0;
    }
    // Page 0 is where load_picture drew the scene and the lamps were switched.
    if (!pc98::write_page_png(0, out, error)) return fail(error);
    return 0;
}

// What check has found so far: every warning is one line on standard output.
struct CheckReport {
    // This count decides the exit status of check, so a message that should not fail the scene
    // must be printed without warn().
    int warnings = 0;
    void warn(const std::string& text) {
        std::printf("%s\n", text.c_str());
        ++warnings;
    }
};

// The seeds as grown, in the file's order, and what the lamp checks say about them.
struct SeedChecks {
    // These point into the log's vector of lines, so the Built they come from must outlive this
    // and its log must not grow any more.
    std::vector<const LineRecord*> seeds;
    std::vector<lamp_check::Warning> checked;
    // The warnings about one lamp alone (all but shared regions), by its line.
    std::unordered_map<const LineRecord*, std::vector<lamp_check::Kind>> by_line;
};

SeedChecks check_seeds(const Built& built, const std::vector<std::uint8_t>& intensity) {
    SeedChecks c;
    std::vector<lamp_check::PlacedLamp> placed;
    for (const LineRecord& r : built.log.lines) {
        if (r.outcome.line.status != hotspot::LineStatus::accepted) continue;
        // Both lists grow together, so an index that check_lamps gives for a placed lamp is also
        // its index in `seeds`. Adding to one alone would pin warnings on the wrong lines.
        c.seeds.push_back(&r);
        placed.push_back({r.outcome.line.n, r.outcome.line.x, r.outcome.line.y, r.outcome.node});
    }
    c.checked = lamp_check::check_lamps(placed, intensity.data());
    // A warning about one lamp has that lamp at the front of its list. The key is the record and
    // not the line number, since two pieces of one long line can each give a lamp under the same
    // number.
    for (const lamp_check::Warning& w : c.checked)
        if (w.kind != lamp_check::Kind::merged) c.by_line[c.seeds[w.lamps.front()]].push_back(w.kind);
    return c;
}

// Why a line the programs do not take was skipped, and the line as a terminal may show it.
std::string skipped_line_text(const LineRecord& r) {
    // An editor that saves UTF-8 with a byte-order mark puts three bytes, invisible in
    // the message, before the first line; the programs do not read past them.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const bool marked = r.outcome.line_number == 1 && r.text.starts_with(kByteOrderMark);
    const std::string text = marked ? r.text.substr(kByteOrderMark.size()) : r.text;
    // A line of more than 60 characters is shown as its first 57 and three dots.
    const std::string shown = tools::shown_text(text, tools::TextEncoding::utf8_first, 60);
    const std::string why = marked ? "the file starts with a UTF-8 byte-order mark, which the programs do not "
                                     "read: save it without one"
                                   : hotspot::line_status_text(r.outcome.line.status);
    return "skipped (" + why + "): '" + shown + "'";
}

struct LineCounts {
    // Counts accepted lines that gave a lamp, so two seeds with the same number count twice.
    std::size_t lamps = 0;
    int blank = 0, comments = 0;
};

// Line by line: long lines, skipped lines and each lamp's own warnings.
LineCounts report_lines(const std::string& hsp, const Built& built, SeedChecks& seeds, CheckReport& report) {
    LineCounts counts;
    for (const LineRecord& r : built.log.lines) {
        const HotSpotOutcome& o = r.outcome;
        const std::string where = hsp + ":" + std::to_string(o.line_number) + ": ";
        // Each later piece gets this warning, and is then judged below as a line in its own right.
        // A line of 400 characters comes in three pieces and warns twice.
        if (r.continuation) {
            report.warn(where + "line longer than 189 characters: the rest is read as a line of its own");
        }
        if (o.line.status != hotspot::LineStatus::accepted) {
            // Blank lines and comments also fail to parse as three numbers, so they have to be
            // sorted out here, or each would count as a warning and turn the exit status to 1.
            if (r.blank) {
                ++counts.blank;
            } else if (r.comment) {
                ++counts.comments;
            } else {
                report.warn(where + skipped_line_text(r));
            }
            continue;
        }
        const std::string lamp = "lamp " + std::to_string(o.line.n) + ": ";
        // The lookup adds an empty list for a lamp without warnings, which is why `seeds` is not
        // const.
        for (const lamp_check::Kind kind : seeds.by_line[&r])
            report.warn(where + lamp + lamp_check::lamp_warning_text(kind, {o.line.n, o.line.x, o.line.y, o.node}));
        if (o.node != nullptr) ++counts.lamps;
    }
    return counts;
}

// Different numbers on one region: those lamps always light the same pixels.
void report_shared_regions(const std::string& hsp, const SeedChecks& c, CheckReport& report) {
    for (const lamp_check::Warning& w : c.checked) {
        if (w.kind != lamp_check::Kind::merged) continue;
        std::vector<int> numbers;
        std::unordered_set<int> seen;
        for (const std::size_t i : w.lamps)
            if (seen.insert(c.seeds[i]->outcome.line.n).second) numbers.push_back(c.seeds[i]->outcome.line.n);
        std::vector<int> lines;
        // Comparing with the last entry alone is enough as long as w.lamps lists the seeds in file
        // order.
        for (const std::size_t i : w.lamps)  // pieces of one long line share its number
            if (lines.empty() || lines.back() != c.seeds[i]->outcome.line_number)
                lines.push_back(c.seeds[i]->outcome.line_number);
        report.warn(hsp + ":" + lamptool::listed(lines, ",", ",", " more lines") + ": lamps " +
                    lamptool::listed(numbers, ", ", " and ", " more") + " " + lamp_check::kMergedText);
    }
}

// Lamp colour that no lamp switches: holes are faults, open areas may be meant.
void report_stray_lamp_colour(const std::string& base, const SceneFiles& files,
                              const std::vector<std::uint8_t>& intensity, const Built& built, CheckReport& report) {
    const lamptool::StrayLines stray =
        lamptool::stray_lines(find_stray_lamp_colour(intensity.data(), built.chain.get()), base, files);
    for (const std::string& line : stray.warnings) std::printf("%s\n", line.c_str());
    // The holes are counted, not the printed lines: only the first fifty are listed one by one, so
    // the number of lines can be smaller.
    report.warnings += static_cast<int>(stray.holes);
    // The note is printed but not counted, so open areas of lamp colour alone leave the exit
    // status at 0.
    if (!stray.note.empty()) std::printf("%s\n", stray.note.c_str());
}

// The programs use a readable mask file as it is, even after the picture changed.
void report_mask_file(const std::string& base, const SceneFiles& files, const Built& built, CheckReport& report) {
    const std::string& mskfile = files.mask;
    bool have_mask_file = false;
    const std::unique_ptr<MaskInfo> stored = read_mask_file(mskfile, have_mask_file);
    // A scene without a mask file is normal and gives no warning.
    if (!have_mask_file) return;
    // Both lists are brought into the order of the file. A grown chain 9, 7, 5 is saved in that
    // order, and loading puts each record in front, giving 5, 7, 9. in_file_order turns the grown
    // chain into 5, 7, 9 and the loaded one into 9, 7, 5, so only the first needs a second
    // reversal.
    std::vector<const MaskInfo*> want = in_file_order(built.chain.get());
    std::reverse(want.begin(), want.end());  // a file holds the head first
    std::vector<const MaskInfo*> have = in_file_order(stored.get());  // loads reversed
    // Equal lengths are required before the loop, which indexes both lists by the same k. A
    // refused file also makes this false, so the test for it has to come before the one for a
    // mismatch.
    bool same = stored != nullptr && want.size() == have.size();
    for (std::size_t k = 0; same && k < want.size(); ++k)
        same = want[k]->number == have[k]->number && lamp_check::same_tiles(*want[k], *have[k]);
    if (!stored) {
        report.warn(mskfile + ": unreadable; the programs will rebuild and overwrite it");
    } else if (!same) {
        report.warn(mskfile + ": does not match " + files.picture + " and " + files.hot_spots +
                    " any more; the programs use it as it is (delete it or run 'lamptool build " + base + "')");
    }
}

int command_check(const std::string& base) {
    const SceneFiles files = scene_files(base);
    std::vector<std::uint8_t> intensity;
    Built built;
    if (const int status = grow_lamps(base, files, intensity, built); status != tools::kSuccess) return status;
    std::fflush(stdout);
    const std::string& hsp = files.hot_spots;
    CheckReport report;
    // Holds pointers into `built`, which is declared above it and so outlives it.
    SeedChecks seeds = check_seeds(built, intensity);
    const LineCounts counts = report_lines(hsp, built, seeds, report);
    report_shared_regions(hsp, seeds, report);
    report_stray_lamp_colour(base, files, intensity, built, report);
    // With no lamp the scene loader has nothing to return, and the programs end.
    if (!built.chain) {
        // Counted like any other warning, so a scene without lamps ends with status 1 even if its
        // lines are all blank or comments.
        report.warn(hsp + (built.log.lines.empty() ? ": empty file" : ": no line gives a lamp") +
                    "; the programs end right after loading the picture");
    }
    report_mask_file(base, files, built, report);
    std::printf("%s: %zu lamps from %s", base.c_str(), counts.lamps, hsp.c_str());
    if (counts.blank > 0) std::printf(", %d blank lines", counts.blank);
    if (counts.comments > 0) std::printf(", %d comment line%s", counts.comments, counts.comments == 1 ? "" : "s");
    std::printf(", %d warning%s\n", report.warnings, report.warnings == 1 ? "" : "s");
    return report.warnings == 0 ? 0 : 1;
}

// Takes a whole word as a decimal number in the range -32768..32767 and leaves `value` alone
// otherwise. `end` catches both a word without digits and a tail such as "12x". An overflowing
// number needs no errno check, because strtol then returns the largest or smallest long, which the
// range test refuses.
bool parse_int(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < -32768 || v > 32767) return false;
    value = static_cast<int>(v);
    return true;
}

// One word after the command: BASE or FILE.msk.
int with_one_argument(int argc, char** argv, const char* what, int (*command)(const std::string&)) {
    if (argc != 3)
        return wrong_usage(std::string(argv[1]) + " needs " + what + " (see 'lamptool " + argv[1] + " --help')");
    return command(argv[2]);
}

// These three give the commands the argc and argv form that kCommands needs; argv[1] is the
// command's own name and argv[2] its argument.
int run_build(int argc, char** argv) { return with_one_argument(argc, argv, "BASE", command_build); }
int run_dump(int argc, char** argv) { return with_one_argument(argc, argv, "FILE.msk", command_dump); }
int run_check(int argc, char** argv) { return with_one_argument(argc, argv, "BASE", command_check); }

int run_preview(int argc, char** argv) {
    if (argc < 4) return wrong_usage("preview needs BASE and OUT.png (see 'lamptool preview --help')");
    bool all = false, stray = false;
    std::vector<int> lit;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all") == 0) {
            all = true;
        } else if (std::strcmp(argv[i], "--stray") == 0) {
            stray = true;
        } else if (std::strcmp(argv[i], "--lit") == 0) {
            int n;
            // Checks that at least one number follows, without taking it; the loop below reads the
            // same word again and stores it.
            if (i + 1 >= argc || !parse_int(argv[i + 1], n)) return wrong_usage("--lit needs a lamp number");
            // Takes words as long as they are numbers and leaves the next one to the outer loop.
            // `--lit 3 5 --all` stores 3 and 5 and then sees --all, while `--lit 3 x` ends as an
            // unknown option 'x'. A negative number is taken as a number, not as an option.
            while (i + 1 < argc && parse_int(argv[i + 1], n)) {
                lit.push_back(n);
                ++i;
            }
        } else {
            return wrong_usage(std::string("unknown option '") + argv[i] + "' (see 'lamptool preview --help')");
        }
    }
    return command_preview(argv[2], argv[3], all, lit, stray);
}

int run_template(int argc, char** argv) {
    const std::string see = " (see 'lamptool template --help')";
    // The count is tested before argv[2] is used; the wording differs for no program ("a") and for
    // too many ("one").
    if (argc != 3)
        return wrong_usage(std::string("template needs ") + (argc < 3 ? "a" : "one") + " program, " +
                           std::string(programs::kNamesText) + see);
    const std::optional<std::string> text = lamptool::hot_spot_template(argv[2]);
    if (!text)
        return wrong_usage(std::string("template: no program '") + argv[2] + "' (" + std::string(programs::kNamesText) +
                           ")" + see);
    // fputs adds no line break of its own, and the template's lines already end in one.
    std::fputs(text->c_str(), stdout);
    return 0;
}

// A new command needs an entry here and a line in kUsage, which is written separately.
constexpr tools::Subcommand kCommands[] = {
    {"build", kBuildHelp, run_build},
    {"dump", kDumpHelp, run_dump},
    {"preview", kPreviewHelp, run_preview},
    {"check", kCheckHelp, run_check},
    {"template", kTemplateHelp, run_template},
};

}  // namespace

int main(int argc, char** argv) { return tools::run_tool({"lamptool", kUsage, kCommands}, argc, argv); }
