// Where the MAG benchmarks find the shared corpus: LAMPPANEL_CORPUS when set, else the
// folder the build found at configure time (shared/corpus beside the checkout, or beside
// the main checkout of a git worktree; LAMPPANEL_CORPUS_DIR in CMake).
#pragma once

#include <cstdlib>
#include <string>

namespace bench {

inline std::string corpus_folder() {
    const char* from_environment = std::getenv("LAMPPANEL_CORPUS");
    if (from_environment != nullptr && from_environment[0] != '\0') return from_environment;
    return LAMPPANEL_CORPUS_DIR;
}

// The corpus's full-screen picture, as the programs' scenes are.
inline std::string corpus_full_screen_picture() { return corpus_folder() + "/mag/full16.mag"; }

}  // namespace bench
