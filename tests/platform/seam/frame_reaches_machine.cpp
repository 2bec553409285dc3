// A frame pipeline source reaching for the machine's settings by their bare name: must
// not build, since the frame pipeline is drawn for the machine and knows nothing of it.
#include "settings.h"

int seam_probe_frame_reaches_machine() { return 0; }
