// A module that stands for one another user planted where a program looks for its window
// module: loading it runs its constructor, which leaves a marker file (named by
// LAMPPANEL_PLANTED_MARKER) to show that it ran.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leave_marker() {
    const char* marker = std::getenv("LAMPPANEL_PLANTED_MARKER");
    if (marker == nullptr) return;
    if (std::FILE* f = std::fopen(marker, "w")) std::fclose(f);
}

}  // namespace
