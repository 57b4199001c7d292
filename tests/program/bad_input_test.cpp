// Input from outside the program at its extremes: every power record the
// device can hand over, phone screens from tiny to huge, and power-supply
// trees that no kernel should write. Each gets a defined answer.
#include "device.h"
#include "estimator.h"
#include "host/controls/edit_control.h"
#include "host/controls/edit_model.h"
#include "host/base/phone.h"
#include "host/power/power_source.h"
#include "host/power/sysfs_power_source.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "host/run/device_start.h"
#include "host/controls/phone_painter.h"
#include "main_window.h"
#include "report.h"
#include "startup.h"
#include "support/power_reading_print.h"
#include "support/program_in_process.h"
#include "support/report_shape.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

// The program's main window on the host device, with a fixed reading that a
// test sets before each refresh.
class ProgramOnDevice : public support::ProgramInProcess {
protected:
    void SetUp() override { Start({}); }

    void Start(host::ScreenGeometry screen)
    {
        StartProgram({.acLineStatus = AC_LINE_UNKNOWN, .batteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN, .screen = screen});
        ASSERT_NE(RegisterMainClass(instance_), 0);
        ASSERT_TRUE(CreateMainWindow(instance_, SW_SHOW));
        MSG message;
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        ASSERT_NE(g_reportView, nullptr);
    }

    std::u16string ViewText() const
    {
        const host::EditModel* view = host::FindEditModel(g_reportView);
        return view ? view->WindowText() : u"(no view)";
    }
};

// All 65,536 records: a well-formed report for every one, or none at 100.
TEST_F(ProgramOnDevice, EveryLineStatusAndLevelGivesAWellFormedReportOrNone)
{
    int failures = 0;
    for (int ac = 0; ac <= 255; ac++) {
        for (int level = 0; level <= 255; level++) {
            // Counters that vary with the pair, so that the estimate's
            // arithmetic meets many combinations, not just the start.
            g_minutesRunning = ac * 37 + level;
            g_highestLevel = (ac + level) % 101;
            g_chargeRefreshes = level % 7;
            SetWindowTextW(g_reportView, u"");
            power_->Set(static_cast<BYTE>(ac), static_cast<BYTE>(level));
            RefreshEstimate();

            const std::u16string text = ViewText();
            std::string problem;
            if (level == 100)
                problem = text.empty() ? "" : "a report at 100";
            else
                problem = report_shape::Problem(
                    text, {static_cast<BYTE>(ac), static_cast<BYTE>(level), static_cast<long>(ac * 37 + level)});
            if (!problem.empty() && ++failures <= 10)
                ADD_FAILURE() << "ACLineStatus " << ac << ", level " << level << ": " << problem;
        }
    }
    EXPECT_EQ(failures, 0) << "pairs whose report was malformed";
}

// Sizes in character cells, from the smallest a terminal gives the phone to
// a very large one.
struct ScreenCase {
    int columns, rows;
};

class PhoneScreenSizes : public ProgramOnDevice, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(PhoneScreenSizes, DrawWithoutACrash)
{
    const ScreenCase size = GetParam();
    Start({size.columns, size.rows, 1, 1});
    power_->Set(AC_LINE_OFFLINE, 40);
    RefreshEstimate();
    for (bool unicode : {true, false}) {
        const host::CellPicture picture = host::PhonePainter().Paint({unicode});
        const std::string where = std::to_string(size.columns) + " by " + std::to_string(size.rows) +
                                  (unicode ? ", Unicode" : ", ASCII");
        ASSERT_FALSE(picture.rows.empty()) << where;
        for (size_t r = 0; r < picture.rows.size(); r++)
            EXPECT_EQ(picture.rows[r].styles.size(), picture.rows[r].text.size()) << where << ", row " << r;
        if (picture.cursor) {
            ASSERT_LT(static_cast<size_t>(picture.cursor->row), picture.rows.size()) << where;
            EXPECT_GE(picture.cursor->column, 0) << where;
        }
        const std::string text = picture.Text();
        EXPECT_NE(text.find(size.columns >= 10 ? " Pellworth" : " Pell"), std::string::npos) << where << ":\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(FromTinyToHuge, PhoneScreenSizes,
                         ::testing::Values(ScreenCase{10, 4}, ScreenCase{11, 5}, ScreenCase{32, 16},
                                           ScreenCase{300, 100}),
                         [](const ::testing::TestParamInfo<ScreenCase>& param) {
                             return std::to_string(param.param.columns) + "x" + std::to_string(param.param.rows);
                         });

// Power-supply trees beyond those of power_sysfs_test.cpp: links that go in
// circles or at devices, and more supplies than any machine has.
class HostileSupplyTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "hostile_supply_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    void Write(const std::string& supply, const std::string& attribute, const std::string& bytes)
    {
        fs::create_directories(root_ / supply);
        std::ofstream(root_ / supply / attribute, std::ios::binary) << bytes;
    }

