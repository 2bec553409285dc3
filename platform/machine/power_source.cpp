// What the operating system says of the power supply, read from Linux's sysfs.
#include "power_source.h"

#include <filesystem>
#include <fstream>

namespace pc98 {
namespace {

std::string first_line(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

bool os_reports_external_power(const std::string& sysfs_root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    bool any_battery = false;
    for (const auto& entry : fs::directory_iterator(sysfs_root, ec)) {
        std::string type = first_line(entry.path() / "type");
        if (type == "Mains" && first_line(entry.path() / "online") == "1") return true;
        if (type == "Battery") any_battery = true;
    }
    return !any_battery;
}

}  // namespace pc98
