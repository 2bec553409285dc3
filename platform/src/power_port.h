// What each build supplies behind the power-status port and the power-off request; the
// port's bits, the settings and the once-a-run latch are shared (power.cpp).
#pragma once

namespace pc98 {

// The machine's own answer when the setting leaves the power source to it.
bool machine_reports_external_power();
// Carries out the first power-off request of a run.
void carry_out_power_off();

}  // namespace pc98
