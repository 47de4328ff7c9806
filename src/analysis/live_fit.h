#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The live fit of a spectrum that is still growing: one line between the markers, refitted
// every few cycles from the previous result. The numbers and texts, without threads or Qt.
namespace livefit {

inline constexpr int kMinEvery = 1;
inline constexpr int kMaxEvery = 1000;
inline constexpr int kMaxIterations = 50;
// Below this many counts in the region's highest channel a line is only noise yet.
inline constexpr double kMinPeakCounts = 10;
inline constexpr int kMinPoints = 6;

// What the operator chose in the "Live fit" dialog.
struct Options {
    int model = 1;                           // kModelDho or kModelConvolvedDho
    int every = 10;                          // refit every N accumulated cycles, 1..1000
    int subdivision = 5;                     // sub-points of the convolved model
    std::optional<double> targetShiftError;  // GHz: stop the run once the shift is that sure
};

// Why the options cannot be used, or nothing.
std::optional<std::string> OptionsRefusal(const Options& options, bool responseLoaded);

// One fit to do, copied on the window thread: only the marked channels travel.
struct Job {
    std::uint64_t generation = 0;  // a job of an older generation has its result dropped
    std::uint32_t cycle = 0;       // the spectrum's cycles when it was copied
    double seconds = 0;            // into the live fit's history
    std::uint16_t firstChannel = 0;
    std::uint16_t lastChannel = 0;
    std::vector<double> frequencies;  // GHz, each channel's own
    std::vector<double> counts;
    int model = 1;
    int subdivision = 0;
    std::vector<double> response;  // samples of the instrumental response (convolved model)
    bool centreOnMaximum = true;
    std::uint16_t responseCentreIndex = 0;  // 1-based, when not centred on the maximum
    // B, A, nu0, Gamma at 1..4 from the previous result; zeros: guessed afresh.
    std::array<double, 5> start{};
    std::int64_t queuedAtNs = 0;  // steady clock, for the delay to the screen
};

// A fitted point of the history.
struct Point {
    std::uint32_t cycle = 0;
    double seconds = 0;
    double shift = 0;  // GHz, nu0
    double shiftError = 0;
    double width = 0;  // GHz, Gamma (HWHM)
    double widthError = 0;
    double reducedChisq = 0;
    std::uint16_t firstChannel = 0;
    std::uint16_t lastChannel = 0;
};

struct Outcome {
    std::uint64_t generation = 0;
    bool converged = false;
    bool tooFewCounts = false;
    bool unfinished = false;  // the cycles ran out: `parameters` are where it got to
    std::string failure;      // why not, when not converged
    Point point;
    std::array<double, 5> parameters{};
    int iterations = 0;
    std::vector<double> curve;  // the model at each region channel
    std::int64_t queuedAtNs = 0;
};

// The fit itself; runs on the worker.
Outcome Fit(const Job& job);

enum class Status {
    Off,
    Waiting,          // on, no result yet
    Fitted,           // the last fit gave a line
    TooFewCounts,     // the region holds too few counts yet
    Failed,           // the last fit gave no line
    MarkersMoved,     // fresh start over the new region
    ChannelsChanged,  // fresh start on the new channel count
    NoMarkers,
    NoFrequencyAxis,
    NoResponse,     // the convolved model without a response
    TargetReached,  // the run was stopped
};

// The panel's status line; `detail` is the failure, the region, or the channel counts.
std::string StatusText(Status status, const std::string& detail = {});

// The panel beside the plot.
struct PanelTexts {
    bool shown = false;
    std::string shift;   // "Shift: 5.012 ± 0.004 GHz"
    std::string width;   // "Width: 0.251 ± 0.010 GHz"
    std::string cycle;   // "Cycle 120 (61 s), 24 fits, 0 skipped"
    std::string status;  // StatusText
    bool statusIsProblem = false;
};

PanelTexts Panel(Status status, const std::string& detail, const std::optional<Point>& last,
                 int fits, int skipped);

// The history as CSV: a header, then one line per fitted point, LF line ends.
std::string HistoryCsv(const std::vector<Point>& points, int model);
inline constexpr const char* kCsvHeader =
    "cycle,time_s,shift_GHz,shift_error_GHz,width_GHz,width_error_GHz,reduced_chi_square,"
    "first_channel,last_channel,model";
// "run.DAT" -> "run.livefit.csv": beside the spectrum, a name no spectrum, raw, backup or
// export file of the station or of kavro-tool takes.
std::string HistoryPathFor(const std::string& spectrumPath);

const char* ModelName(int model);

// What the console's GET_LIVE_FIT reports.
struct Snapshot {
    Options options;
    std::string status;  // StatusText
    std::optional<Point> last;
    int fits = 0;
    int skipped = 0;
    std::uint32_t cycle = 0;  // the spectrum's cycles now
};

}  // namespace livefit
