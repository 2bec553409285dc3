#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "machine_state.h"
#include "platform/machine.h"
#include "platform/power.h"
#include "power_source.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// A program that reads the operating system's power report in its loop is woken to
// read it again however long it would otherwise sleep (a window's idle wait has no end of
// its own), so a pulled cable is seen; one that stopped reading it is not woken for it.
TEST(PowerPort, AProgramReadingTheOperatingSystemsReportIsWokenToReadItAgain) {
    pc98::Machine::reset_headless(pc98::HeadlessClock::real);
    pc98::Machine& m = pc98::Machine::get();
    const pc98::TimePoint checked = m.now();
    m.power.os_checked = checked;
    EXPECT_EQ(m.next_event_time(pc98::TimePoint::max()), checked + pc98::PowerState::kOsRecheck);
    EXPECT_EQ(m.next_event_time(checked + 1ms), checked + 1ms) << "a sooner deadline stays";
    m.power.os_checked = checked - 1s;
    EXPECT_EQ(m.next_event_time(pc98::TimePoint::max()), pc98::TimePoint::max());
    // On the virtual clock the report's real times would end a wait at a moment that
    // depends on how fast the run goes: a scripted run would no longer repeat itself.
    pc98::Machine::reset_headless(pc98::HeadlessClock::virtual_time);
    pc98::Machine& scripted = pc98::Machine::get();
    scripted.power.os_checked = scripted.now();
    EXPECT_EQ(scripted.next_event_time(pc98::TimePoint::max()), pc98::TimePoint::max());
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
