#pragma once

#include <array>
#include <string>

// The outcome of a finished fit, quick or detailed, kept for whoever asks later (the console).
struct FitResult {
    enum class Source { Quick, Detailed };
    Source source = Source::Detailed;
    int model = 1;                   // model code 1..4
    std::array<double, 4> values{};  // B, A, nu0, Gamma
    std::array<double, 4> errors{};  // standard errors, same order
    double reducedChisq = 0;
    int iterations = 0;  // cycle at which the fit stopped
    int points = 0;      // data points fitted
    std::string fileName;
};
