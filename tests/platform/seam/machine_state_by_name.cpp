// An engine source reaching for the machine's state by its bare name: must not build.
#include "machine_state.h"

int seam_probe_bare_name() { return 0; }
