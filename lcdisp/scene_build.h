// Building a mask chain from a hot-spot stream and a source plane: the part of the
// scene loader that tools reuse to build, inspect and check lamps without a display.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lcdisp/hotspot.h"
#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_files.h"

// The loader's first step: shows page 1 empty and draws the scene's picture on page 0
// out of sight. False, after the picture loader's message, when it cannot be drawn.
// Plane 3 of page 0, the intensity, is then the source of every lamp's region.
bool draw_scene_picture(const SceneFiles& files);

// The hot-spot file whole, read as the loader reads it; false when it cannot be.
bool read_hot_spots(const SceneFiles& files, std::vector<std::uint8_t>& bytes);

// What became of one piece of the hot-spot file. `node` is the new head of the chain
// for an accepted line, or null when tile extraction failed and building stops.
struct HotSpotOutcome {
    int line_number;
    hotspot::HotSpotLine line;
    const MaskInfo* node;
};
using HotSpotObserver = void (*)(void* context, const HotSpotOutcome& outcome);

// Splits the hot-spot file's text `hsp` to its end (or to the first region that cannot
// become a node), grows each accepted seed through `src` in the work plane `dest` and
// puts one node per accepted line at the head of the chain. Returns the chain (null
// when no line was accepted). `observer`, when given, hears about every piece.
MaskInfo* build_chain_from_hot_spots(std::string_view hsp, const std::uint8_t* src, std::uint8_t* dest,
                                     HotSpotObserver observer = nullptr, void* context = nullptr);

// The part of a work plane that holds a region: rows top..bottom and, within them,
// bytes left..right (inclusive, never empty). Every pixel outside it is clear.
struct RegionBounds {
    int top, bottom, left, right;
};
inline constexpr RegionBounds kWholePlane{0, 399, 0, 79};

// Grows the region of seed (x, y) through `src` into `dest`, which must be clear, and
// returns where it lies; the cost follows the region's size, not the plane's. The
// plane ends as LineExtension and PlaneExtension after the seed would leave it.
RegionBounds grow_region_in_clear_plane(std::uint8_t* dest, const std::uint8_t* src, int x, int y);

// BufferToMask over only the tile positions that meet `bounds`: the same node, message
// and plane afterwards, for a plane clear outside `bounds`, at a cost in proportion
// to the region instead of the plane.
MaskInfo* buffer_to_mask_within(std::uint8_t* bbuf, const RegionBounds& bounds);

// Grows and cuts lamp after lamp in one work plane, which it keeps clear between
// lamps, so that each lamp costs in proportion to the rows and tiles it covers.
class LampBuilder {
public:
    // `dest` is cleared before the first lamp (and after a failed cut), never between lamps.
    LampBuilder(const std::uint8_t* src, std::uint8_t* dest);
    // The node of the region of seed (x, y), its number not set; or null after
    // BufferToMask's message.
    MaskInfo* build(int x, int y);

private:
    const std::uint8_t* src_;
    std::uint8_t* dest_;
    bool clear_;  // false after a failed cut left part of a region behind
};
