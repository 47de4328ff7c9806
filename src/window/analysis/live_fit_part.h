#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/live_fit.h"
#include "display/spectrum_plot.h"
#include "platform/message_receiver.h"
#include "spectrum/kavro_spectrum.h"

class CSpectrumwnd;
class MessageThread;
struct OperatingFlags;

// The live fit's worker: fits each job it is handed and posts the outcome to the window.
class LiveFitWorker final : public MessageReceiver {
    Q_OBJECT
public:
    explicit LiveFitWorker(MessageSink& window) : window_(window) {}

protected:
    void onMessage(Message& message) override;

private:
    MessageSink& window_;
};

// How quickly results reach the screen, for the benchmark and the console.
struct LiveFitTimings {
    double worstDelayMs = 0;  // a cycle's accumulation to its result shown
    double lastDelayMs = 0;
    double totalDelayMs = 0;
    int results = 0;
    double worstWindowMs = 0;  // the live fit's own longest turn on the window thread
};

// "Live fit ...": while acquiring, every N cycles the marked channels of the accumulated
// spectrum go to a worker that fits them from the previous result; the panel beside the plot,
// the fitted curve, the trend, the console and the history file show the results. A fit still
// running when the next is due is skipped, so the window never waits and jobs never pile up.
class LiveFitPart {
public:
    static constexpr const char* kHistoryNotWritten =
        "The live-fit history could not be written to %s:\n%s\nThe spectrum itself was saved.";

    explicit LiveFitPart(CSpectrumwnd& window);
    ~LiveFitPart();

    // The menu command: asks for the options and turns it on, or turns it off.
    void toggle();
    void start(const livefit::Options& options);
    void stop();
    bool on() const { return on_; }
    const livefit::Options& options() const { return options_; }
    void fillFlags(OperatingFlags& flags) const;

    livefit::Status status() const { return status_; }
    livefit::PanelTexts panel() const;
    const std::vector<livefit::Point>& history() const { return history_; }
    int fits() const { return fits_; }
    int skipped() const { return skipped_; }
    // Nothing while live fit is off.
    std::optional<livefit::Snapshot> snapshot() const;
    const LiveFitTimings& timings() const { return timings_; }
    const CKavroSpectrum* overlay() const { return overlay_.get(); }

private:
    void cycleAccumulated();
    void dispatch();
    void onResult(Message& m);
    void handleResult(Message& m);
    void noteWindowTime(std::int64_t beginNs);
    void setStatus(livefit::Status status, std::string detail = {});
    void showOverlay(const livefit::Outcome& outcome);
    void clearOverlay();
    void forgetRun();
    void showPanel();
    void writeHistory(const std::string& spectrumPath);

    CSpectrumwnd& w_;
    livefit::Options options_;
    bool on_ = false;
    bool inFlight_ = false;
    bool targetSpent_ = false;  // the target stopped a run once
    std::uint64_t generation_ = 0;
    int cyclesSinceFit_ = 0;
    std::array<double, 5> start_{};  // zeros: guess afresh
    std::optional<std::pair<std::uint16_t, std::uint16_t>> lastRegion_;
    std::uint16_t lastChannels_ = 0;
    // A fresh start after markers or channels changed: shown with the next result too.
    std::optional<std::pair<livefit::Status, std::string>> notice_;
    livefit::Status status_ = livefit::Status::Off;
    std::string detail_;
    std::vector<livefit::Point> history_;
    int historyModel_ = 1;
    int fits_ = 0;
    int skipped_ = 0;
    std::int64_t historyStartNs_ = 0;
    LiveFitTimings timings_;
    std::unique_ptr<CKavroSpectrum> overlay_;
    ExtraSpectrum extra_;
    std::unique_ptr<MessageThread> thread_;
};
