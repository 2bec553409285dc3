// lamp-panel: starts an installed panel program from any folder. It uses the current
// folder when that holds the program's scene, otherwise the per-user copy of the
// installed scene (made or renewed as needed), and then runs the program installed
// beside it with every option unchanged, so its exit status is the program's.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/joined.h"
#include "launcher/scene_places.h"
#include "launcher/snapshot_paths.h"
#include "launcher/user_copy.h"

namespace {

constexpr const char* kUsage =
    "usage: lamp-panel zeltavin [-off] [-note] [-limit SECONDS]\n"
    "       lamp-panel morvisk\n"
    "Starts a panel in the current folder when it holds the panel's scene (zeltavin.mag\n"
    "or morvisk.mag), otherwise in a copy of the installed scene in\n"
    "$XDG_DATA_HOME/lamp-panels/NAME (default ~/.local/share/lamp-panels/NAME).\n"
    "Options after the name go to the program unchanged; see lamp-panel(1).\n";

// A line for the user on standard error, the launcher's name before it; the start goes on.
void notice(const std::string& message) { std::fprintf(stderr, "lamp-panel: %s\n", message.c_str()); }

// The same line for why the start stops, and the exit status to stop with.
int fail(const std::string& message, int status) {
    notice(message);
    return status;
}

// Replaces the launcher with the program; returns only when it cannot be started.
int start(const launcher::fs::path& program, int argc, char** argv) {
    std::vector<char*> args;
    args.push_back(const_cast<char*>(program.c_str()));
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    return fail("cannot start '" + program.string() + "': " + std::strerror(errno), 127);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = launcher::fs;
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return std::fputs(kUsage, stderr), 2;
    const std::string name = argv[1];
    if (name != "zeltavin" && name != "morvisk") {
        return fail("unknown panel '" + name + "' (zeltavin or morvisk; see 'lamp-panel --help')", 2);
    }
    const fs::path own = launcher::own_folder();
    if (own.empty()) return fail("cannot find the folder of the launcher itself", 1);
    const fs::path program = own / name;

    // A scene folder chosen by hand, or a scene right here: the program finds it itself.
    const char* chosen = std::getenv("PC98_SCENE");
    if ((chosen != nullptr && chosen[0] != '\0') || launcher::holds_scene(".", name)) {
        return start(program, argc, argv);
    }

    const fs::path folder = launcher::user_scene_folder(name);
    if (folder.empty()) return fail("no home folder for the scene: set HOME or XDG_DATA_HOME", 1);
    const std::vector<fs::path> candidates = launcher::installed_scene_candidates(name, own);
    const std::optional<fs::path> installed = launcher::installed_scene(name, candidates);
    if (!installed) {
        if (!launcher::holds_scene(folder, name)) {
            return fail("no " + name + " scene: none in this folder, in '" + folder.string() +
                            "' or installed (looked in " + joined_text::joined(candidates, {.last = ", "}) + ")",
                        1);
        }
    }
    std::string error;
    std::vector<std::string> notices;
    if (installed && !launcher::prepare_user_copy(name, *installed, folder, error, notices)) {
        for (const std::string& line : notices) notice(line);
        return fail("cannot make the " + name + " scene folder: " + error, 1);
    }
    // The program changes into the scene folder; snapshots named relative to where the
    // user started still belong there.
    const char* script = std::getenv("PC98_INPUT");
    std::error_code no_start;  // a start folder that was removed: no way back to it
    const fs::path here = fs::current_path(no_start);
    if (script != nullptr) {
        const std::string absolute = launcher::snapshots_from(script, no_start ? fs::path() : here, folder, notices);
        if (setenv("PC98_INPUT", absolute.c_str(), 1) != 0) return fail(std::string("setenv: ") + std::strerror(errno), 1);
    }
    for (const std::string& line : notices) notice(line);
    if (setenv("PC98_SCENE", folder.c_str(), 1) != 0) return fail(std::string("setenv: ") + std::strerror(errno), 1);
    return start(program, argc, argv);
}
