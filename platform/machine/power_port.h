// What each build supplies behind the power-status port and the power-off request; the
// port's bits, the settings and the latch that makes repeated requests one are shared
// (power.cpp).
#pragma once

namespace pc98 {

// The machine's own answer when the setting leaves the power source to it.
bool machine_reports_external_power();
// Carries out a power-off request: the first since the machine last reported external power.
void carry_out_power_off();

}  // namespace pc98
