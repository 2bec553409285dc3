// The sequence's lamps: every number its step table lights or darkens, ascending,
// with the steps that do it.
#pragma once

#include <vector>

#include "lcdisp/lamp_catalogue.h"

std::vector<CataloguedLamp> sequence_lamp_catalogue();
