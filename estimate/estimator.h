// The battery estimator: samples the power status and rewrites the report.
#pragma once

#include "device.h"

// EstimatorState: counters kept across refreshes, zero at start, never saved.
extern LONG g_minutesRunning;   // one per minute-timer tick, advanced by the main window
extern LONG g_highestLevel;     // highest battery level taken in; shown as the start level
extern LONG g_chargeRefreshes;  // refreshes that found the phone on external power

// Takes a fresh power sample and, unless the battery reads full, rebuilds the
// report from it.
void RefreshEstimate();
