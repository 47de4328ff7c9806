#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "window/window_state.h"

class CSpectrumwnd;
class QTimer;

// Dialog 204 "Automatic mode acquisition" without its widgets, and the sequence it runs:
// acquire C cycles, save under the numbered name, clear, wait W seconds, N times. It drives the
// spectrum window only by posting it the messages the buttons' commands come down to.
class CAutoModeWindow {
public:
    static constexpr int kDialogId = 204;
    static constexpr const char* kTitle = "Automatic mode acquisition";
    static constexpr int kMeasurements = 1355;
    static constexpr int kCycles = 1356;
    static constexpr int kWait = 1357;
    static constexpr int kStartNumber = 1361;
    static constexpr int kActivity = 1362;
    static constexpr int kRaw = 1371;
    static constexpr int kDisableBackup = 1372;
    static constexpr int kStart = 1132;
    static constexpr int kClose = 1133;
    static constexpr const char* kMeasurementsLabel = "Number of measurements : ";
    static constexpr const char* kCyclesLabel = "Number of cycles for each measurement : ";
    static constexpr const char* kWaitLabel = "Waiting time between measurements (s) : ";
    static constexpr const char* kStartNumberLabel = "Start number in file numbering :";
    static constexpr const char* kRawCaption = "Save measurements in raw format";
    static constexpr const char* kDisableBackupCaption =
        "Disable backup function during this procedure";
    static constexpr const char* kIdle = "current activity : IDLE ";
    static constexpr const char* kWrongParameters =
        "One or more of the selected parameters are wrong : please check.";
    static constexpr const char* kCompleted = "Sequence completed";
    static constexpr int kTickMs = 640;

    struct Fields {
        std::string measurements = "1";
        std::string cycles = "1000";
        std::string wait = "10";
        std::string startNumber = "1";
        bool raw = false;
        bool disableBackup = true;
    };

    // monotonicMs: a clock that never jumps with the time of day (midnight, clock changes).
    CAutoModeWindow(CSpectrumwnd& window, std::function<std::int64_t()> monotonicMs);
    ~CAutoModeWindow();

    Fields& fields() { return fields_; }
    const std::string& activity() const { return activity_; }
    const char* closeCaption() const { return running_ ? "abort" : "close"; }
    bool fieldsEnabled() const { return !running_; }
    bool running() const { return running_; }
    bool waiting() const { return waiting_; }

    void OnStart();
    // The close/abort button, the title bar's close box and the window's exit.
    void OnCloseOrAbort();
    // One step of the sequence; the ticker calls it every 640 ms while the sequence runs.
    void OnTick();

    // The window could not save measurement n; the sequence stops there.
    void saveFailed(const std::string& path);
    // Run events of the window, so a step tells a refused start or a failed link from a
    // finished measurement.
    void runStarted() { ++runsStarted_; }
    void runEnded(RunEnd reason) { lastEnd_ = reason; }
    void startHandled() { startPending_ = false; }

    // The view listens; the window's part hears when the dialog is to be destroyed.
    std::function<void()> changed;
    std::function<void()> closeRequested;

    // The result file of number n in the base directory.
    std::string resultPath(std::uint32_t n) const;

private:
    bool readFields();
    bool confirmOverwrites();
    void startMeasurement();
    void endSequence(const std::string& activity);
    void restoreBackup();
    void notify();

    CSpectrumwnd& w_;
    std::function<std::int64_t()> clock_;
    std::unique_ptr<QTimer> ticker_;
    Fields fields_;
    std::string activity_ = kIdle;
    bool running_ = false;
    bool waiting_ = false;
    std::int64_t waitStartMs_ = 0;
    std::uint32_t n_ = 1, c_ = 1000, w_seconds_ = 10, s_ = 1;
    std::uint32_t current_ = 1;
    int savedBackup_ = 0;
    bool backupTaken_ = false;
    std::uint64_t runsStarted_ = 0;
    std::uint64_t runsAtStart_ = 0;
    bool startPending_ = false;
    RunEnd lastEnd_ = RunEnd::Completed;
};

// The window's side of sequences: the menu command and Ctrl+A, the dialog's lifetime, and the
// start, save and abort messages it posts.
class SequencePart {
public:
    static constexpr const char* kSaveFailed =
        "The measurement could not be saved in\n%s\n%s\nThe sequence has been stopped; the "
        "spectrum is kept in the window.";

    explicit SequencePart(CSpectrumwnd& window);
    ~SequencePart();

    CAutoModeWindow* sequence() { return sequence_.get(); }
    void Open();
    // The window ends: a running sequence is aborted and the dialog closed.
    void Close();
    // Tests replace the clock.
    std::function<std::int64_t()> clock;

private:
    void onStartRun();
    void onSaveRun(std::uint32_t number, bool raw);
    void onAbortRun();
    void dialogClosed();

    CSpectrumwnd& w_;
    std::unique_ptr<CAutoModeWindow> sequence_;
    std::unique_ptr<CAutoModeWindow> closing_;  // the dialog's call that closed it still runs
};
