// The checks of a scene's lamps that do not depend on where the seeds were written:
// seeds on pixels that cannot grow, regions near or over the tile limit, and different
// lamp numbers that got the same region. lamptool check and the panel studio both ask
// these questions, each about its own list of seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lcdisp/lcdisp.h"

namespace lamp_check {

constexpr int kNearLimitTiles = kMaxTilesPerLamp - 19;  // 180: close to the limit

// One seed as it was grown; `node` is null when its region had too many tiles.
struct PlacedLamp {
    int number, x, y;
    const MaskInfo* node;
};

enum class Kind {
    seed_off_lamp,  // the seed's intensity bit is clear: the lamp is the seed and its lit neighbours
    over_limit,     // more than 199 tiles: no node, and building stops there
    near_limit,     // kNearLimitTiles or more tiles
    merged,         // seeds of different numbers lie in one connected area
};

// `lamps` are indices into the checked list, in its order: one for the first three
// kinds, every seed of the shared region for `merged`.
struct Warning {
    Kind kind;
    std::vector<std::size_t> lamps;
};

// The warnings about `lamps`, grown through the intensity plane `intensity`: for each
// lamp in order its own, then one for each region that lamps of more than one number
// share, in the order of their first seed.
std::vector<Warning> check_lamps(std::span<const PlacedLamp> lamps, const std::uint8_t* intensity);
// The same for a caller that already knows which lamps got the same region:
// `region_of[i]`, for each lamp, is equal for two lamps with a node exactly when their
// nodes hold the same tiles, so no tiles are compared.
std::vector<Warning> check_lamps(std::span<const PlacedLamp> lamps, const std::uint8_t* intensity,
                                 std::span<const std::size_t> region_of);

// The words of a warning about one lamp (seed_off_lamp, over_limit or near_limit), the
// same in lamptool check and the studio, which each name the lamp before them
// ("lamp 3: ") and its place in their own way.
std::string lamp_warning_text(Kind kind, const PlacedLamp& lamp);

// The words of a merged warning, after the lamp numbers it names.
inline constexpr const char* kMergedText = "got the same region (their seeds lie in one connected area)";

// Whether two nodes hold the same tiles.
bool same_tiles(const MaskInfo& a, const MaskInfo& b);

}  // namespace lamp_check
