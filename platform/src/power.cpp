// The power-status port and the power-off request: the script and the settings decide
// first, the build's own machine (power_port.h) only where they leave it open.
#include "platform/power.h"

#include "machine_state.h"
#include "power_port.h"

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
    return machine_reports_external_power();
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
    pc98::carry_out_power_off();
}
