// An engine source reaching for the machine's state where it once lay: must not build.
#include "platform/machine_state.h"

int seam_probe_old_path() { return 0; }
