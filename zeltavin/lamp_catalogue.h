// The timer panel's lamps, in slot order: the five digits' seven segments, then the
// seven indicators, each with its number from MaskRec.
#pragma once

#include <vector>

#include "lcdisp/lamp_catalogue.h"

std::vector<CataloguedLamp> timer_lamp_catalogue();
