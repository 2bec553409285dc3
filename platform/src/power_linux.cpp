// The power-status port and the power-off request, on Linux.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "machine_state.h"
#include "platform/power.h"
#include "power_source.h"

extern char** environ;

namespace pc98 {
namespace {

bool external_power_now() {
    Machine& m = Machine::get();
    if (m.scripted_external_power() >= 0) return m.scripted_external_power() == 1;
    switch (m.settings().power) {
        case PowerSource::external: return true;
        case PowerSource::battery: return false;
        case PowerSource::automatic: break;
    }
    // The program reads the port in every pass of its loop; asking the OS a few times a
    // second is enough to follow a cable being pulled.
    auto now = std::chrono::steady_clock::now();
    if (m.os_power_checked == std::chrono::steady_clock::time_point{} ||
        now - m.os_power_checked >= std::chrono::milliseconds(250)) {
        m.os_power_external = os_reports_external_power();
        m.os_power_checked = now;
    }
    return m.os_power_external;
}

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
}  // namespace pc98

std::uint8_t inportb(std::uint16_t port) {
    if (port != kPowerStatusPort) return 0xFF;
    return pc98::external_power_now() ? kExternalPowerBit : 0x00;
}

void power_off_request() {
    pc98::Machine& m = pc98::Machine::get();
    if (m.power_off_requested) return;
    m.power_off_requested = true;
    if (m.settings().power_off == pc98::PowerOffAction::log) {
        std::fprintf(stderr, "power-off requested\n");
        return;
    }
    pc98::spawn_system_power_off();
}
