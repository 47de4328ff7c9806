/*
 * Implements WindowState's transitions. Each transition assigns the fields it changes, then raises
 * its event by calling every listener registered for it, in registration order, on the calling
 * thread. Every event-raising transition notifies after its assignments, so listeners always see
 * the updated state. All spectrum replacements go through replaced(), which passes the
 * SpectrumSource on. The on… methods only append to listener vectors; nothing here removes a
 * listener.
 */
#include "window/window_state.h"

#include <algorithm>

namespace {

template <typename Listeners, typename... Args>
void notify(const Listeners& listeners, const Args&... args) {
    for (const auto& listener : listeners) {
        listener(args...);
    }
}

}  // namespace

void WindowState::replaced(SpectrumSource source) {
    notify(replacedListeners_, source);
}

void WindowState::startedWith(const CKavroSpectrum& spectrum) {
    spectrum_ = spectrum;  // assignment carries the header slots too
    // startedWith resets everything: file name, calibration and modified flag, with the file time
    // set to now.
    displayedChannels_ = spectrum_.channels;
    file_ = {};
    calibrated_ = false;
    modified_ = false;
    fileTime_ = std::time(nullptr);
    replaced(SpectrumSource::Initial);
}

void WindowState::defaultFileRead(const CKavroSpectrum& spectrum) {
    // Unlike startedWith, this leaves file_, modified_, calibrated_ and fileTime_ as they were.
    spectrum_ = spectrum;  // assignment carries the header slots too
    // The plot draws displayedChannels channels: it follows the file's count.
    displayedChannels_ = spectrum_.channels;
    replaced(SpectrumSource::DefaultFile);
}

void WindowState::fileLoaded(const CKavroSpectrum& spectrum, SpectrumFileName file,
                             std::time_t fileTime, SpectrumSource source) {
    spectrum_ = spectrum;  // assignment carries the header slots too
    file_ = std::move(file);
    // A raw file clears the calibration and keeps the previous file time. A spectrum file takes
    // the new file time and keeps the calibrated flag.
    if (source == SpectrumSource::RawFile) {
        calibrated_ = false;
    } else {
        fileTime_ = fileTime;
    }
    displayedChannels_ = spectrum_.channels;
    modified_ = false;
    replaced(source);
}

void WindowState::saved(SpectrumFileName file) {
    file_ = std::move(file);
    modified_ = false;
    notify(savedListeners_, file_);
}

void WindowState::cleared(double mirrorSpacing) {
    // The channel count, displayed channels and calibrated flag are kept; only the counts, cycles
    // and time are zeroed.
    spectrum_.ClearCounts();
    spectrum_.channelTime = 0;
    spectrum_.scanCount = 0;
    spectrum_.mirrorSpacing = mirrorSpacing;
    file_ = {"<NONAME>", "<NONAME>"};
    modified_ = false;
    replaced(SpectrumSource::Cleared);
}

void WindowState::restartedWithChannels(std::uint16_t channels, double mirrorSpacing) {
    displayedChannels_ = channels;
    // The counts are cleared after SetChannels, so nothing carries over from the old channel
    // count.
    spectrum_.SetChannels(channels);
    spectrum_.ClearCounts();
    // The counts are gone: so are the cycles and the time they stood for.
    spectrum_.scanCount = 0;
    spectrum_.channelTime = 0;
    spectrum_.mirrorSpacing = mirrorSpacing;
    replaced(SpectrumSource::Resized);
}

void WindowState::resized(std::uint16_t channels) {
    modified_ = true;
    // The counts held are kept and resized by SetChannels, not cleared.
    spectrum_.SetChannels(channels);
    displayedChannels_ = channels;
    replaced(SpectrumSource::Resized);
}

void WindowState::followControllerChannels(std::uint16_t channels) {
    // If both the record and the plot already match the controller, no Resized event is raised, so
    // repeated frames of the same size stay silent.
    if (spectrum_.channels == channels && displayedChannels_ == channels) {
        return;
    }
    spectrum_.SetChannels(channels);
    displayedChannels_ = channels;
    replaced(SpectrumSource::Resized);
}

void WindowState::informationEdited(const CKavroSpectrum& spectrum, bool calibrated) {
    spectrum_ = spectrum;  // assignment carries the header slots too
    calibrated_ = calibrated;
    modified_ = true;
    replaced(SpectrumSource::Edited);
}

void WindowState::edited(const CKavroSpectrum& spectrum) {
    spectrum_ = spectrum;  // assignment carries the header slots too
    displayedChannels_ = spectrum_.channels;
    modified_ = true;
    replaced(SpectrumSource::Edited);
}

