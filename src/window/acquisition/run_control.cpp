/*
 * Starts and stops acquisitions and observations for the spectrum window and applies what each
 * kind of run end changes. Buttons and menu items call StartOrStopAcquisition or
 * StartOrStopObservation. These hand the request to the server when the station is a linked
 * client; otherwise they validate the fields, set the run state and create or restart the
 * CDataGatheringThread. The gathering side reports through window messages: ready scans drive
 * progress and completion, channel reports resize or end a run, and link failures call endRun with
 * a reason. endRun looks the reason up in kEndRules and resets captions, control sets, progress
 * and operator messages in a fixed order.
 */
#include "window/acquisition/run_control.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "display/status_text.h"
#include "platform/messages.h"
#include "spectrum/formatted.h"
#include "window/acquisition/control_sets.h"
#include "window/captions.h"
#include "window/field_rules.h"
#include "window/network/client_part.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

constexpr const char* kUserAbort = "Acquisition cannot be started - User abort\n\r";

// What each end of a run changes beyond dropping the run flags.
struct EndRule {
    RunEnd reason;
    const char* acquisitionCaption;  // the acquisition button after an acquisition ends
    const char* ownerText;           // for the control owner when remote controlled
    // A failure of the instrument link: the local control set of the run that ended applies
    // (and then the remote one), the Observe button is reset and the progress bar empties.
    bool linkFailure;
    bool toBaseDirectory;  // an observation's end always returns there
};

constexpr EndRule kEndRules[] = {
    {RunEnd::Stopped, caption::kResumeAcquisition, nullptr, false, false},
    {RunEnd::Completed, caption::kResumeAcquisition, nullptr, false, false},
    {RunEnd::StartRefused, caption::kStartAcquisition, kUserAbort, false, true},
    {RunEnd::ChannelsChanged, caption::kResumeAcquisition, kUserAbort, false, true},
    {RunEnd::PortError, caption::kStartAcquisitionAfterPortError,
     "Error : server cannot open serial port.\n\r", true, true},
    {RunEnd::NoSignal, caption::kStartAcquisition,
     "Operation cannot be started - Serial signal not present\n\r", true, true},
    {RunEnd::Timeout, caption::kResumeAcquisition,
     "Error - timeout while reading from serial port\n\rKAVRO> ", true, true},
};

// Rows are searched in order; a reason that appears in no row gets the first row, the one for
// Stopped.
const EndRule& endRule(RunEnd reason) {
    for (const EndRule& rule : kEndRules) {
        if (rule.reason == reason) {
            return rule;
        }
    }
    return kEndRules[0];
}

constexpr int kObservationScaleLimit = 4096;  // the largest 12-bit count

constexpr int kBeeps = 4;
// The four tones start at 0, 1250, 2500 and 3750 ms.
constexpr int kBeepPeriodMs = 250 + 1000;  // 800 Hz for 250 ms, then a pause of a second

// A spacing typed into its edit, when the whole text reads as one.
bool parseSpacing(const std::string& text, double& value) {
    // strtod skips leading white space. "12.5" and "12.5  " are accepted, while "", "abc" and
    // "12.5x" are refused and leave value unchanged.
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        return false;
    }
    while (*end == ' ') {
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    value = v;
    return true;
}

}  // namespace

