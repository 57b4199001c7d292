// The fixture of the tests that run the program in this process: the device
// of program_on_host.h, started afresh for each test and put back after it.
#pragma once

#include "support/program_on_host.h"

#include <gtest/gtest.h>

#include <optional>

namespace support {

class ProgramInProcess : public ::testing::Test {
protected:
    void SetUp() override { StartProgram({}); }
    void TearDown() override { program_.reset(); }

    // Starts again from a reset device; a test may call it to start over.
    void StartProgram(const ProgramStart& start)
    {
        program_.reset();
        program_.emplace(start);
        clock_ = program_->Clock();
        power_ = &program_->Power();
        instance_ = program_->Instance();
    }

    host::VirtualClock* clock_ = nullptr;  // null on the real clock
    host::FixedPowerReading* power_ = nullptr;
    HINSTANCE instance_ = nullptr;

private:
    std::optional<ProgramOnHost> program_;
};

}  // namespace support
