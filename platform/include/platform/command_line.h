// What a panel program says about itself when asked on its command line, before it does
// anything else: no display is opened, no setting read and no scene loaded.
#pragma once

namespace pc98 {

// The first "--help" or "--version" among argv[1..argc-1]: the usage, or a line
// "NAME (lamp-panels) VERSION", on standard output, and the status to end with (0, or 1
// with "NAME: cannot write standard output: REASON" on standard error when it could not
// be written). -1 when neither was asked; every other word is left to the program, as
// before.
int answer_help_or_version(int argc, const char* const* argv, const char* name, const char* usage);

}  // namespace pc98
