// The panel studio's engine: the lamp engine and the MAG codec of the programs, compiled
// for the page. The page hands in a picture (as colour indices, or a MAG file) and the
// seeds (as a hot-spot file); the engine draws the picture on a headless machine with the
// programs' own loader, grows every lamp with the scene loader's builder, writes the mask
// file with the programs' writer and runs the checks lamptool check runs. Files pass
// through the module's in-memory file system; answers are JSON texts.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lcdisp/hotspot.h"
#include "lcdisp/lamp_check.h"
#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_build.h"
#include "lcdisp/stray_lamp_colour.h"
#include "lcdisp/tile_walk.h"
#include "magload/mag_encoder.h"
#include "magload/mag_file.h"
#include "magload/magload.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "studio/json_text.h"
#include "studio/kept_lamps.h"

namespace {

constexpr int kPixels = kScreenWidth * kScreenHeight;

using studio::SkippedPiece;

// Parts of the answer kept from one change to the next: a crowded work's answer holds a
// warning for most of its seeds and for each of its areas of lamp colour in no lamp.
struct AnswerTexts {
    // Each lamp's own warnings by kind, number, place and tiles; those of the last build.
    std::unordered_map<std::uint64_t, std::string> lamp_warnings, lamp_warnings_before;
    std::string stray;       // the areas of lamp colour in no lamp, as written last
    unsigned stray_finds = 0;  // KeptLamps::stray_finds() when they were written
};

struct Scene {
    std::vector<std::uint8_t> intensity;  // plane 3 of the picture as drawn: lamp pixels set
    std::unique_ptr<studio::KeptLamps> lamps;  // the picture's lamps, kept from change to change
    AnswerTexts texts;                         // parts of the answers about those lamps
    std::vector<std::uint8_t> shown;           // one colour index a pixel, as last drawn
    std::string answer;                        // the last JSON text handed out

    const MaskInfo* chain() const { return lamps ? lamps->chain() : nullptr; }
};

Scene& scene() {
    static Scene s;
    return s;
}

void open_machine() {
    pc98::use_headless_machine();
    InitializeGraphics();
    setactivepage(0);
    setvisualpage(0);
}

// Plane 3 back as the picture has it, then every lamp dark, as the programs start.
void restore_intensity() {
    Scene& s = scene();
    std::memcpy(graphics_plane(3), s.intensity.data(), kPlaneBytes);
    MaskAllOff(s.chain());
}

const char* kind_name(lamp_check::Kind kind) {
    switch (kind) {
        case lamp_check::Kind::seed_off_lamp: return "seed-off-lamp";
        case lamp_check::Kind::over_limit: return "over-limit";
        case lamp_check::Kind::near_limit: return "near-limit";
        case lamp_check::Kind::merged: return "merged";
    }
    return "?";
}

std::string warning_text(lamp_check::Kind kind, const lamp_check::PlacedLamp& first, std::size_t numbers) {
    if (kind == lamp_check::Kind::merged) return std::to_string(numbers) + " lamp numbers " + lamp_check::kMergedText;
    return "lamp " + std::to_string(first.number) + ": " + lamp_check::lamp_warning_text(kind, first);
}

// A piece's text as a person can read it: bytes outside printable ASCII as \xNN, cut
// after 60 characters.
std::string shown_text(std::string_view piece) {
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (const char c : piece) {
        const auto byte = static_cast<unsigned char>(c);
        if (text.size() >= 60) return text.substr(0, 57) + "...";
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 15];
        } else {
            text += c;
        }
    }
    return text;
}

// The pieces of `hsp` that are not lamps, as lamptool check lists them: {line, kind,
// why, text}, kind "skipped", or "long" for the rest of a line longer than a piece;
// blank lines and comments left out.
void write_skipped(json::Text& out, std::string_view hsp, const std::vector<SkippedPiece>& pieces) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    hotspot::MemoryPieceReader reader(hsp);
    std::string_view piece;
    out.key("skipped").open_array();
    for (std::size_t k = 0; k < pieces.size() && reader.next(piece); ++k) {
        const SkippedPiece& p = pieces[k];
        while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
        const std::size_t first = piece.find_first_not_of(" \t\r\n\v\f");
        const bool blank = first == std::string_view::npos;
        if (p.continuation) {
            out.open_object().key("line").number(p.line_number).key("kind").string("long");
            out.key("why").string("line longer than 189 characters: the rest is read as a line of its own");
            out.key("text").string(shown_text(piece)).close_object();
        }
        if (p.status == hotspot::LineStatus::accepted || blank || (!p.continuation && piece[first] == '#')) continue;
        const bool marked = p.line_number == 1 && piece.starts_with(kByteOrderMark);
        if (marked) piece.remove_prefix(kByteOrderMark.size());
        out.open_object().key("line").number(p.line_number).key("kind").string("skipped");
        out.key("why").string(marked ? "the file starts with a UTF-8 byte-order mark, which the programs do not read: save it without one"
                                     : hotspot::line_status_text(p.status));
        out.key("text").string(shown_text(piece)).close_object();
    }
    out.close_array();
}