void WindowState::calibrationApplied(double scanAmplitude) {
    // No event is raised for calibration changes; readers pick up the new amplitude on their next
    // read.
    spectrum_.scanAmplitude = scanAmplitude;
    calibrated_ = true;
}

void WindowState::calibrationKept(double scanAmplitude) {
    // An amplitude of zero keeps the current value and changes nothing.
    if (scanAmplitude != 0) {
        spectrum_.scanAmplitude = scanAmplitude;
    }
}

void WindowState::runStarted(RunKind kind) {
    // The two flags are set together, so starting one kind of run clears the other.
    acquiring_ = kind == RunKind::Acquisition;
    observing_ = kind == RunKind::Observation;
    notify(runStartedListeners_, kind);
}

void WindowState::runEnded(RunEnd reason) {
    // The kind is captured before the flags drop. When nothing was running it defaults to
    // Acquisition, but no event is raised.
    const RunKind kind = observing_ ? RunKind::Observation : RunKind::Acquisition;
    const bool wasRunning = running();
    if (acquiring_ && (reason == RunEnd::Stopped || reason == RunEnd::Completed)) {
        // Example: 1024 channels and 2000 scans gives 0.512 / 1024 × 2000 = 1.0 s of channel time.
        // Errors and refusals leave channelTime unchanged.
        spectrum_.channelTime = kSweepSeconds / spectrum_.channels * spectrum_.scanCount;
    }
    if (observing_ && reason == RunEnd::Stopped) {
        displayedChannels_ = spectrum_.channels;
    }
    acquiring_ = false;
    observing_ = false;
    if (wasRunning) {
        notify(runEndedListeners_, kind, reason);
    }
}

void WindowState::frameArrived(const ScanReadyPayload& frame) {
    // lastScan_ is stored first, so frame listeners reading lastScan() see this frame.
    lastScan_ = frame;
    notify(frameListeners_, *frame);
}

void WindowState::frameAccumulated(const GatheredScan& frame) {
    ++spectrum_.scanCount;
    modified_ = true;
    // Only the shortest of the three lengths is added. For example, with 1024 channels and a
    // 512-count frame, only channels 0 to 511 grow. scanCount still increases when nothing is
    // added.
    const std::size_t n = std::min<std::size_t>(
        {spectrum_.channels, spectrum_.counts.size(), frame.scan.counts.size()});
    for (std::size_t i = 0; i < n; ++i) {
        spectrum_.counts[i] += frame.scan.counts[i];
    }
    notify(accumulatedListeners_, frame);
}

void WindowState::indicationChanged(Indication which, bool on) {
    // X10 and Alt16 map to their own flags; any other Indication sets alignment_.
    bool& flag = which == Indication::X10 ? x10_ : which == Indication::Alt16 ? alt16_ : alignment_;
    flag = on;
    notify(indicationListeners_, which, on);
}

void WindowState::serverStopped() {
    serverRunning_ = false;
    // A stopped server can hold no console, so remote control and the owner callback are dropped
    // as well.
    remoteControlReleased();
}

void WindowState::remoteControlTaken(std::function<void(const std::string&)> tellOwner) {
    consoleHoldsControl_ = true;
    tellOwner_ = std::move(tellOwner);
}

void WindowState::remoteControlReleased() {
    consoleHoldsControl_ = false;
    tellOwner_ = nullptr;
}

void WindowState::tellControlOwner(const std::string& text) const {
    // The text is dropped unless a console holds control and a callback was given.
    if (consoleHoldsControl_ && tellOwner_) {
        tellOwner_(text);
    }
}

void WindowState::onFrame(std::function<void(const GatheredScan&)> listener) {
    frameListeners_.push_back(std::move(listener));
}

void WindowState::onFrameAccumulated(std::function<void(const GatheredScan&)> listener) {
    accumulatedListeners_.push_back(std::move(listener));
}

void WindowState::onRunStarted(std::function<void(RunKind)> listener) {
    runStartedListeners_.push_back(std::move(listener));
}

void WindowState::onRunEnded(std::function<void(RunKind, RunEnd)> listener) {
    runEndedListeners_.push_back(std::move(listener));
}

void WindowState::onSaved(std::function<void(const SpectrumFileName&)> listener) {
    savedListeners_.push_back(std::move(listener));
}

void WindowState::onSpectrumReplaced(std::function<void(SpectrumSource)> listener) {
    replacedListeners_.push_back(std::move(listener));
}

void WindowState::onIndication(std::function<void(Indication, bool)> listener) {
    indicationListeners_.push_back(std::move(listener));
}
