// Where the power-status port gets its answer on this machine.
#pragma once

#include <string>

namespace pc98 {

// True when the operating system reports external power: any online supply of type
// "Mains" under `sysfs_root`, or no battery at all (a desktop).
bool os_reports_external_power(const std::string& sysfs_root = "/sys/class/power_supply");

}  // namespace pc98