// Acquisition and observation each have two commands, the control button and the menu item, bound
// to the same handler.
RunControl::RunControl(CSpectrumwnd& window) : w_(window) {
    w_.addCommand(ctl::kAcquisition, [this] { StartOrStopAcquisition(); });
    w_.addCommand(cmd::kStartAcquisition, [this] { StartOrStopAcquisition(); });
    w_.addCommand(ctl::kObserve, [this] { StartOrStopObservation(); });
    w_.addCommand(ctl::kMirrorSpacing, [this] { mirrorSpacingEdited(); });
    w_.addCommand(cmd::kStartObservation, [this] { StartOrStopObservation(); });

    w_.addMessageHandler(msg::WM_GATHER_SCAN_READY, [this](Message& m) { onScanReady(m); });
    w_.addMessageHandler(msg::WM_GATHER_CHANNELS, [this](Message& m) { onChannels(m); });
    // Rejected frames are counted only during an acquisition; the count is reset when one starts
    // and is shown beside the scan count.
    w_.addMessageHandler(msg::WM_GATHER_SCAN_REJECTED, [this](Message&) {
        if (w_.state().acquiring()) {
            ++rejectedFrames_;
        }
    });
    w_.addMessageHandler(msg::WM_GATHER_PORT_ERROR,
                         [this](Message&) { endRun(RunEnd::PortError); });
    w_.addMessageHandler(msg::WM_GATHER_NO_SIGNAL, [this](Message&) { endRun(RunEnd::NoSignal); });
    w_.addMessageHandler(msg::WM_GATHER_TIMEOUT, [this](Message&) { endRun(RunEnd::Timeout); });
    const auto indication = [this](Indication which) {
        return [this, which](Message& m) {
            // wParam 1 turns the indication on; any other value turns it off.
            w_.state().indicationChanged(which, m.wParam == 1);
            w_.view().redraw();
        };
    };
    w_.addMessageHandler(msg::WM_GATHER_X10, indication(Indication::X10));
    w_.addMessageHandler(msg::WM_GATHER_ALT16, indication(Indication::Alt16));
    w_.addMessageHandler(msg::WM_GATHER_ALIGNMENT, indication(Indication::Alignment));
    w_.addMessageHandler(msg::WM_WAVELENGTH_CHANGED, [this](Message&) {
        w_.state().wavelengthChanged(w_.settings().laser_wavelength);
        wavelength_ = w_.settings().laser_wavelength;
        // The atomic copy is updated before the gathering thread is told, so the thread reads the
        // new wavelength when it handles the message.
        if (gathering_) {
            gathering_->queue().post(makeMessage(msg::WM_WAVELENGTH_CHANGED));
        }
    });
    // A spectrum read or edited brings the dialog's fields back to the window's values.
    w_.state().onSpectrumReplaced([this](SpectrumSource source) {
        // Only spectra from a file, a raw file or an edit refresh the fields; other sources leave
        // the dialog's text as it was typed.
        if (source == SpectrumSource::File || source == SpectrumSource::RawFile ||
            source == SpectrumSource::Edited) {
            showFields();
        }
    });
    w_.addMessageHandler(msg::WM_SHUTTER_DELAY_CHANGED, [this](Message&) {
        shutterDelay_ = w_.settings().shutterDelay;
        if (gathering_) {
            gathering_->queue().post(makeMessage(msg::WM_SHUTTER_DELAY_CHANGED));
        }
    });
}

RunControl::~RunControl() {
    StopGathering();
}

std::vector<GatheringWindows::Window> RunControl::windowsForBroadcast() {
    return {{&w_, true}};
}

void RunControl::StopGathering() {
    if (gathering_) {
        gathering_->StopGathering();
        gathering_.reset();
    }
}

void RunControl::backupWritten(std::string name, std::uint32_t cycles) {
    lastBackupName_ = std::move(name);
    cyclesAtLastBackup_ = cycles;
}

bool RunControl::readFields() {
    SpectrumView& view = w_.view();
    FieldReader fields(w_.prompter());
    const auto cycles = static_cast<std::uint32_t>(
        fields.integer(ctl::kCycles, view.controlText(ctl::kCycles), 0, 0xFFFFFFFFll));
    const double spacing =
        fields.number(ctl::kMirrorSpacing, view.controlText(ctl::kMirrorSpacing), 0, 40);
    if (!fields.ok()) {
        return false;
    }
    w_.state().cycleFieldSet(cycles);
    // A spacing of 0 passes the check but leaves the last mirror spacing setting unchanged.
    if (spacing != 0) {
        w_.settings().last_mirror_spacing = spacing;
    }
    return true;
}

// Here a spacing of 0 is ignored, and so is any text that is not a whole number, so typing never
// changes the setting to something a start would refuse.
void RunControl::mirrorSpacingEdited() {
    double spacing = 0;
    // Taken while typing only when it reads as a valid spacing; a start says what is wrong.
    if (parseSpacing(w_.view().controlText(ctl::kMirrorSpacing), spacing) && spacing > 0 &&
        spacing <= 40) {
        w_.settings().last_mirror_spacing = spacing;
    }
}

