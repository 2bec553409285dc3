// The timer program's runs in a folder with the test scene, and its panel read back.
#include "tests/zeltavin/run_program.h"

#include "fixture_scene.h"
#include "headless_run.h"

namespace e2e {

// Gives each run a fresh scratch folder, writes the test scene there if asked, runs the program
// and collects its status and output; ReadPanel and Occurrences then examine the result. The
// Outcome shares ownership of the folder, so snapshots can be read as long as a copy of it lives.
// If the scene cannot be written, the program is not started and the status stays at -1 with the
// reason in err.
Outcome RunZeltavin(const RunRequest& request) {
    Outcome run;
    auto folder = std::make_shared<const testing_support::TempDir>("zeltavin-e2e");
    run.folder = folder;
    run.dir = folder->path().string();
    if (request.with_scene) {
        std::string error;
        if (!fixture::WriteScene(run.dir, error)) {
            run.err = error;
            return run;
        }
    }
    const testing_support::Finished finished =
        testing_support::run_headless(ZELTAVIN_BINARY, run.dir, request.script, request.args, request.power);
    run.exit_status = finished.status;
    run.out = finished.out;
    run.err = finished.err;
    return run;
}

std::optional<PanelView> ReadPanel(const Outcome& run, const std::string& name) {
    auto snapshot = testing_support::read_screen_snapshot(run.dir + "/" + name);
    if (!snapshot) return std::nullopt;
    PanelView view = PanelOf(*snapshot, [](int number) {
        const fixture::Lamp lamp = fixture::FindLamp(number);
        return LampPixel{lamp.x, lamp.y};
    });
    // PanelOf looks up lamps by number; this pixel belongs to the picture around them and is
    // sampled separately.
    view.decoration_lit = snapshot->lit(fixture::kDecorationX, fixture::kDecorationY);
    return view;
}

int Occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    // The search resumes behind each match, so "aa" counts once in "aaa". An empty what would
    // never advance, so it must not be passed.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

}  // namespace e2e
