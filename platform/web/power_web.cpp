// The power-status port and the power-off request in a browser. Where the page can read
// the battery (Battery Status API), charging means external power; elsewhere the setting
// decides. A web page cannot switch the machine off: the request is only shown.
#include <emscripten.h>

#include "platform/conio.h"
#include "machine_state.h"
#include "platform/power.h"

// 1 charging, 0 on battery, -1 when the browser does not say.
EM_JS(int, page_battery_charging, (), { return Module.lampPage.batteryCharging(); });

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
    int charging = page_battery_charging();
    return charging != 0;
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
    ceprintf("power-off requested\n");
}
