// Runs the real timer program headless on the virtual clock in a scratch folder
// holding the test scene, and reads the panel back from its snapshots.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace e2e {

// The panel as one snapshot shows it.
struct PanelView {
    std::string digits;   // five characters, '?' where the lit segments spell no digit
    std::vector<int> lit;  // indicator lamps lit, ascending (of 1..9)
    bool decoration_lit = false;
    // M SS HH as a count of hundredths; -1 when a digit is unreadable.
    int Count() const;
};

struct Outcome {
    int exit_status = -1;
    std::string out;
    std::string err;
    std::string dir;  // the run's folder, removed when the last copy of the outcome goes
    std::shared_ptr<const testing_support::TempDir> folder;
};

struct RunRequest {
    std::vector<std::string> args;
    std::string script;  // PC98_INPUT
    std::string power = "ac";
    bool with_scene = true;
};

Outcome RunZeltavin(const RunRequest& request);
// Reads <run.dir>/<name>; empty when the snapshot is missing or unreadable.
std::optional<PanelView> ReadPanel(const Outcome& run, const std::string& name);

// A pixel inside the lamp of a number, for reading a snapshot of any timer scene.
struct LampPixel {
    int x = -1, y = -1;
};
using LampPixels = std::function<LampPixel(int number)>;
// Reads a snapshot of a timer scene whose lamps sit at `pixel_of` (decoration left out);
// empty when the snapshot is missing or unreadable.
std::optional<PanelView> ReadPanelFile(const std::string& path, const LampPixels& pixel_of);
// Times the string occurs in text.
int Occurrences(const std::string& text, const std::string& what);

}  // namespace e2e
