// Runs the real timer program headless on the virtual clock in a scratch folder
// holding the test scene, and reads the panel back from its snapshots.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel_view.h"
#include "temp_dir.h"

namespace e2e {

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

// Times the string occurs in text.
int Occurrences(const std::string& text, const std::string& what);

}  // namespace e2e
