// The lamp seeds of a hot-spot file, read by the tests on their own (not through the
// engine) to know where to look in a screenshot or snapshot.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace testing_support {

struct Seed {
    int number = 0, x = 0, y = 0;
};

// The lines that give three numbers with the seed on the 640x400 screen, in file order;
// null when the file cannot be read.
std::optional<std::vector<Seed>> read_seeds(const std::filesystem::path& hotspot_file);

}  // namespace testing_support
