// An engine source using every header the engine may use: this one must build, so the
// failures of its two neighbours come from the headers they reach for, nothing else.
#include "platform/conio.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/pc98timer.h"
#include "platform/power.h"

int seam_probe_public() { return kbhit(); }
