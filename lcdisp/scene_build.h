// Building a mask chain from a hot-spot stream and a source plane: the part of the
// scene loader that tools reuse to build, inspect and check lamps without a display.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lcdisp/hotspot.h"
#include "lcdisp/lcdisp.h"

// What became of one piece of the hot-spot file. `node` is the new head of the chain
// for an accepted line, or null when tile extraction failed and building stops.
struct HotSpotOutcome {
    int line_number;
    hotspot::HotSpotLine line;
    const MaskInfo* node;
};
using HotSpotObserver = void (*)(void* context, const HotSpotOutcome& outcome);

// Reads `hsp` to its end (or to the first region that cannot become a node), grows
// each accepted seed through `src` in the work plane `dest` and puts one node per
// accepted line at the head of the chain. Returns the chain (null when no line was
// accepted). `observer`, when given, hears about every piece.
MaskInfo* BuildChainFromHotSpots(std::FILE* hsp, const std::uint8_t* src, std::uint8_t* dest,
                                 HotSpotObserver observer = nullptr, void* context = nullptr);

// Grows the region of seed (x, y) through `src` into `dest`, which is cleared first.
void GrowRegion(std::uint8_t* dest, const std::uint8_t* src, int x, int y);