// One warning of check_lamps: {kind, lamps (each number once), x, y, text}, placed at
// its first seed.
void write_warning(json::Text& out, const lamp_check::Warning& w, const std::vector<lamp_check::PlacedLamp>& seeds) {
    const lamp_check::PlacedLamp& first = seeds[w.lamps.front()];
    std::vector<int> numbers;
    for (const std::size_t i : w.lamps) {
        bool seen = false;
        for (const int n : numbers) seen = seen || n == seeds[i].number;
        if (!seen) numbers.push_back(seeds[i].number);
    }
    out.open_object();
    out.key("kind").string(kind_name(w.kind));
    out.key("lamps").open_array();
    for (const int n : numbers) out.number(n);
    out.close_array();
    out.key("x").number(first.x).key("y").number(first.y);
    out.key("text").string(warning_text(w.kind, first, numbers.size()));
    out.close_object();
}

// What a warning about one lamp says depends only on its kind and the lamp's number,
// place and tiles.
std::uint64_t lamp_warning_key(lamp_check::Kind kind, const lamp_check::PlacedLamp& lamp) {
    const auto tiles = static_cast<std::uint64_t>(lamp.node != nullptr ? lamp.node->size + 1 : 0);
    return static_cast<std::uint64_t>(kind) | static_cast<std::uint64_t>(static_cast<std::uint16_t>(lamp.number)) << 2 |
           static_cast<std::uint64_t>(lamp.x) << 18 | static_cast<std::uint64_t>(lamp.y) << 28 | tiles << 37;
}

// One area of lamp colour in no lamp: {kind "hole" or "stray", lamps, x, y, pixels, text}.
void write_stray_area(json::Text& out, const StrayArea& area) {
    out.open_object();
    out.key("kind").string(area.hole() ? "hole" : "stray");
    out.key("lamps").open_array();
    for (const std::int16_t n : area.enclosing_lamps) out.number(n);
    out.close_array();
    out.key("x").number(area.x).key("y").number(area.y).key("pixels").number(area.pixels);
    const std::string pixels = std::to_string(area.pixels) + " lamp-coloured pixel" + (area.pixels == 1 ? "" : "s");
    out.key("text").string(area.hole() ? pixels + " enclosed by a lamp but in none: they stay lit when it goes dark (a seed of its number here makes them part of it)"
                                       : pixels + " in no lamp: always lit (a seed here makes them a lamp)");
    out.close_object();
}

}  // namespace

