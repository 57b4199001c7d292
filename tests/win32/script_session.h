// Plays a generated power script against pellworth.exe, step by step, and
// holds the report after each step against the host program's for the same
// script.
#pragma once

#include "check_log.h"
#include "fake_power_supply.h"
#include "power_script.h"

#include <string>
#include <vector>

// Records one check for the program's start, one for Wine's readings of the
// fake folder, one for the reports and one for the close; every failure
// names the script (shape and seed) and the step.
void PlayPowerScript(CheckLog& log, const std::wstring& program, const std::string& name,
                     const PowerScript& script, const std::vector<std::wstring>& hostReports,
                     const FakePowerSupply& supply);
