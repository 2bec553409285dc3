// The power-status port and the power-off request: the script and the settings decide
// first, the build's own machine (power_port.h) only where they leave it open.
#include "platform/power.h"

#include "machine_state.h"
#include "power_port.h"

namespace pc98 {
namespace {

bool external_power_now() {
    Machine& m = Machine::get();
    const std::optional<PowerSupply> supply = m.scripted_power() ? m.scripted_power() : m.settings().power;
    if (supply) return *supply == PowerSupply::external;
    return machine_reports_external_power();
}

}  // namespace
}  // namespace pc98

std::uint8_t inportb(std::uint16_t port) {
    if (port != kPowerStatusPort) return 0xFF;
    const bool external = pc98::external_power_now();
    // Back on external power, the machine may be asked to switch off anew.
    if (external) pc98::Machine::get().power.off_requested = false;
    return external ? kExternalPowerBit : 0x00;
}

void power_off_request() {
    pc98::Machine& m = pc98::Machine::get();
    if (m.power.off_requested) return;
    m.power.off_requested = true;
    pc98::carry_out_power_off();
}
