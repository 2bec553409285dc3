// The power source and the power-off in a browser. Where the page can read the battery
// (Battery Status API), charging means external power; elsewhere the setting decides. A
// web page cannot switch the machine off: the request is only shown.
#include <emscripten.h>

#include "platform/conio.h"
#include "power_port.h"

// 1 charging, 0 on battery, -1 when the browser does not say.
EM_JS(int, page_battery_charging, (), { return Module.lampPage.batteryCharging(); });

namespace pc98 {

bool machine_reports_external_power() { return page_battery_charging() != 0; }

void carry_out_power_off() { ceprintf("power-off requested\n"); }

}  // namespace pc98
