/*
 * Connects the console server to the spectrum window and carries out each window operation a
 * console may ask for. The constructor registers the menu commands, the window-message handlers
 * and a per-frame hook. Console control goes to at most one slot at a time, held in controlOwner_
 * (-1 when free). Realtime and shutter-map requests are posted as window messages. A realtime
 * request sets a bit in realtimeMask_, one bit per slot, and each marked slot is answered once
 * when the next gathered frame arrives. Chat texts and console endings are passed on to the
 * listeners the chat window registered.
 */
#include "window/network/console_host.h"

#include <QDir>
#include <cstdio>

#include "network/console_texts.h"
#include "platform/messages.h"
#include "spectrum/formatted.h"
#include "window/acquisition/control_sets.h"
#include "window/acquisition/run_control.h"
#include "window/analysis/live_fit_part.h"
#include "window/network/server_status.h"
#include "window/spectrum/atomic_file.h"
#include "window/spectrum/file_commands.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

// server_ is created in the initializer list with *this as its owner. The port is read from the
// window context here and used on the next StartServer unless setPort changes it.
ConsoleHost::ConsoleHost(CSpectrumwnd& window)
    : w_(window), server_(std::make_unique<Serversocket>(*this)) {
    port_ = w_.context().consolePort;
    w_.addCommand(cmd::kNetworkServer, [this] { StartOrStopServer(); });
    w_.addCommand(cmd::kServerStatus, [this] { OpenStatusWindow(); });
    // The automatic start happens only when network support is enabled and the server is not
    // already running, so a repeated message has no effect.
    w_.addMessageHandler(msg::WM_START_SERVER_AUTOMATICALLY, [this](Message&) {
        if (w_.settings().enable_network && !w_.state().serverRunning()) {
            StartServer();
        }
    });
    // Requests are toggled with XOR rather than set, so two requests from one slot before a frame
    // arrives cancel out. For example, slot 2 changes the mask from 0 to 0b100 and back to 0.
    // Slots at kConsoleLimit or above are ignored.
    w_.addMessageHandler(msg::WM_REALTIME_REQUEST, [this](Message& m) {
        if (m.wParam < Serversocket::kConsoleLimit) {
            realtimeMask_ ^= static_cast<std::uint8_t>(1u << m.wParam);
        }
    });
    w_.addMessageHandler(msg::WM_SHUTTER_MAP_REQUEST,
                         [this](Message& m) { sendShutterMap(static_cast<int>(m.wParam)); });
    // Every frame the state reports is checked against the pending realtime requests; with an
    // empty mask this costs nothing.
    w_.state().onFrame([this](const GatheredScan& frame) { serveRealtimeRequests(frame); });
}

ConsoleHost::~ConsoleHost() = default;

void ConsoleHost::StartOrStopServer() {
    if (w_.state().serverRunning()) {
        StopServer();
    } else {
        StartServer();
    }
}

// The window state is marked as started only after Start returns 0. An address already in use gets
// its own message; any other nonzero code is shown with its number.
bool ConsoleHost::StartServer() {
    if (w_.state().serverRunning()) {
        return true;
    }
    const int error = server_->Start(port_);
    if (error == Serversocket::kAddressInUse) {
        w_.prompter().tell(kPortInUse, PromptIcon::Stop);
        return false;
    }
    if (error != 0) {
        w_.prompter().tell(formatted(kSocketError, error), PromptIcon::Stop);
        return false;
    }
    w_.state().serverStarted();
    return true;
}

// The controls switch to ObservingStopped only after the server really stopped. A refusal by the
// operator leaves both the controls and the server unchanged.
bool ConsoleHost::StopServer() {
    if (!stopListening()) {
        return false;
    }
    ApplyControlSet(ObservingStopped, w_.view());
    return true;
}

// Unlike StopServer, the control set is left as it is, since the window is closing.
bool ConsoleHost::CloseForExit() {
    // A server started while network support was on still runs after it was switched off:
    // its consoles get their closing notice all the same.
    return !w_.state().serverRunning() || stopListening();
}

// The operator is asked only when at least one console is connected. Answering No keeps the
// server, the mask and the control owner exactly as they were.
bool ConsoleHost::stopListening() {
    if (server_->consoleCount() > 0 && !w_.prompter().askYesNo(kUsersConnected)) {
        return false;
    }
    server_->Stop();
    realtimeMask_ = 0;
    releaseControl();
    w_.state().serverStopped();
    return true;
}

