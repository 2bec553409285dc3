// Checks of grown lamps: see lamp_check.h.
#include "lcdisp/lamp_check.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/graphics.h"

namespace lamp_check {

namespace {

// Turns a list of grown seeds into warnings. Both forms of check_lamps first put lamps that share
// a region into groups, one by comparing tiles and the other by the caller's region indices, then
// pass the groups to warnings_of, which adds the warnings about single lamps and picks out the
// groups worth reporting. Groups and warnings hold indices into the caller's list, so they mean
// something only beside that same list in the same order. The nodes and the intensity plane are
// only read.
bool pixel_set(const std::uint8_t* plane, int x, int y) { return (plane[kRowBytes * y + x / 8] >> (7 - x % 8)) & 1; }

// A digest of a region's tiles: equal regions have equal digests.
std::uint64_t tiles_digest(const MaskInfo& m) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    // Takes in a whole value per step, not a byte; the product wraps modulo 2^64, which is well
    // defined for unsigned numbers.
    const auto mix = [&h](std::uint32_t value) { h = (h ^ value) * 1099511628211ull; };
    mix(static_cast<std::uint32_t>(m.size));
    for (int i = 0; i < m.size; ++i) {
        mix(m.mask[i].addr);
        for (const std::uint16_t word : m.mask[i].mask) mix(word);
    }
    return h;
}

// The lamps with a node grouped by the region they got, each group in list order and the
// groups in the order of their first lamp. Regions are compared through a digest first,
// so the work grows with the lamps, not with their pairs.
std::vector<std::vector<std::size_t>> same_regions(std::span<const PlacedLamp> lamps) {
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> groups_by_digest;
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        if (lamps[i].node == nullptr) continue;
        std::vector<std::size_t>& candidates = groups_by_digest[tiles_digest(*lamps[i].node)];
        // Different regions can share a digest, so a match counts only once the tiles agree. The
        // first lamp stands for its whole group.
        const auto same = std::find_if(candidates.begin(), candidates.end(), [&](std::size_t g) {
            return same_tiles(*lamps[groups[g].front()].node, *lamps[i].node);
        });
        if (same != candidates.end()) {
            groups[*same].push_back(i);
        } else {
            // The size before the push is the index the new group gets, so these two lines must
            // keep their order.
            candidates.push_back(groups.size());
            groups.push_back({i});
        }
    }
    return groups;
}

}  // namespace

// Tiles are compared position by position, so the same tiles in another order count as different.
// The lamp number plays no part.
bool same_tiles(const MaskInfo& a, const MaskInfo& b) {
    if (a.size != b.size) return false;
    for (int i = 0; i < a.size; ++i) {
        if (a.mask[i].addr != b.mask[i].addr) return false;
        if (std::memcmp(a.mask[i].mask, b.mask[i].mask, sizeof a.mask[i].mask) != 0) return false;
    }
    return true;
}

std::string lamp_warning_text(Kind kind, const PlacedLamp& lamp) {
    const std::string limit = std::to_string(kMaxTilesPerLamp);
    switch (kind) {
        case Kind::seed_off_lamp:
            return "seed (" + std::to_string(lamp.x) + "," + std::to_string(lamp.y) +
                   ") is not on a lamp colour (its intensity bit is clear); the lamp is the seed and its direct lit "
                   "neighbours";
        case Kind::over_limit:
            return "region over " + limit + " tiles: building stops here, the seeds after it are not used";
        case Kind::near_limit:
            return std::to_string(lamp.node != nullptr ? lamp.node->size : 0) + " tiles, near the limit of " + limit;
        case Kind::merged:
            return kMergedText;
    }
    return {};
}

namespace {

// Each lamp's own warnings in order, then one for each group of lamps of more than one number.
std::vector<Warning> warnings_of(std::span<const PlacedLamp> lamps, const std::uint8_t* intensity,
                                 std::vector<std::vector<std::size_t>> groups) {
    std::vector<Warning> warnings;
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        const PlacedLamp& lamp = lamps[i];
        // Tested apart from the node, so one lamp can get two warnings, this one first. The
        // coordinates index the plane directly and must lie on the screen.
        if (!pixel_set(intensity, lamp.x, lamp.y)) warnings.push_back({Kind::seed_off_lamp, {i}});
        if (lamp.node == nullptr) {
            warnings.push_back({Kind::over_limit, {i}});
        } else if (lamp.node->size >= kNearLimitTiles) {
            warnings.push_back({Kind::near_limit, {i}});
        }
    }
    for (std::vector<std::size_t>& group : groups) {
        // Counts distinct numbers, not seeds: lamps numbered 4, 4 give no warning, while 4, 4, 7
        // give one that lists all three.
        std::unordered_set<int> numbers;
        for (const std::size_t i : group) numbers.insert(lamps[i].number);
        if (numbers.size() >= 2) warnings.push_back({Kind::merged, std::move(group)});
    }
    return warnings;
}

}  // namespace

std::vector<Warning> check_lamps(std::span<const PlacedLamp> lamps, const std::uint8_t* intensity) {
    return warnings_of(lamps, intensity, same_regions(lamps));
}

// `region_of` needs an entry for each lamp, though those of lamps without a node are not read.
std::vector<Warning> check_lamps(std::span<const PlacedLamp> lamps, const std::uint8_t* intensity,
                                 std::span<const std::size_t> region_of) {
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<std::size_t, std::size_t> group_of_region;
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        if (lamps[i].node == nullptr) continue;
        // A region seen before keeps its group index; a new one gets the next. With nodes
        // throughout, regions 5, 2, 5 give the groups {0, 2} and {1}.
        const auto [at, added] = group_of_region.try_emplace(region_of[i], groups.size());
        if (added) groups.emplace_back();
        groups[at->second].push_back(i);
    }
    return warnings_of(lamps, intensity, std::move(groups));
}

}  // namespace lamp_check
