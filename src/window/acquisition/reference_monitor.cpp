/*
 * Logs a reference intensity from gathered frames to a text file. ReferenceMonitor registers the
 * menu command and a frame callback with the window. The command runs the configuration dialog
 * through CReferenceMonitorConfig and, once it is accepted, opens the log file; whether that file
 * is open is also what on() tests. Each frame then advances a counter shared by the whole process,
 * and every save-interval-th frame appends one ReferenceLogLine and flushes it. Stopping asks for
 * confirmation and closes the file.
 */
#include "window/acquisition/reference_monitor.h"

#include <QDir>
#include <cstdio>

#include "spectrum/formatted.h"
#include "window/field_rules.h"
#include "window/spectrum_view.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// One count of frames for the whole process: a restarted monitor does not start it again.
std::uint32_t frameCounter = 0;

}  // namespace

CReferenceMonitorConfig::CReferenceMonitorConfig(Prompter& prompter, FileDialogs& dialogs,
                                                 std::string fileName, std::uint32_t saveInterval,
                                                 bool timestamp)
    : prompter_(prompter), dialogs_(dialogs) {
    fields_.fileName = std::move(fileName);
    fields_.saveInterval = std::to_string(saveInterval);
    fields_.timestamp = timestamp;
}

void CReferenceMonitorConfig::OnChooseFile() {
    if (const auto path = dialogs_.saveFile(kChooseFileTitle, kFilter, "txt", fields_.fileName)) {
        fields_.fileName = *path;
    }
}

bool CReferenceMonitorConfig::OnOK() {
    FieldReader reader(prompter_);
    // Both fields are checked before either is stored, so a failure in one leaves saveInterval_
    // and channels_ at their earlier values; failedControl_ is refreshed on every call.
    const auto interval = reader.integer(kSaveInterval, fields_.saveInterval, 1, 65535);
    const auto channels = reader.integer(kChannels, fields_.channels, 0, 50);
    failedControl_ = reader.failedControl();
    if (!reader.ok()) {
        return false;
    }
    saveInterval_ = static_cast<std::uint32_t>(interval);
    channels_ = static_cast<std::uint32_t>(channels);
    return true;
}

std::string ReferenceLogLine(const std::vector<std::uint32_t>& counts, std::uint16_t channels,
                             std::uint32_t half, bool timestamp, std::time_t now) {
    // With channels 1024 the centre is 512, and with half 2 the sum covers counts[510] to
    // counts[514].
    const std::size_t centre = channels / 2;
    std::uint32_t sum = centre < counts.size() ? counts[centre] : 0;
    for (std::size_t k = 1; k <= half; ++k) {
        // k <= centre keeps centre - k from wrapping below zero, and centre + k must lie inside
        // counts; a pair that fails either bound is left out whole.
        if (k <= centre && centre + k < counts.size()) {
            sum += counts[centre - k] + counts[centre + k];
        }
    }
    if (!timestamp) {
        return formatted("%lu\r\n", static_cast<unsigned long>(sum));
    }
    // Eight characters of HH:MM:SS plus the terminator fit in the buffer.
    char time[16] = "";
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    return formatted("%s  %lu\r\n", time, static_cast<unsigned long>(sum));
}

ReferenceMonitor::ReferenceMonitor(CSpectrumwnd& window)
    : w_(window), clock_([] { return std::time(nullptr); }) {
    fileName_ =
        QDir::toNativeSeparators(
            QDir(QString::fromStdString(w_.settings().data_directory)).filePath("refmon.txt"))
            .toStdString();
    w_.addCommand(cmd::kReferenceMonitor, [this] { OnCommand(); });
    w_.state().onFrame([this](const GatheredScan& frame) { OnFrame(frame); });
}

void ReferenceMonitor::OnCommand() {
    if (on()) {
        stop();
    } else {
        start();
    }
}

void ReferenceMonitor::start() {
    CReferenceMonitorConfig config(w_.prompter(), w_.dialogs(), fileName_, saveInterval_,
                                   timestamp_);
    if (!w_.view().configureReferenceMonitor(config)) {
        return;
    }
    fileName_ = config.fields().fileName;
    saveInterval_ = config.saveInterval();
    timestamp_ = config.fields().timestamp;
    channels_ = config.channels();
    log_.setFileName(QString::fromStdString(fileName_));
    // Truncate empties an existing log. When the open fails the monitor stays off, because on()
    // reads whether the file is open.
    if (!log_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        w_.prompter().tell(formatted("The reference monitor file\n%s\ncannot be created: %s",
                                     fileName_.c_str(), log_.errorString().toStdString().c_str()),
                           PromptIcon::Exclamation);
    }
}

void ReferenceMonitor::stop() {
    // Answering no leaves the file open and the monitor running.
    if (w_.prompter().askYesNo(kStopQuestion, PromptIcon::Question)) {
        log_.close();
    }
}

void ReferenceMonitor::OnFrame(const GatheredScan& frame) {
    if (!on()) {
        return;
    }
    // With saveInterval_ 3 the counter reaches 3 on the third frame, which is logged and resets
    // the count; frames 6, 9 and so on follow. An interval of 1 logs every frame.
    if (++frameCounter < saveInterval_) {
        return;
    }
    frameCounter = 0;
    const std::string line =
        ReferenceLogLine(frame.scan.counts, frame.scan.channels, channels_, timestamp_, clock_());
    log_.write(line.data(), static_cast<qint64>(line.size()));
    log_.flush();  // on disk at once: the log is read while it grows
}
