// scenegen: draws the two shipped scenes and writes <base>.mag and <base>.hsp for each
// into a folder. The files in assets/ are this program's output, byte for byte.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "lcdisp/scene_files.h"
#include "magload/mag_encoder.h"
#include "tools/common/tool_main.h"
#include "tools/scenegen/preview.h"
#include "tools/scenegen/scenes.h"

namespace {

// Regions stay far from the 199 tiles a lamp may have.
constexpr int kMaxTiles = 120;

// Goes to stdout with exit code 0 when asked for, and to stderr with code 1 after a wrong or
// missing argument.
const char kUsage[] =
    "usage: scenegen OUTDIR [--preview]\n"
    "Draws the timer panel (zeltavin) and the sequence board (morvisk) and writes\n"
    "OUTDIR/zeltavin.mag, zeltavin.hsp, morvisk.mag and morvisk.hsp.\n"
    "  --preview  also write <base>-lit.png and <base>-dark.png: every lamp lit, and\n"
    "             every lamp dark as the programs start; and <base>-numbers.png, every\n"
    "             lamp lit with its number on it\n";

// Writes one line per region in the order of lamps(), so a lamp with cut-off pieces appears
// several times under the same number. Binary mode keeps each line end a single byte on every
// platform.
bool write_hot_spots(const std::string& path, const scenegen::Canvas& canvas) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const scenegen::Lamp& lamp : canvas.lamps()) {
        out << lamp.number << ' ' << lamp.seed_x << ' ' << lamp.seed_y << '\n';
    }
    // Closing flushes the buffered lines first, so a write that fails only then still shows in the
    // result. A file that could not be opened also ends up false here.
    out.close();
    return static_cast<bool>(out);
}

int write_scene(const scenegen::Scene& scene, const std::string& dir, bool preview) {
    // Runs before any file is opened, so a scene with a faulty region writes nothing. It needs the
    // seeds from finish_lamps; without them the first lamp is reported as having no pixels.
    const std::string problem = scene.canvas.verify(kMaxTiles);
    if (!problem.empty()) {
        std::fprintf(stderr, "scenegen: %s: %s\n", scene.base.c_str(), problem.c_str());
        return 1;
    }
    mag::IndexedImage image;
    // Only pixels and palette are set; size and position keep the defaults of IndexedImage, while
    // the canvas supplies a full screen of pixels.
    image.pixels = scene.canvas.pixels();
    image.palette = scene.palette;
    const std::string base = dir + "/" + scene.base;
    const SceneFiles files = scene_files(base);
    std::string error;
    if (!mag::write_mag_file(files.picture, image, scene.comment, error)) {
        std::fprintf(stderr, "scenegen: %s: %s\n", files.picture.c_str(), error.c_str());
        return 1;
    }
    if (!write_hot_spots(files.hot_spots, scene.canvas)) {
        std::fprintf(stderr, "scenegen: cannot write %s\n", files.hot_spots.c_str());
        return 1;
    }
    // The previews come after the scene files, so a failure here returns 1 but leaves those files
    // in place.
    if (preview) {
        for (const bool lit : {true, false}) {
            const std::string path = base + (lit ? "-lit.png" : "-dark.png");
            if (!scenegen::write_preview(scene, path, lit, error)) {
                std::fprintf(stderr, "scenegen: %s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
        }
        if (!scenegen::write_numbered_preview(scene, base + "-numbers.png", error)) {
            std::fprintf(stderr, "scenegen: %s-numbers.png: %s\n", base.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}

// Arguments are handled from left to right, so --help ends the run at once, yet an unexpected
// argument before it fails first. --preview may stand on either side of the folder.
int run(int argc, char** argv) {
    std::string dir;
    bool preview = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--preview") == 0) {
            // A second folder is refused, and so is any other argument beginning with a dash,
            // which means a folder name like that needs a prefix such as ./ to be accepted.
            preview = true;
        } else if (argv[i][0] == '-' || !dir.empty()) {
            std::fprintf(stderr, "scenegen: unexpected argument '%s'\n%s", argv[i], kUsage);
            return 1;
        } else {
            dir = argv[i];
        }
    }
    if (dir.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    // A failure in the first scene stops the run before the second is drawn; a failure in the
    // second leaves the first one's files on disk.
    if (write_scene(scenegen::draw_timer_panel(), dir, preview) != 0) return 1;
    if (write_scene(scenegen::draw_sequence_board(), dir, preview) != 0) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return tools::run_command("scenegen", run, argc, argv); }
