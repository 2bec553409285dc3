// Scratch installations and process runs for the installation tests.
#include "tests/install/installed_tree.h"

#include <algorithm>

#include "hot_spots.h"

namespace install_test {

// Starts programs in a controlled environment and builds on that to make the scratch installation,
// with helpers that turn its files into values tests can compare. The InstalledTree constructor
// itself goes through run(), and tests use run() again for the installed programs, often with the
// map from headless_env() after adding their own variables.
Finished run(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
             const Environment& env, const Confinement& confinement) {
    testing_support::Command command;
    command.argv = {program.string()};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.clean_env = true;
    for (const auto& [name, value] : env) command.env.push_back(name + "=" + value);
    command.cwd = folder;
    command.file_size_limit = confinement.file_size_limit;
    command.as_user = confinement.as_user;
    command.address_space_limit = confinement.address_space_limit;
    command.timeout = confinement.timeout;
    return testing_support::run(command);
}

Environment headless_env(const std::string& script) {
    return {{"PC98_DISPLAY", "headless"}, {"PC98_CLOCK", "virtual"}, {"PC98_POWER", "ac"},
            {"PC98_POWEROFF", "log"}, {"PC98_INPUT", script}};
}

InstalledTree::InstalledTree() {
    // DESTDIR is put in front of the prefix, so /usr lands in the scratch folder's usr, where
    // prefix() looks.
    const Finished install = run(CMAKE_COMMAND, {"--install", LAMPPANEL_BINARY_DIR, "--prefix", "/usr"},
                                 dir_.path(), {{"DESTDIR", dir_.path().string()}});
    if (install.status != 0) error_ = "cmake --install failed: " + install.out + install.err;
}

e2e::LampPixels seeds_of(const fs::path& hotspot_file) {
    std::map<int, e2e::LampPixel> seeds;
    // An unreadable result counts as no seeds, and a repeated number keeps its last position.
    for (const testing_support::Seed& seed : testing_support::read_seeds(hotspot_file).value_or(std::vector<testing_support::Seed>{}))
        seeds[seed.number] = {seed.x, seed.y};
    // The map is captured by copy because the returned function outlives this call.
    return [seeds](int n) {
        auto found = seeds.find(n);
        return found == seeds.end() ? e2e::LampPixel{} : found->second;
    };
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives an empty list, and a failure midway
    // gives the names found so far.
    std::error_code error;
    // Increments that report instead of throwing: a test may leave a loop of links behind.
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().lexically_relative(folder).string());
    }
    // Directory order is unspecified, so sorting is what lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace install_test
