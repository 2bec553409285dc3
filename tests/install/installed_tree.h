// An installation of this build into a scratch folder (cmake --install with DESTDIR),
// and a way to run what it installed in a controlled environment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process.h"
#include "sanitizers.h"
#include "temp_dir.h"
#include "panel_view.h"

namespace install_test {

namespace fs = std::filesystem;

using testing_support::Finished;

using Environment = std::map<std::string, std::string>;  // everything besides PATH

// How the process is held in, to stand for a full disk or another user.
struct Confinement {
    std::optional<long> file_size_limit = std::nullopt;  // RLIMIT_FSIZE in bytes
    std::optional<uid_t> as_user = std::nullopt;         // run with this user and group id
    // RLIMIT_AS: a runaway read ends, not the machine (not under a sanitizer, whose
    // runtime reserves far more address space than that).
    std::optional<long> address_space_limit =
        testing_support::kSanitized ? std::nullopt : std::optional<long>(1L << 30);
    std::chrono::milliseconds timeout = std::chrono::seconds(60);  // a hang ends as "timed out"
};

// Runs `program` in `folder` with stdin from /dev/null and collects stdout and stderr.
Finished run(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
             const Environment& env, const Confinement& confinement = {});

// The environment of a headless timer run on the virtual clock with the given script.
Environment headless_env(const std::string& script);

class InstalledTree {
public:
    // Installs the build under a fresh scratch folder with the prefix /usr.
    InstalledTree();
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    fs::path root() const { return dir_.path(); }
    fs::path prefix() const { return dir_.path() / "usr"; }
    fs::path bin(const std::string& name) const { return prefix() / "bin" / name; }
    fs::path scene(const std::string& name) const { return prefix() / "share/lamp-panels/scenes" / name; }

private:
    testing_support::TempDir dir_{"lamppanel-install", testing_support::TempDir::others_may_enter};
    std::string error_;
};

// The lamp seeds of a hot-spot file, for reading a snapshot of its scene.
e2e::LampPixels seeds_of(const fs::path& hotspot_file);

// Every file and folder under `folder`, as paths relative to it, sorted.
std::vector<std::string> listing(const fs::path& folder);

}  // namespace install_test
