/*
 * Parses a hot-spot file line by line, passing over unusable lines instead of rejecting the file.
 */
#include "hot_spots.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace testing_support {

std::optional<std::vector<Seed>> read_seeds(const std::filesystem::path& hotspot_file) {
    std::ifstream in(hotspot_file);
    if (!in) return std::nullopt;
    std::vector<Seed> seeds;
    for (std::string line; std::getline(in, line);) {
        Seed seed;
        // Text after the third number is ignored: "12 30 40 x" counts, "12 30" does not.
        if (std::sscanf(line.c_str(), "%d %d %d", &seed.number, &seed.x, &seed.y) != 3) continue;
        if (seed.x < 0 || seed.x > 639 || seed.y < 0 || seed.y > 399) continue;
        seeds.push_back(seed);
    }
    return seeds;
}

}  // namespace testing_support
