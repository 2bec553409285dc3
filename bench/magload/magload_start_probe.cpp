// MagLoad as a program calls it: the graphics started (InitializeGraphics, on the
// headless machine), then MagLoad of one picture into the machine's planes, the first
// call in the process as a start makes it, then LOOPS calls more. Prints one line:
//   first_us first_minor_faults loop_median_us loop_minor_faults_per_call
// The minor faults are the pages the process touched for the first time during the calls.
//
//   magload_start_probe PICTURE.mag LOOPS
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lcdisp/lcdisp.h"
#include "magload/magload.h"
#include "platform/machine.h"

namespace {

double now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: magload_start_probe PICTURE.mag LOOPS\n");
        return 2;
    }
    const char* picture = argv[1];
    const int loops = std::max(1, std::atoi(argv[2]));
    pc98::use_headless_machine();
    InitializeGraphics();

    const long faults_before = minor_faults();
    const double start = now_us();
    if (MagLoad(picture) != 0) {
        std::fprintf(stderr, "magload_start_probe: MagLoad failed on %s\n", picture);
        return 1;
    }
    const double first = now_us() - start;
    const long first_faults = minor_faults() - faults_before;

    std::vector<double> times;
    const long loop_faults_before = minor_faults();
    for (int i = 0; i < loops; ++i) {
        const double t = now_us();
        if (MagLoad(picture) != 0) return 1;
        times.push_back(now_us() - t);
    }
    const long loop_faults = minor_faults() - loop_faults_before;
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    std::printf("%.3f %ld %.3f %.3f\n", first, first_faults, times[times.size() / 2],
                static_cast<double>(loop_faults) / loops);
    return 0;
}
