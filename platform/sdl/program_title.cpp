// The title of a program that names none: a weak empty one, which a program's own
// definition replaces at link time.
#include "platform/program_title.h"

namespace pc98 {

[[gnu::weak]] extern const char* const kProgramTitle = nullptr;

}  // namespace pc98
