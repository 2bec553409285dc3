// The power source and the power-off on Linux.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "machine_state.h"
#include "power_port.h"
#include "power_source.h"

extern char** environ;

namespace pc98 {
namespace {

void spawn_system_power_off() {
    // A fixed argument list, no shell: nothing from outside can change what runs.
    static const char* const candidates[] = {"/usr/bin/systemctl", "/bin/systemctl"};
    for (const char* path : candidates) {
        if (access(path, X_OK) != 0) continue;
        char arg0[] = "systemctl";
        char arg1[] = "poweroff";
        char* argv[] = {arg0, arg1, nullptr};
        pid_t pid = 0;
        int rc = posix_spawn(&pid, path, nullptr, nullptr, argv, environ);
        if (rc != 0) {
            std::fprintf(stderr, "power-off request failed: cannot start %s\n", path);
        }
        return;
    }
    std::fprintf(stderr, "power-off request failed: systemctl not found\n");
}

}  // namespace

bool machine_reports_external_power() {
    // The program reads the port in every pass of its loop; asking the OS a few times a
    // second is enough to follow a cable being pulled.
    Machine& m = Machine::get();
    auto now = std::chrono::steady_clock::now();
    if (m.power.os_checked == std::chrono::steady_clock::time_point{} ||
        now - m.power.os_checked >= PowerState::kOsRecheck) {
        m.power.os_external = os_reports_external_power();
        m.power.os_checked = now;
    }
    return m.power.os_external;
}

void carry_out_power_off() {
    if (Machine::get().power_off_action() == PowerOffAction::log) {
        std::fprintf(stderr, "power-off requested\n");
        return;
    }
    spawn_system_power_off();
}

}  // namespace pc98
