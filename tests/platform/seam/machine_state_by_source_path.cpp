// An engine source reaching for the machine's state through the source tree, which the
// engine's include path does reach: must not build either.
#include "platform/machine/machine_state.h"

int seam_probe_source_path() { return 0; }