// Consoles in data mode get bare text with no prompt; a slot with no console object also gets an
// empty string.
std::string ConsoleHost::prompt(int slot) const {
    CAsyncConsoleObject* console = server_->console(slot);
    if (console == nullptr || console->session.dataMode) {
        return {};
    }
    return std::string(console_text::kPrompt);
}

// The frame is formatted once and the same text goes to every requesting slot, each followed by
// its own prompt.
void ConsoleHost::serveRealtimeRequests(const GatheredScan& frame) {
    if (realtimeMask_ == 0) {
        return;
    }
    std::string text;
    frame.scan.WriteToText(text, w_.settings().fileStructure);
    for (int slot = 0; slot < Serversocket::kConsoleLimit; ++slot) {
        if ((realtimeMask_ & (1u << slot)) != 0) {
            server_->sendTo(slot, text + prompt(slot));
        }
    }
    // The mask is cleared after one frame, so each request is answered exactly once.
    realtimeMask_ = 0;
}

// Only a connected console in the given slot is answered; a request from a slot that ended in the
// meantime is dropped.
void ConsoleHost::sendShutterMap(int slot) {
    CAsyncConsoleObject* console = server_->console(slot);
    if (console == nullptr || !console->session.connected) {
        return;
    }
    const CDataGatheringThread* gathering = w_.runControl().gathering();
    // With no gathering thread the channel count is 0, so only the prompt is sent. The loop is
    // also bounded by the size of ShutterMapEntries.
    const int channels = gathering ? gathering->currentChannels() : 0;
    std::string text;
    for (int i = 0; i < channels && i < static_cast<int>(ShutterMapEntries{}.size()); ++i) {
        const ScanReadyPayload& last = w_.state().lastScan();
        // Without a last scan every entry is 0. With three channels and a map of 1,0,1 the text is
        // "1\r\n0\r\n1\r\n" followed by the prompt.
        const int entry = last ? last->ShutterMap[static_cast<std::size_t>(i)] : 0;
        text += formatted("%d\r\n", entry);
    }
    server_->sendTo(slot, text + prompt(slot));
}

StationStatus ConsoleHost::status() const {
    StationStatus s;
    const WindowState& state = w_.state();
    s.acquiring = state.acquiring();
    s.observing = state.observing();
    s.runCycles = w_.runControl().runCycles();
    s.runTarget = w_.runControl().runTarget();
    s.alt16 = state.alt16();
    s.x10 = state.x10();
    s.calibrated = state.calibrated();
    s.fileName = state.fileName();
    const CKavroSpectrum& sp = state.spectrum();
    s.sampleName = sp.sampleName;
    s.channels = sp.channels;
    s.scanAmplitude = sp.scanAmplitude;
    s.polarization = sp.polarization;
    s.beamPower = sp.beamPower;
    s.mirrorSpacing = sp.mirrorSpacing;
    s.extraComment1 = sp.extraComment1();
    s.extraComment2 = sp.extraComment2();
    return s;
}

bool ConsoleHost::hasInstrumentLink() const {
    return w_.runControl().hasGatheringThread();
}

// For the owning slot the request works as a toggle. On a grant, the state keeps a sender bound to
// this slot so it can reach the controlling console.
ArbiterAnswer ConsoleHost::arbitrateControl(int slot) {
    if (controlOwner_ < 0) {
        ApplyControlSet(RemoteControlled, w_.view());
        controlOwner_ = slot;
        w_.state().remoteControlTaken(
            [this, slot](const std::string& text) { server_->sendTo(slot, text); });
        return ArbiterAnswer::Granted;
    }
    // The same slot asking again releases control; any other slot gets HeldByAnother and nothing
    // changes.
    if (controlOwner_ == slot) {
        ApplyControlSet(RemoteReleased, w_.view());
        releaseControl();
        return ArbiterAnswer::Released;
    }
    return ArbiterAnswer::HeldByAnother;
}

// The control set is not changed here; each caller applies RemoteReleased or ObservingStopped
// itself.
void ConsoleHost::releaseControl() {
    controlOwner_ = -1;
    w_.state().remoteControlReleased();
}

// A negative count wraps when cast to uint32. The field then shows the value the state holds
// afterwards, read back from the state rather than taken from the argument.
void ConsoleHost::setCycleField(std::int32_t cycles) {
    w_.state().cycleFieldSet(static_cast<std::uint32_t>(cycles));
    w_.view().setControlText(ctl::kCycles, std::to_string(w_.state().cycleField()));
}