extern "C" {

// Draws the MAG file at `path` as the programs do and forgets the lamps. 0, or -1 after
// the loader's message on the standard error stream.
EMSCRIPTEN_KEEPALIVE int studio_load_mag(const char* path) {
    Scene& s = scene();
    open_machine();
    s.lamps.reset();
    if (MagLoad(path) != 0) return -1;
    const std::uint8_t* plane = graphics_plane(3);
    s.intensity.assign(plane, plane + kPlaneBytes);
    s.lamps = std::make_unique<studio::KeptLamps>(s.intensity.data());
    s.texts = {};
    return 0;
}

// Writes the 640x400 picture of colour indices `pixels` with the palette `palette`
// (16 entries of red, green, blue, 4 bits each) as a MAG file at `path`. 0, or -1 when
// the picture is not one the encoder takes or the file cannot be written.
EMSCRIPTEN_KEEPALIVE int studio_write_mag(const std::uint8_t* pixels, const std::uint8_t* palette, const char* path) {
    mag::IndexedImage image;
    image.pixels.assign(pixels, pixels + kPixels);
    for (int i = 0; i < 16; ++i) image.palette[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    std::string error;
    return mag::write_mag_file(path, image, "", error) ? 0 : -1;
}

// Grows the lamps of the hot-spot file at `hsp_path` through the picture last drawn
// and answers with the lamps and the warnings:
// {"lamps": [{number, x, y, tiles}], "warnings": [{kind, lamps, x, y, text}]}, with the
// size in pixels of a hole or of lamp colour open in the picture ("pixels").
EMSCRIPTEN_KEEPALIVE const char* studio_build(const char* hsp_path) {
    Scene& s = scene();
    std::vector<std::uint8_t> hsp;
    if (pc98::read_regular_file(hsp_path, hotspot::kMaxFileBytes, hsp) != pc98::ReadStatus::ok) hsp.clear();
    const std::string_view hsp_text(reinterpret_cast<const char*>(hsp.data()), hsp.size());
    if (!s.lamps) {
        s.lamps = std::make_unique<studio::KeptLamps>(s.intensity.data());
        s.texts = {};
    }
    s.lamps->build(hsp_text);
    const std::vector<lamp_check::PlacedLamp>& seeds = s.lamps->seeds();

    json::Text out;
    out.open_object();
    out.key("lamps").open_array();
    for (const lamp_check::PlacedLamp& lamp : seeds) {
        out.open_object();
        out.key("number").number(lamp.number).key("x").number(lamp.x).key("y").number(lamp.y);
        out.key("tiles").number(lamp.node != nullptr ? lamp.node->size : -1);
        out.close_object();
    }
    out.close_array();
    out.key("warnings").open_array();
    AnswerTexts& texts = s.texts;
    texts.lamp_warnings_before.swap(texts.lamp_warnings);
    texts.lamp_warnings.clear();
    for (const lamp_check::Warning& w : s.lamps->warnings()) {
        if (w.kind == lamp_check::Kind::merged) {
            write_warning(out, w, seeds);
            continue;
        }
        const std::uint64_t key = lamp_warning_key(w.kind, seeds[w.lamps.front()]);
        auto kept = texts.lamp_warnings.find(key);
        if (kept == texts.lamp_warnings.end()) {
            const auto before = texts.lamp_warnings_before.find(key);
            std::string text;
            if (before != texts.lamp_warnings_before.end()) {
                text = std::move(before->second);
            } else {
                json::Text one;
                write_warning(one, w, seeds);
                text = one.take();
            }
            kept = texts.lamp_warnings.emplace(key, std::move(text)).first;
        }
        out.json_value(kept->second);
    }
    texts.lamp_warnings_before.clear();
    const std::vector<StrayArea>& areas = s.lamps->stray_areas();
    if (texts.stray_finds != s.lamps->stray_finds()) {
        json::Text list;
        for (const StrayArea& area : areas) write_stray_area(list, area);
        texts.stray = list.take();
        texts.stray_finds = s.lamps->stray_finds();
    }
    if (!texts.stray.empty()) out.json_value(texts.stray);
    out.close_array();
    write_skipped(out, hsp_text, s.lamps->pieces());
    out.close_object();
    s.answer = out.take();
    return s.answer.c_str();
}

// Writes the lamps as last built as the mask file `msk_path`, or removes it while no
// lamp is built: only when the files are asked for, not at every change.
EMSCRIPTEN_KEEPALIVE void studio_write_mask(const char* msk_path) {
    std::remove(msk_path);
    if (scene().chain() != nullptr) SaveMask(scene().chain(), msk_path);
}

// The picture with every lamp dark but those numbered in `lit` (all of them with `all`),
// switched as the programs switch them: one colour index a pixel, row by row.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* studio_render(const std::int16_t* lit, int count, int all) {
    Scene& s = scene();
    restore_intensity();
    for (const MaskInfo* m = s.chain(); m != nullptr; m = m->next) {
        bool on = all != 0;
        for (int i = 0; i < count && !on; ++i) on = m->number == lit[i];
        if (on) MaskOn(m);
    }
    s.shown.assign(kPixels, 0);
    const std::uint8_t* planes[4] = {graphics_plane(0), graphics_plane(1), graphics_plane(2), graphics_plane(3)};
    for (int p = 0; p < kPixels; ++p) {
        const int byte = p / 8, bit = 7 - p % 8;
        std::uint8_t index = 0;
        for (int k = 0; k < 4; ++k) index |= static_cast<std::uint8_t>(((planes[k][byte] >> bit) & 1) << k);
        s.shown[p] = index;
    }
    return s.shown.data();
}

// The palette of the picture last drawn: 16 entries of red, green, blue, 4 bits each.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* studio_palette() {
    static std::uint8_t bytes[48];
    for (int i = 0; i < 16; ++i) {
        const pc98::Rgb4 c = pc98::palette()[i];
        bytes[3 * i] = c.red;
        bytes[3 * i + 1] = c.green;
        bytes[3 * i + 2] = c.blue;
    }
    return bytes;
}

// The largest picture and hot-spot file a scene holds, as the programs and the tools
// read them, and the tile limit of a lamp: {"mag", "hsp", "tiles"}.
EMSCRIPTEN_KEEPALIVE const char* studio_limits() {
    static const std::string text = json::Text()
                                        .open_object()
                                        .key("mag").number(static_cast<long>(mag::kMaxFileBytes))
                                        .key("hsp").number(static_cast<long>(hotspot::kMaxFileBytes))
                                        .key("tiles").number(kMaxTilesPerLamp)
                                        .close_object()
                                        .take();
    return text.c_str();
}

// For each pixel, the index of the seed (in hot-spot order) whose region holds it, or -1.
EMSCRIPTEN_KEEPALIVE const std::int16_t* studio_labels() {
    static const std::vector<std::int16_t> none(kPixels, -1);
    return scene().lamps ? scene().lamps->labels().data() : none.data();
}

}  // extern "C"