void RunControl::showFields() {
    SpectrumView& view = w_.view();
    view.setControlText(ctl::kCycles, std::to_string(w_.state().cycleField()));
    char spacing[64];
    // %g writes 12.5 as "12.5" and 10.0 as "10".
    std::snprintf(spacing, sizeof spacing, "%g", w_.settings().last_mirror_spacing);
    view.setControlText(ctl::kMirrorSpacing, spacing);
    view.setControlText(ctl::kChannelsLabel,
                        "Channels : " + std::to_string(w_.state().displayedChannels()));
}

void RunControl::startGathering() {
    // A thread whose receiver is not running is replaced when the configured port differs from the
    // one it was built with, since its port lambda captured the port name by value.
    if (gathering_ && !gathering_->receiverRunning() && portInUse_ != w_.serialPort()) {
        StopGathering();  // the port setting changed: the next receiver opens the new one
    }
    if (!gathering_) {
        portInUse_ = w_.serialPort();
        // Read on the gathering threads: they see atomic copies the window keeps up to date.
        shutterDelay_ = w_.settings().shutterDelay;
        wavelength_ = w_.settings().laser_wavelength;
        GatheringSettings settings;
        settings.portName = [port = w_.serialPort()] { return port; };
        settings.shutterDelay = [this] { return shutterDelay_.load(); };
        settings.laserWavelength = [this] { return wavelength_.load(); };
        // The thread takes this object as its window side, and windowsForBroadcast names the
        // spectrum window as the only target.
        gathering_ = std::make_unique<CDataGatheringThread>(*this, w_.prompter(), settings);
        gathering_->PrepareGathering(w_.state().spectrum());
    } else {
        // An existing thread keeps the settings it was built with and is only asked to restart.
        gathering_->queue().post(makeMessage(msg::WM_GATHER_RESTART));
    }
}

void RunControl::StartOrStopAcquisition() {
    if (w_.client().linked()) {
        w_.client().StartButton();  // the server runs; this station only asks
        return;
    }
    // The fields are read before the acquiring check, so stopping also needs valid fields; a
    // failed read leaves the run as it is.
    if (!readFields()) {
        return;
    }
    // A target of 0 means the run has no limit.
    runTarget_ = w_.state().cycleField();
    runCycles_ = 0;
    rejectedFrames_ = 0;
    if (w_.state().acquiring()) {
        endRun(RunEnd::Stopped);
        return;
    }
    startAcquisition();
}

void RunControl::startAcquisition() {
    SpectrumView& view = w_.view();
    WindowState& state = w_.state();
    const CKavroSpectrum& spectrum = state.spectrum();
    // Taken when the controller's channel count differs from the spectrum's, for example 2048
    // against 1024. A spectrum whose counts are all zero is resized without asking; otherwise the
    // operator chooses between resizing and ending the run with StartRefused.
    if (gathering_ && gathering_->currentChannels() != spectrum.channels) {
        const std::uint16_t controller = gathering_->currentChannels();
        std::uint64_t total = 0;
        for (std::uint16_t i = 0; i < spectrum.channels && i < spectrum.counts.size(); ++i) {
            total += spectrum.counts[i];
        }
        bool resize = true;
        if (total != 0) {
            w_.keepUnsavedSpectrum();
            const std::string question =
                formatted(
                    "Kavro has detected that the acquisition will run on %d channels. Your "
                    "current spectrum is %d channels, instead.",
                    controller, spectrum.channels) +
                "If you click OK button, spectrum will be deleted and resized, otherwise ( if you "
                "press CANCEL ) the acquisition will be aborted.";
            resize = w_.prompter().ask(question, kDefaultCaption, PromptButtons::OkCancel,
                                       PromptIcon::Exclamation,
                                       PromptDefault::Negative) == PromptAnswer::Ok;
        }
        if (!resize) {
            endRun(RunEnd::StartRefused);
            return;
        }
        state.restartedWithChannels(controller, w_.settings().last_mirror_spacing);
    }
    // The port check comes after any resize, so a missing port can leave the spectrum resized
    // while no run starts.
    if (w_.serialPort().empty()) {
        w_.prompter().ask(kNoPortConfigured, kDefaultCaption, PromptButtons::OkCancel,
                          PromptIcon::None);
        return;
    }
    beginRun(RunKind::Acquisition);
    ApplyControlSet(state.remoteControlled() ? RemoteControlled : Acquiring, view);
    // The bar's range is clamped to the int maximum: a target of 0xFFFFFFFF becomes 0x7FFFFFFF.
    view.setProgressRange(0, static_cast<int>(std::min<std::uint32_t>(runTarget_, 0x7FFFFFFF)));
    view.setProgress(0);
    showFields();
    state.mirrorSpacingSet(w_.settings().last_mirror_spacing);
    startGathering();
    if (!state.remoteControlled()) {
        view.setControlEnabled(ctl::kAcquisition, true);
    }
    view.redraw();
}

