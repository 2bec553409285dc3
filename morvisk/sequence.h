// The lamp sequence: the fixed table of 50 steps and the procedure that plays one step.
#pragma once

#include <array>
#include <cstdint>

#include "lcdisp/lcdisp.h"

constexpr int kSequenceSteps = 50;

// Step i lights every lamp numbered n (n >= 0) or darkens every lamp numbered -n (n < 0).
extern const std::array<std::int16_t, kSequenceSteps> sequence;

// Plays step i on the chain; an index outside 0..49 does nothing.
void MaskOnOffSequence(const MaskInfo* chain, int i);
