// The name a person reads for a program: the title of its window, the same as its
// entry in the desktop menu. A program that has one defines kProgramTitle once; without
// it the window is titled with the program's file name.
#pragma once

namespace pc98 {

extern const char* const kProgramTitle;

}  // namespace pc98