void ConsoleHost::startOrStopAcquisition() {
    w_.runControl().StartOrStopAcquisition();
}

void ConsoleHost::startOrStopObservation() {
    w_.runControl().StartOrStopObservation();
}

void ConsoleHost::deleteSpectrum() {
    w_.fileCommands().Delete();
}

// The setting is flipped between 0 and 1, and the new value is returned as the answer.
bool ConsoleHost::toggleShowCurrent() {
    w_.settings().enable_current = w_.settings().enable_current ? 0 : 1;
    return w_.settings().enable_current != 0;
}

// The cycle field is rewritten because resizing goes through the state, which owns that value.
void ConsoleHost::setChannels(std::uint16_t channels) {
    w_.state().resized(channels);
    w_.view().setControlText(ctl::kChannelsLabel, formatted("Channels :   %d", channels));
    w_.view().setControlText(ctl::kCycles, std::to_string(w_.state().cycleField()));
    w_.view().redraw();
}

std::string ConsoleHost::spectrumText() {
    std::string text;
    w_.state().spectrum().WriteToText(text, w_.settings().fileStructure);
    return text;
}

bool ConsoleHost::saveSpectrum(const std::string& directory, const std::string& name, bool raw) {
    std::string bytes;
    if (raw) {
        CKavroSpectrum spectrum;
        spectrum = w_.state().spectrum();  // the raw writer may fill in channels
        spectrum.WriteRawToFile(bytes);
    } else {
        w_.state().spectrum().WriteToFile(bytes, w_.settings().fileStructure);
    }
    const QString path =
        QDir(QString::fromStdString(directory)).filePath(QString::fromStdString(name));
    // A nonzero result from writeFileAtomically means failure. The spectrum is then not marked as
    // saved.
    if (writeFileAtomically(path.toStdString(), bytes)) {
        return false;  // the reason goes nowhere: the console reply says the write failed
    }
    // A separator is added only when the directory does not already end in one. For example,
    // "data" and "a.spk" give "data" plus the separator plus "a.spk".
    std::string filePath = directory;
    if (filePath.empty() || filePath.back() != QDir::separator().toLatin1()) {
        filePath.push_back(QDir::separator().toLatin1());
    }
    w_.state().saved({name, filePath + name});
    w_.view().redraw();
    return true;
}

DataRecordBytes ConsoleHost::dataRecord() {
    WindowState& state = w_.state();
    const RunControl& run = w_.runControl();
    const ScanReadyPayload& last = state.lastScan();
    // Realtime counts and the shutter map are included only with a last scan, and only while
    // observing or while acquiring past the second run cycle. Acquiring with runCycles 2 sends no
    // realtime part; runCycles 3 does.
    const bool withRealtime =
        last && ((state.acquiring() && run.runCycles() > 2) || state.observing());
    if (withRealtime) {
        // This runs before the spectrum is read, so the fields below come from the state after it
        // has followed the last scan's channel count.
        state.followControllerChannels(last->scan.channels);
    }
    const CKavroSpectrum& sp = state.spectrum();
    DataRecordFields f;
    f.polarization = sp.polarization;
    f.channels = sp.channels;
    f.sampleName = sp.sampleName;
    f.freeComment1 = sp.freeComment1;
    f.freeComment2 = sp.freeComment2;
    f.extraComment1 = sp.extraComment1();
    f.extraComment2 = sp.extraComment2();
    f.wavelength = sp.wavelength;
    f.scanAmplitude = sp.scanAmplitude;
    f.beamPower = sp.beamPower;
    f.mirrorSpacing = sp.mirrorSpacing;
    f.channelTime = sp.channelTime;
    f.counts = sp.counts;
    f.scanCount = sp.scanCount;
    if (withRealtime) {
        f.realtime = last->scan.counts;
        f.shutterMap = last->ShutterMap;
    }
    f.runCycle = static_cast<std::int32_t>(run.runCycles());
    f.cycleField = static_cast<std::int32_t>(state.cycleField());
    f.observing = state.observing();
    f.acquiring = state.acquiring();
    f.alt16 = state.alt16();
    f.x10 = state.x10();
    f.alignment = state.alignment();
    f.calibrated = state.calibrated();
    f.modified = state.modified();
    return BuildDataRecord(f);
}

