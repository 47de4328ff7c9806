#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/fit_result.h"
#include "analysis/live_fit.h"

// What STATUS reports of the station.
struct StationStatus {
    bool acquiring = false;
    bool observing = false;
    std::uint32_t runCycles = 0;
    std::uint32_t runTarget = 0;  // 0: unlimited
    bool alt16 = false;
    bool x10 = false;
    bool calibrated = false;
    std::string fileName;
    std::string sampleName;
    std::uint16_t channels = 0;
    double scanAmplitude = 0;
    std::string polarization;
    double beamPower = 0;
    double mirrorSpacing = 0;
    std::string extraComment1;
    std::string extraComment2;
};

const std::string& ConsoleHelpText();
// GET_FIT: the last fit's parameters with their errors, or that there is none.
std::string ConsoleFitReport(const std::optional<FitResult>& fit);
// GET_LIVE_FIT: the live fit's settings, status and latest result, or that it is off.
std::string ConsoleLiveFitReport(const std::optional<livefit::Snapshot>& live);
std::string ConsoleStatusReport(const StationStatus& status);