void RunControl::beginRun(RunKind kind) {
    // Each run begins with no backup recorded; backupWritten fills these in as backups are made.
    lastBackupName_ = "<none>";
    cyclesAtLastBackup_ = 0;
    w_.state().runStarted(kind);
}

void RunControl::StartOrStopObservation() {
    if (w_.client().linked()) {
        w_.client().ObserveButton();
        return;
    }
    if (w_.state().observing()) {
        endRun(RunEnd::Stopped);
        return;
    }
    startObservation();
}

void RunControl::startObservation() {
    SpectrumView& view = w_.view();
    WindowState& state = w_.state();
    if (w_.serialPort().empty()) {
        w_.prompter().ask(kNoPortConfigured, kDefaultCaption, PromptButtons::OkCancel,
                          PromptIcon::None);
        return;
    }
    view.setControlText(ctl::kObserve, caption::kStopObserving);
    beginRun(RunKind::Observation);
    if (!state.remoteControlled()) {
        ApplyControlSet(Observing, view);
    }
    // Scales above 4096 are lowered to that limit for the observation; smaller scales are kept.
    if (w_.plot().scale() > kObservationScaleLimit) {
        w_.plot().setScale(kObservationScaleLimit);
    }
    showFields();
    const bool existed = gathering_ != nullptr;
    startGathering();
    // For a reused thread the window posts itself WM_GATHER_CHANNELS with the thread's current
    // count, so onChannels sets the displayed channels; a newly created thread gets no such
    // message here.
    if (existed) {
        w_.post(makeMessage(msg::WM_GATHER_CHANNELS, gathering_->currentChannels()));
    }
    if (!state.remoteControlled()) {
        view.setControlEnabled(ctl::kObserve, true);
    }
    view.redraw();
}

void RunControl::endRun(RunEnd reason, const std::string& operatorText) {
    SpectrumView& view = w_.view();
    WindowState& state = w_.state();
    const EndRule& rule = endRule(reason);
    // The run flags are captured before runEnded clears them, since every later step depends on
    // what was running.
    const bool remote = state.remoteControlled();
    const bool wasAcquiring = state.acquiring();
    const bool wasObserving = state.observing();
    const bool observationStopped = wasObserving && reason == RunEnd::Stopped;

    if (remote && reason == RunEnd::Stopped && wasAcquiring) {
        view.setControlEnabled(ctl::kAcquisition, false);
    }
    state.runEnded(reason);
    // Only a deliberate stop of an acquisition clears the shutter map.
    if (reason == RunEnd::Stopped && wasAcquiring && gathering_) {
        gathering_->ClearShutterMap();
    }
    if (rule.toBaseDirectory || wasObserving) {
        w_.returnToBaseDirectory();
    }
    if (wasAcquiring || reason == RunEnd::StartRefused) {
        view.setControlText(ctl::kAcquisition, rule.acquisitionCaption);
    }
    if (wasObserving || rule.linkFailure) {
        view.setControlText(ctl::kObserve, caption::kObserveSignal);
    }
    if (observationStopped) {
        view.setControlEnabled(ctl::kObserve, false);  // until the control set below
        showFields();
    }
    // A link failure applies the control set of each run that was active, then the remote set on
    // top, and always empties the bar. For example, a Timeout during a local acquisition gives
    // Idle, the kResumeAcquisition caption, a reset Observe caption and then the kTimeout box.
    if (rule.linkFailure) {
        if (wasAcquiring) {
            ApplyControlSet(Idle, view);
        }
        if (wasObserving) {
            ApplyControlSet(ObservingStopped, view);
        }
        if (remote) {
            ApplyControlSet(RemoteControlled, view);
        }
        view.setProgress(0);
    } else {
        // In other cases the bar empties only on Stopped or Completed, so ChannelsChanged and
        // StartRefused keep it. One control set is chosen: the remote set first, then the
        // stopped-observation set, else Idle.
        if (reason == RunEnd::Stopped || reason == RunEnd::Completed) {
            view.setProgress(0);
        }
        ApplyControlSet(remote ? RemoteControlled : wasObserving ? ObservingStopped : Idle, view);
    }
    if (remote && rule.ownerText) {
        state.tellControlOwner(rule.ownerText);
    }
    // The operator's box comes last, with the window already in its idle state.
    if (reason == RunEnd::PortError && !remote) {
        w_.prompter().tell("Error opening serial port ! Could it be busy ?",
                           PromptIcon::Exclamation);
    } else if (reason == RunEnd::Timeout && (wasAcquiring || wasObserving)) {
        w_.prompter().tell(kTimeout, PromptIcon::Stop);
    } else if (!operatorText.empty()) {
        w_.prompter().tell(operatorText, PromptIcon::Exclamation);
    }
    if (reason == RunEnd::Completed && w_.settings().beep_at_completion) {
        beepFourTimes();
    }
    view.redraw();
}