// Posting defers the work to the window's message loop. The constructor's handlers receive the
// slot as wParam.
void ConsoleHost::requestRealtime(int slot) {
    w_.post(makeMessage(msg::WM_REALTIME_REQUEST, static_cast<std::uintptr_t>(slot)));
}

void ConsoleHost::requestShutterMap(int slot) {
    w_.post(makeMessage(msg::WM_SHUTTER_MAP_REQUEST, static_cast<std::uintptr_t>(slot)));
}

std::optional<livefit::Snapshot> ConsoleHost::liveFit() const {
    return w_.liveFit().snapshot();
}

std::optional<FitResult> ConsoleHost::lastFit() const {
    return w_.state().lastFit();
}

// Listeners are called in the order they registered.
void ConsoleHost::chatReceived(const ConsoleSession& console) {
    for (const auto& listener : chatListeners_) {
        listener(console);
    }
}

std::string ConsoleHost::baseDirectory() const {
    return w_.setup().directories().baseDirectory;
}

// allow_command_override is stored as a number; any nonzero value permits override.
ConsoleServerOwner::Access ConsoleHost::serverAccess() const {
    Access access;
    access.masks = w_.settings().ip;
    access.allowOverride = w_.settings().allow_command_override != 0;
    access.baseDirectory = baseDirectory();
    return access;
}

void ConsoleHost::consoleEnded(const ConsoleSession& console, bool hadControl, bool closeCommand) {
    // A later console in the same slot must not receive what this one asked for.
    if (console.slot >= 0 && console.slot < Serversocket::kConsoleLimit) {
        realtimeMask_ &= static_cast<std::uint8_t>(~(1u << console.slot));
    }
    // The recorded owner is checked as well as hadControl, so a slot that still owns control is
    // released even if its session flag was cleared.
    if (hadControl || controlOwner_ == console.slot) {
        releaseControl();
        ApplyControlSet(RemoteReleased, w_.view());
        // When the console ended with a close command during acquisition, the acquisition controls
        // come back and stay usable for the operator.
        if (closeCommand && w_.state().acquiring()) {
            ApplyControlSet(Acquiring, w_.view());
            w_.view().setControlEnabled(ctl::kAcquisition, true);
        }
    }
    // Ended listeners hear about every console, whether or not it had control.
    for (const auto& listener : endedListeners_) {
        listener(console.slot);
    }
}

void ConsoleHost::OpenStatusWindow() {
    // A listening socket that died under a running server leaves nothing to show.
    if (!server_->running()) {
        w_.state().serverStopped();
        w_.prompter().tell(CServerStatusWindow::kNotListening, PromptIcon::Stop);
        return;
    }
    // The status window lives on this stack frame, so it exists only while the modal run lasts.
    CServerStatusWindow window(w_);
    w_.view().runServerStatus(window);
}

void ConsoleHost::disconnectConsole(int slot) {
    // Its control, if held, is released as it ends.
    server_->disconnect(slot, console_text::kClosedByServer);
}

// Only connected slots are disconnected. Each one releases its own control as it ends.
void ConsoleHost::disconnectAll() {
    for (int slot = 0; slot < Serversocket::kConsoleLimit; ++slot) {
        const CAsyncConsoleObject* console = server_->console(slot);
        if (console != nullptr && console->session.connected) {
            disconnectConsole(slot);
        }
    }
    // The released control set is applied once at the end, even when no console was connected.
    ApplyControlSet(RemoteReleased, w_.view());
}

// Only a console that holds control is affected; any other slot is left alone.
void ConsoleHost::terminateOverride(int slot) {
    CAsyncConsoleObject* console = server_->console(slot);
    if (console == nullptr || !console->session.hasControl) {
        return;
    }
    // When called for the owning slot, arbitrateControl takes its release branch.
    arbitrateControl(slot);
    server_->sendTo(slot, console_text::kOverrideTerminated);
    console->session.hasControl = false;
    ApplyControlSet(RemoteReleased, w_.view());
}

// No question is asked here, because the status window already confirmed the stop. The closing
// text is passed to each console, and the same cleanup follows as in stopListening.
void ConsoleHost::stopFromStatusWindow() {
    server_->Stop(console_text::kServerStopped);
    realtimeMask_ = 0;
    releaseControl();
    ApplyControlSet(ObservingStopped, w_.view());
    w_.state().serverStopped();
}
