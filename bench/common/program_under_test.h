// The panel program a benchmark runs: this build's, or another build's given in
// LAMPPANEL_ZELTAVIN, so that two builds can be measured in turns under the same
// conditions.
#pragma once

#include <cstdlib>

namespace bench {

inline const char* zeltavin_under_test(const char* this_build) {
    const char* other = std::getenv("LAMPPANEL_ZELTAVIN");
    return other != nullptr && *other != '\0' ? other : this_build;
}

}  // namespace bench
