#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/gathered_scan.h"
#include "acquisition/linearity_analysis.h"
#include "platform/message_receiver.h"

class CSpectrumwnd;
class MessageThread;

// The analysis thread's receiver: takes a frame when the last results have been shown,
// analyses its own copy and posts the results.
class CLinearityAnalisysThread final : public MessageReceiver {
    Q_OBJECT
public:
    explicit CLinearityAnalisysThread(MessageSink& results) : results_(results) {}

protected:
    void onMessage(Message& message) override;

private:
    MessageSink& results_;
    bool busy_ = false;
    std::vector<std::uint32_t> frame_;
    std::uint16_t channels_ = 0;
};

// Dialog 207 "Linearity and scan analysis results" without its widgets: shows each result and
// then asks the thread for the next one.
class CLinearityAnalysisWindow final : public MessageReceiver {
    Q_OBJECT
public:
    static constexpr int kDialogId = 207;
    static constexpr const char* kTitle = "Linearity and scan analysis results";
    static constexpr int kPeaks = 1368;
    static constexpr int kCalibration = 1370;
    static constexpr int kPlot = 1389;
    static constexpr int kClose = 1377;
    static constexpr const char* kInstructions =
        "Align properly FP1 and misalign FP2. Set scan amplitude so that at least 2 peaks from "
        "FP1 are visible. Set intensity to about 700 cnts/ch on full reflection.";
    static constexpr const char* kTrimmerAdvice =
        "In order to adjust the scan linearity, the linearity trimmer on the scanboard must be "
        "rotated clockwise if the spacing is too short at beginning of the scan, and vice "
        "versa. ";
    static constexpr const char* kCalibrationLabel = "Approximate calibration for LCD  (nm):";

    CLinearityAnalysisWindow(MessageSink& spectrumWindow, float halfWavelength, unsigned channels);
    void setThread(MessageSink* thread) { thread_ = thread; }

    const std::string& peaksText() const { return peaksText_; }
    int calibration() const { return calibration_; }
    const std::vector<float>& deviations() const { return deviations_; }
    unsigned channels() const { return channels_; }
    int resultsShown() const { return resultsShown_; }
    // The Close button and the close box.
    void OnClose();

    std::function<void()> changed;  // the view repaints

protected:
    void onMessage(Message& message) override;

private:
    MessageSink& window_;
    MessageSink* thread_ = nullptr;
    float halfWavelength_;
    unsigned channels_;
    std::string peaksText_;
    int calibration_ = 0;
    std::vector<float> deviations_;
    int resultsShown_ = 0;
};

// The window's side: the menu command, the frames offered while observing, the end.
class LinearityPart {
public:
    explicit LinearityPart(CSpectrumwnd& window);
    ~LinearityPart();
    bool running() const { return results_ != nullptr; }
    CLinearityAnalysisWindow* results() { return results_.get(); }
    void Toggle();

private:
    void stop();

    CSpectrumwnd& w_;
    std::unique_ptr<CLinearityAnalysisWindow> results_;
    std::unique_ptr<MessageThread> thread_;
};
