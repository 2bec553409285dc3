// lamp-panel: starts an installed panel program from any folder. It uses the current
// folder when that holds the program's scene, otherwise the per-user copy of the
// installed scene (made or renewed as needed), and then runs the program installed
// beside it with every option unchanged, so its exit status is the program's.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/joined.h"
#include "launcher/room_start.h"
#include "launcher/scene_places.h"
#include "launcher/snapshot_paths.h"
#include "launcher/user_copy.h"
#include "programs/program_list.h"

namespace {

// The usage: a line for each program, then what the launcher does.
std::string usage() {
    std::string text;
    for (const programs::Program& program : programs::kPrograms) {
        text += text.empty() ? "usage: " : "       ";
        text += "lamp-panel " + std::string(program.name) + " [--room[=local] [--room-port N]]";
        if (!program.options.empty()) text += " " + std::string(program.options);
        text += "\n";
    }
    return text +
           "Starts the panel NAME in the current folder when it holds its scene (NAME" LAMPPANEL_SCENE_PICTURE "),\n"
           "otherwise in a copy of the installed scene in\n"
           "$XDG_DATA_HOME/lamp-panels/NAME (default ~/.local/share/lamp-panels/NAME).\n"
           "--room serves the panel's views and a remote on the network (--room=local: on this\n"
           "machine only), on port 8642 or N (0: any free port), and prints their addresses.\n"
           "Other options after the name go to the program unchanged; see lamp-panel(1).\n";
}

// A line for the user on standard error, the launcher's name before it; the start goes on.
void notice(const std::string& message) { std::fprintf(stderr, "lamp-panel: %s\n", message.c_str()); }

// The same line for why the start stops, and the exit status to stop with.
int fail(const std::string& message, int status) {
    notice(message);
    return status;
}

// Replaces the launcher with the program, with its room server beside it when asked
// for; returns only when either cannot be started.
int start(const launcher::fs::path& program, const std::vector<char*>& options, const launcher::RoomRequest& room) {
    namespace fs = launcher::fs;
    if (room.wanted) {
        std::string error;
        const std::string name = program.filename().string();
        const fs::path top = program.parent_path().parent_path();
        const int link = launcher::start_room_server(top / LAMPPANEL_LIBDIR / "lamp-panels" / "lamp-room",
                                                     top / "share" / "lamp-panels" / "web", name, room, error);
        if (link < 0) return error.empty() ? 1 : fail("cannot start the room: " + error, 1);
        if (setenv("PC98_ROOM_FD", std::to_string(link).c_str(), 1) != 0)
            return fail(std::string("setenv: ") + std::strerror(errno), 1);
        fcntl(link, F_SETFD, 0);  // the program's end of the link, inherited through exec
    }
    std::vector<char*> args;
    args.push_back(const_cast<char*>(program.c_str()));
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    return fail("cannot start '" + program.string() + "': " + std::strerror(errno), 127);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = launcher::fs;
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (argc < 2) return std::fputs(usage().c_str(), stderr), 2;
    const std::string name = argv[1];
    if (!programs::known(name)) {
        return fail("unknown panel '" + name + "' (" + std::string(programs::kNamesText) + "; see 'lamp-panel --help')", 2);
    }
    std::vector<char*> options(argv + 2, argv + argc);
    std::string room_error;
    const std::optional<launcher::RoomRequest> room = launcher::take_room_options(options, room_error);
    if (!room) return fail(room_error, 2);
    const fs::path own = launcher::own_folder();
    if (own.empty()) return fail("cannot find the folder of the launcher itself", 1);
    const fs::path program = own / name;

    // A scene folder chosen by hand, or a scene right here: the program finds it itself.
    const char* chosen = std::getenv("PC98_SCENE");
    if ((chosen != nullptr && chosen[0] != '\0') || launcher::holds_scene(".", name)) {
        return start(program, options, *room);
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
    return start(program, options, *room);
}