    // Read with a deadline: an answer that takes seconds is a hang.
    host::PowerReading ReadPromptly()
    {
        const auto started = std::chrono::steady_clock::now();
        const host::PowerReading reading = host::SysfsPowerSource(root_).Read();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        return reading;
    }

    fs::path root_;
};

TEST_F(HostileSupplyTree, AttributesThatAreDevicesOrLoopsAreCannotTell)
{
    Write("BAT0", "type", "Battery\n");
    fs::create_symlink("/dev/zero", root_ / "BAT0" / "capacity");     // endless zeros
    fs::create_symlink("/dev/urandom", root_ / "BAT0" / "energy_now");  // endless garbage
    fs::create_symlink("status", root_ / "BAT0" / "status");            // a link to itself
    Write("AC", "type", "Mains\n");
    fs::create_symlink("online", root_ / "AC" / "online");
    fs::create_directory_symlink(root_, root_ / "loop");  // a supply that is the class folder again
    const host::PowerReading reading = ReadPromptly();
    EXPECT_EQ(reading, (host::PowerReading{AC_LINE_UNKNOWN, BATTERY_PERCENTAGE_UNKNOWN, BATTERY_FLAG_UNKNOWN,
                                           BATTERY_LIFE_UNKNOWN, BATTERY_LIFE_UNKNOWN}))
        << reading;
}

TEST_F(HostileSupplyTree, OutOfRangeNumbersAreRefusedOneByOne)
{
    // Each value alone is refused; the capacity beside it still counts.
    const struct {
        const char* attribute;
        const char* value;
    } cases[] = {
        {"energy_full", "-50000000"},  {"energy_now", "-1"},          {"charge_full", "99999999999999999999"},
        {"power_now", "-99999999999999"}, {"current_now", "9223372036854775808"}, {"time_to_empty_now", "-5"},
        {"time_to_empty_now", "0"},    {"time_to_empty_now", "4294967295"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root_ / "BAT0");
        Write("BAT0", "type", "Battery\n");
        Write("BAT0", "status", "Discharging\n");
        Write("BAT0", "capacity", "64\n");
        Write("BAT0", c.attribute, std::string(c.value) + "\n");
        const host::PowerReading reading = ReadPromptly();
        EXPECT_EQ(reading.batteryLifePercent, 64) << c.attribute << " = " << c.value;
        EXPECT_EQ(reading.batteryLifeTime, BATTERY_LIFE_UNKNOWN) << c.attribute << " = " << c.value;
        EXPECT_EQ(reading.batteryFullLifeTime, BATTERY_LIFE_UNKNOWN) << c.attribute << " = " << c.value;
    }
}

TEST_F(HostileSupplyTree, AFloodOfSuppliesIsReadUpToTheLimitAndSaysSo)
{
    // More than SysfsPowerSource::kMaxEntries, all of them batteries at 30%:
    // whatever part is read, the answer is the same, and the reading stops at
    // the limit (its time is bounded by the limit, not by the folder).
    const int batteries = static_cast<int>(host::SysfsPowerSource::kMaxEntries) + 500;
    for (int i = 0; i < batteries; i++) {
        const std::string battery = "BAT" + std::to_string(i);
        Write(battery, "type", "Battery\n");
        Write(battery, "capacity", "30\n");
    }
    std::string notices;
    const host::PowerReading reading =
        host::SysfsPowerSource(root_, [&notices](std::string_view message) { notices += message; }).Read();
    EXPECT_EQ(reading.acLineStatus, AC_LINE_UNKNOWN);
    EXPECT_EQ(reading.batteryLifePercent, 30);
    EXPECT_EQ(reading.batteryFlag, BATTERY_FLAG_LOW);
    EXPECT_NE(notices.find("the rest are left out"), std::string::npos) << notices;
}

TEST_F(HostileSupplyTree, SeveralBatteriesAndMainsWithOneBatteryOfNoCapacity)
{
    Write("AC0", "type", "Mains\n");
    Write("AC0", "online", "0\n");
    Write("AC1", "type", "Mains\n");
    Write("AC1", "online", "1\n");
    Write("BAT0", "type", "Battery\n");
    Write("BAT0", "capacity", "80\n");
    Write("BAT1", "type", "Battery\n");
    Write("BAT1", "capacity", "\n");  // empty
    Write("BAT2", "type", "Battery\n");
    Write("BAT2", "energy_full", "0\n");  // no capacity at all
    const host::PowerReading reading = ReadPromptly();
    EXPECT_EQ(reading.acLineStatus, AC_LINE_ONLINE);
    EXPECT_EQ(reading.batteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN);
    EXPECT_EQ(reading.batteryFlag, BATTERY_FLAG_UNKNOWN);
}

}  // namespace
