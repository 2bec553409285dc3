#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/machine.h"
#include "platform/power.h"
#include "power_source.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A stand-in for /sys/class/power_supply with the given supplies.
struct Supply {
    const char* name;
    const char* type;
    const char* online;  // null: no "online" file (batteries)
};

fs::path make_sysfs(const fs::path& folder, const std::string& label, std::initializer_list<Supply> supplies) {
    fs::path root = folder / ("power_supply_" + label);
    fs::create_directories(root);
    for (const Supply& s : supplies) {
        fs::create_directories(root / s.name);
        std::ofstream(root / s.name / "type") << s.type << "\n";
        if (s.online) std::ofstream(root / s.name / "online") << s.online << "\n";
    }
    return root;
}

}  // namespace

TEST(PowerSource, OperatingSystemReportTable) {
    struct Case {
        const char* label;
        std::initializer_list<Supply> supplies;
        bool external;
    };
    const Case cases[] = {
        {"laptop_on_mains", {{"AC", "Mains", "1"}, {"BAT0", "Battery", nullptr}}, true},
        {"laptop_on_battery", {{"AC", "Mains", "0"}, {"BAT0", "Battery", nullptr}}, false},
        {"desktop", {}, true},
        {"desktop_with_usb_supply", {{"ucsi", "USB", "0"}}, true},
        {"battery_only", {{"BAT1", "Battery", nullptr}}, false},
        {"two_adapters_one_online", {{"AC0", "Mains", "0"}, {"AC1", "Mains", "1"}, {"BAT0", "Battery", nullptr}}, true},
    };
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        fs::path root = make_sysfs(dir.path(), c.label, c.supplies);
        EXPECT_EQ(pc98::os_reports_external_power(root.string()), c.external) << c.label;
    }
    EXPECT_TRUE(pc98::os_reports_external_power("/nonexistent/power_supply"));
}

TEST(PowerPort, OnlyBitTwoOfThePowerStatusPortSpeaks) {
    pc98::use_headless_machine();  // external power
    EXPECT_EQ(inportb(kPowerStatusPort) & kExternalPowerBit, kExternalPowerBit);
    EXPECT_EQ(inportb(0x1234), 0xFF);
}

TEST(PowerOff, ARequestActsOnceUntilThePortReportsExternalPowerAndANewMachineIsANewRun) {
    pc98::use_headless_machine();  // external power; requests are logged, not acted on
    testing::internal::CaptureStderr();
    power_off_request();
    power_off_request();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "power-off requested\n") << "repeated: one request";
    testing::internal::CaptureStderr();
    EXPECT_EQ(inportb(kPowerStatusPort) & kExternalPowerBit, kExternalPowerBit);
    power_off_request();
    power_off_request();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "power-off requested\n") << "asked anew after external power";
    pc98::use_headless_machine();
    testing::internal::CaptureStderr();
    power_off_request();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "power-off requested\n");
}
