// The timer panel's name on its window, as in its desktop entry.
#include "platform/program_title.h"

const char* const pc98::kProgramTitle = "Countdown Timer Panel";
