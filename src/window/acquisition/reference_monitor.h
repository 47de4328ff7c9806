#pragma once

#include <QFile>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "acquisition/gathered_scan.h"
#include "core/file_dialogs.h"
#include "core/prompter.h"

class CSpectrumwnd;

// Dialog 209 without its widgets: the log file, the timestamp column, the interval and the
// channels summed on each side of the centre.
class CReferenceMonitorConfig {
public:
    static constexpr int kDialogId = 209;
    static constexpr const char* kTitle = "Reference intensity monitor configuration";
    static constexpr int kFileName = 1383;
    static constexpr int kTimestamp = 1373;
    static constexpr int kSaveInterval = 1382;
    static constexpr int kChannels = 1384;
    static constexpr int kChooseFile = 1381;
    static constexpr const char* kTimestampCaption = "Include timestamp as a first column";
    static constexpr const char* kSaveIntervalLabel = "Save interval (cycles):";
    static constexpr const char* kChannelsLabel = "Channels to integrate (>=0):";
    static constexpr const char* kChooseFileCaption = "Choose file ...";
    static constexpr const char* kChooseFileTitle = "Choose the reference monitor output filename";
    static constexpr const char* kFilter = "Spectrum files (*.txt)|*.txt|All files (*.*)|*.*||";

    struct Fields {
        std::string fileName;
        bool timestamp = false;
        std::string saveInterval;
        std::string channels = "0";
    };

    CReferenceMonitorConfig(Prompter& prompter, FileDialogs& dialogs, std::string fileName,
                            std::uint32_t saveInterval, bool timestamp);

    Fields& fields() { return fields_; }
    void OnChooseFile();
    // Checks the ranges; true when the dialog closes with Start.
    bool OnOK();
    int failedControl() const { return failedControl_; }

    // The values Start accepted.
    std::uint32_t saveInterval() const { return saveInterval_; }
    std::uint32_t channels() const { return channels_; }

private:
    Prompter& prompter_;
    FileDialogs& dialogs_;
    Fields fields_;
    std::uint32_t saveInterval_ = 1;
    std::uint32_t channels_ = 0;
    int failedControl_ = 0;
};

// One log line: the sum of the centre channel and `half` channels on each side, optionally
// after the time of day. Line ends are CR LF, as the stations' text files have.
std::string ReferenceLogLine(const std::vector<std::uint32_t>& counts, std::uint16_t channels,
                             std::uint32_t half, bool timestamp, std::time_t now);

// The monitor: logs every save-interval-th frame the gathering delivers, whether or not a run
// is active.
class ReferenceMonitor {
public:
    static constexpr const char* kStopQuestion =
        "Do you really want to stop the reference intensity monitor ?";

    explicit ReferenceMonitor(CSpectrumwnd& window);
    bool on() const { return log_.isOpen(); }
    void OnCommand();
    void OnFrame(const GatheredScan& frame);
    const std::string& fileName() const { return fileName_; }
    // Tests set the clock the timestamps read.
    void setClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

private:
    void start();
    void stop();

    CSpectrumwnd& w_;
    std::string fileName_;
    bool timestamp_ = false;
    std::uint32_t saveInterval_ = 1;
    std::uint32_t channels_ = 0;
    QFile log_;
    std::function<std::time_t()> clock_;
};