void RunControl::onScanReady(Message& m) {
    const ScanReadyPayload* payload = m.payloadAs<ScanReadyPayload>();
    // A missing or empty payload is ignored.
    if (!payload || !*payload) {
        return;
    }
    WindowState& state = w_.state();
    const GatheredScan& frame = **payload;
    // Every frame is handed to the state, whether or not a run is active; during an observation
    // the frame only causes a redraw.
    state.frameArrived(*payload);
    if (state.observing()) {
        w_.view().redraw();
        return;
    }
    if (!state.acquiring()) {
        return;
    }
    ++runCycles_;
    if (runTarget_ != 0) {  // an unlimited run has no bar to fill
        w_.view().setProgress(static_cast<int>(std::min<std::uint32_t>(runCycles_, 0x7FFFFFFF)));
    }
    state.frameAccumulated(frame);
    w_.view().setControlText(ctl::kRejectedLabel, formatted("rejected :\n%d / %d", rejectedFrames_,
                                                            state.spectrum().scanCount));
    // The completion test follows accumulation, so the target-th frame is included: with
    // runTarget_ 3, the third frame sets runCycles_ to 3 and ends the run as Completed.
    if (runTarget_ != 0 && runCycles_ >= runTarget_) {
        endRun(RunEnd::Completed);
        return;
    }
    w_.view().redraw();
}

void RunControl::beepFourTimes() {
    // Timers on the window thread: the window never waits for the tones.
    for (int i = 0; i < kBeeps; ++i) {
        // The window is the timer's context object, so Qt drops any pending beep if the window is
        // destroyed first.
        QTimer::singleShot(i * kBeepPeriodMs, &w_, [this] { w_.view().beep(); });
    }
}

void RunControl::onChannels(Message& m) {
    const auto n = static_cast<std::uint16_t>(m.wParam);
    WindowState& state = w_.state();
    const CKavroSpectrum& spectrum = state.spectrum();
    if (state.acquiring()) {
        // Before the first scan is accumulated, the spectrum follows the controller's count. After
        // that a different count ends the run with ChannelsChanged, and an equal count changes
        // nothing.
        if (spectrum.scanCount == 0) {
            state.followControllerChannels(n);
            showFields();
        } else if (n != spectrum.channels) {
            endRun(RunEnd::ChannelsChanged,
                   formatted("Kavro has detected a channel number change to %d channels. Your "
                             "current spectrum is %d channels, instead.",
                             n, spectrum.channels) +
                       "The acquisition has been stopped. Save the old data and/or start "
                       "acquisition again");
            return;
        }
    } else if (state.observing()) {
        state.displayChannels(n);
        showFields();
    }
    w_.view().redraw();
}

std::string RunControl::TimeLeftText() const {
    const WindowState& state = w_.state();
    const float rate =
        state.x10() && gathering_ ? gathering_->CyclesPerHourEstimate() : kCyclesPerHour;
    return CycleText(state.cycleField(), runCycles_, state.displayedChannels(), rate,
                     state.alt16());
}
