/*
 * Builds the spectrum window's parts and routes work to them. The constructor creates each part
 * with a reference back to the window, and handlers go into two maps through addCommand and
 * addMessageHandler. OnCommand and onMessage look in those maps first: a message without a handler
 * falls through to a small built-in switch, and a command without one is either ignored or
 * reported. flags() collects WindowState and part state into OperatingFlags, and menuState
 * combines those flags with the handler map. Exit follows a fixed closing order: recovery file,
 * discard question, console, client, gathering, sequences.
 */
#include "window/spectrum_window.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "platform/messages.h"
#include "window/acquisition/auto_mode.h"
#include "window/acquisition/backup.h"
#include "window/acquisition/linearity.h"
#include "window/acquisition/reference_monitor.h"
#include "window/acquisition/run_control.h"
#include "window/analysis/calibration_part.h"
#include "window/analysis/detailed_fit_part.h"
#include "window/analysis/live_fit_part.h"
#include "window/analysis/quick_fit_part.h"
#include "window/captions.h"
#include "window/network/chat_part.h"
#include "window/network/client_part.h"
#include "window/network/console_host.h"
#include "window/spectrum/atomic_file.h"
#include "window/spectrum/batch_conversion.h"
#include "window/spectrum/hdf5_export.h"
#include "window/spectrum/multiple_viewer.h"
#include "window/spectrum/spectrum_arithmetic.h"
#include "window/spectrum/spectrum_editing.h"
#include "window/window_ids.h"

CSpectrumwnd::CSpectrumwnd(CRegistersetup& setup, Prompter& prompter, FileDialogs& dialogs,
                           SpectrumView& view, WindowContext context)
    : setup_(setup),
      prompter_(prompter),
      dialogs_(dialogs),
      view_(view),
      context_(std::move(context)) {
    configurationDialogs_ = std::make_unique<ConfigurationDialogs>(*this);
    runControl_ = std::make_unique<RunControl>(*this);
    plotPart_ = std::make_unique<PlotPart>(*this);
    fileCommands_ = std::make_unique<FileCommands>(*this);
    consoleHost_ = std::make_unique<ConsoleHost>(*this);
    chat_ = std::make_unique<ChatPart>(*this);
    client_ = std::make_unique<ClientPart>(*this);
    // The client keeps a pointer to the chat part. chat_ is declared before client_, so members
    // are destroyed in reverse order and the chat part outlives the client at teardown.
    client_->setChatSink(chat_.get());
    responsePart_ = std::make_unique<ResponsePart>(*this);
    spectrumEditing_ = std::make_unique<SpectrumEditing>(*this);
    batchConversion_ = std::make_unique<BatchConversionCommand>(*this);
    arithmetic_ = std::make_unique<SpectrumArithmeticCommand>(*this);
    multipleViewer_ = std::make_unique<MultipleViewerCommand>(*this);
    hdf5Export_ = std::make_unique<Hdf5ExportCommand>(*this);
    backup_ = std::make_unique<BackupPart>(*this);
    referenceMonitor_ = std::make_unique<ReferenceMonitor>(*this);
    sequence_ = std::make_unique<SequencePart>(*this);
    linearity_ = std::make_unique<LinearityPart>(*this);
    detailedFit_ = std::make_unique<DetailedFitPart>(*this);
    quickFit_ = std::make_unique<QuickFitPart>(*this);
    calibration_ = std::make_unique<CalibrationPart>(*this);
    liveFit_ = std::make_unique<LiveFitPart>(*this);
    // These handlers are registered after every part is constructed. addCommand assigns into the
    // map, so they replace any handler a part gave for the same id. The shortcut shows a warning
    // in network mode and does nothing during a run. Otherwise it dispatches the automated-mode
    // command through OnCommand, which runs whatever handler that id has.
    addCommand(cmd::kAutomatedShortcut, [this] {
        if (settings().enable_network) {
            prompter_.tell(kAutomaticNotInNetworkMode, PromptIcon::Exclamation);
        } else if (!state_.running()) {
            OnCommand(cmd::kAutomatedMode);
        }
    });
    // Both the menu command and the exit control call Exit, and the refusal result is dropped
    // here.
    addCommand(cmd::kExit, [this] { Exit(); });
    addCommand(ctl::kExit, [this] { Exit(); });
    addCommand(cmd::kAbout, [this] {
        // The About box opens only once. The flag set here is cleared when WM_ABOUT_CLOSED reaches
        // onMessage.
        if (!state_.isOpen(OpenDialog::About)) {
            state_.dialogOpened(OpenDialog::About);
            view_.showAbout();
        }
    });
}

CSpectrumwnd::~CSpectrumwnd() = default;

std::string CSpectrumwnd::serialPort() const {
    // A non-empty override wins for this run only; settings are not changed.
    return context_.portOverride.empty() ? settings().com_port : context_.portOverride;
}

std::string CSpectrumwnd::keepUnsavedSpectrum() {
    // Nothing is written for an interactive window or an unmodified spectrum, and an empty path is
    // returned.
    if (!context_.unattended || !state_.modified()) {
        return {};
    }
    const std::string stamp =
        QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString();
    const QDir base(QString::fromStdString(setup_.directories().baseDirectory));
    std::string path;
    // A second recovery within the same second gets a number of its own.
    for (int n = 0; path.empty() || QFileInfo::exists(QString::fromStdString(path)); ++n) {
        const std::string name = "recovery-" + stamp + (n ? "-" + std::to_string(n) : "") + ".DAT";
        path = base.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string bytes;
    // The spectrum is serialised in the configured file structure into memory first, then written
    // in one atomic step.
    state_.spectrum().WriteToFile(bytes, settings().fileStructure);
    // A failure is reported on standard error and returns empty, so callers see the same result as
    // when nothing was kept.
    if (const auto failure = writeFileAtomically(path, bytes)) {
        std::fprintf(stderr, "kavro: could not keep the unsaved spectrum in %s: %s\n", path.c_str(),
                     failure->c_str());
        return {};
    }
    std::fprintf(stderr, "kavro: unsaved spectrum kept in %s\n", path.c_str());
    return path;
}

void CSpectrumwnd::returnToBaseDirectory() {
    QDir::setCurrent(QString::fromStdString(setup_.directories().baseDirectory));
}

void CSpectrumwnd::addCommand(int id, std::function<void()> handler) {
    // A later registration for the same id replaces the earlier handler.
    commands_[id] = std::move(handler);
}

void CSpectrumwnd::addMessageHandler(std::uint32_t id, std::function<void(Message&)> handler) {
    messageHandlers_[id] = std::move(handler);
}

void CSpectrumwnd::OnInitDialog() {
    // The initial spectrum must exist before the default file is read, because that read replaces
    // it. Only the primary window posts the server-start and maximise requests. The
    // splash/placement message is posted for every window, and the command-line file message only
    // when a file was given.
    setInitialSpectrum();
    fileCommands_->ReadDefaultFile();
    runControl_->showFields();
    if (context_.primary) {
        if (settings().start_server_automatically) {
            post(makeMessage(msg::WM_START_SERVER_AUTOMATICALLY));
        }
        if (settings().start_maximized) {
            post(makeMessage(msg::WM_MAXIMISE));
        }
    }
    post(makeMessage(msg::WM_SPLASH_AND_PLACEMENT));
    if (!context_.commandLineFile.empty()) {
        post(makeMessage(msg::WM_OPEN_COMMAND_LINE_FILE));
    }
}

void CSpectrumwnd::setInitialSpectrum() {
    // Starts with 1024 channels, a scan amplitude of 50, and the mirror spacing and wavelength
    // from settings. startedWith then raises the Initial replacement event, and the label reads
    // "Channels : 1024".
    CKavroSpectrum spectrum;
    spectrum.SetChannels(1024);
    spectrum.scanAmplitude = 50.0;
    spectrum.mirrorSpacing = settings().last_mirror_spacing;
    spectrum.wavelength = settings().laser_wavelength;
    state_.startedWith(std::move(spectrum));
    view_.setControlText(ctl::kAcquisition, caption::kStartAcquisition);
    view_.setControlText(ctl::kChannelsLabel,
                         "Channels : " + std::to_string(state_.spectrum().channels));
}

void CSpectrumwnd::onMessage(Message& message) {
    // A registered handler takes precedence over the switch below, so registering one for
    // WM_MAXIMISE would bypass view_.maximise(). Unknown ids are ignored.
    if (auto it = messageHandlers_.find(message.id); it != messageHandlers_.end()) {
        it->second(message);
        return;
    }
    switch (message.id) {
        case msg::WM_SPLASH_AND_PLACEMENT:
            onSplashAndPlacement();
            break;
        case msg::WM_MAXIMISE:
            view_.maximise();
            break;
        case msg::WM_ABOUT_CLOSED:
            state_.dialogClosed(OpenDialog::About);
            break;
        default:
            break;
    }
}

void CSpectrumwnd::onSplashAndPlacement() {
    if (settings().show_splashscreen) {
        view_.showSplash();
    }
    // Placement in the work area is skipped when the window starts maximised, because WM_MAXIMISE
    // sizes it instead.
    if (!settings().start_maximized) {
        view_.placeInWorkArea();
    }
}

void CSpectrumwnd::OnCommand(int id) {
    auto it = commands_.find(id);
    if (it != commands_.end()) {
        it->second();
    } else if (id >= cmd::kMarker1Back && id <= cmd::kLastShortcut && !state_.running()) {
        prompter_.tell("Unhandled key event!", PromptIcon::Stop);
    }
}

OperatingFlags CSpectrumwnd::flags() const {
    OperatingFlags f;
    f.acquiring = state_.acquiring();
    f.observing = state_.observing();
    f.modified = state_.modified();
    f.networkEnabled = settings().enable_network != 0;
    f.primary = context_.primary;
    f.channels = state_.spectrum().channels;
    f.aboutOpen = state_.isOpen(OpenDialog::About);
    f.fileFormatOpen = state_.isOpen(OpenDialog::FileFormat);
    f.generalSetupOpen = state_.isOpen(OpenDialog::GeneralSetup);
    f.visualisationOpen = state_.isOpen(OpenDialog::Visualisation);
    f.viewerActive = state_.isOpen(OpenDialog::MultipleViewer);
    f.alignment = state_.alignment();
    f.serverRunning = state_.serverRunning();
    f.consoleHoldsControl = state_.remoteControlled();
    // Each part pointer is checked for null before use. The parts then fill their own fields in
    // this order, after the window's fields, so a part writing a field already set here overwrites
    // it.
    f.gatheringThread = runControl_ && runControl_->hasGatheringThread();
    f.referenceMonitorOn = referenceMonitor_ && referenceMonitor_->on();
    f.sequenceRunning = sequence_ && sequence_->sequence();
    if (responsePart_) {
        responsePart_->fillFlags(f);
    }
    if (plotPart_) {
        plotPart_->fillFlags(f);
    }
    if (client_) {
        client_->fillFlags(f);
    }
    if (detailedFit_) {
        detailedFit_->fillFlags(f);
    }
    if (liveFit_) {
        liveFit_->fillFlags(f);
    }
    return f;
}

MenuItemState CSpectrumwnd::menuState(int id) const {
    // flags() is rebuilt on every call. The item's rule is applied first, and a missing handler
    // then forces the item disabled whatever the rule says.
    MenuItemState state = menuItemState(id, flags());
    if (!hasCommand(id)) {
        state.enabled = false;
    }
    return state;
}

bool CSpectrumwnd::CloseRequested() {
    // During a run the close box explains why the window stays open; outside a run it goes through
    // the same procedure as the Exit command.
    if (state_.running()) {
        prompter_.tell(kCannotCloseWhileRunning, PromptIcon::Information);
        return false;
    }
    return Exit();
}

bool CSpectrumwnd::Exit() {
    // The clientMode flag comes from the client part. In client mode a running state does not
    // block closing; during a local run the refusal is silent.
    if (state_.running() && !flags().clientMode) {
        return false;  // refused silently during a local run
    }
    // The recovery file is written before the question, so in unattended mode a spectrum is saved
    // before a default answer can discard it.
    keepUnsavedSpectrum();
    if (state_.modified() && !prompter_.confirmDiscard(kDiscardAndClose)) {
        return false;
    }
    // The console host can still veto the close. Once it agrees, the client, gathering and
    // sequences are closed unconditionally, and endedOk_ is set before the dialog ends.
    if (!consoleHost_->CloseForExit()) {
        return false;
    }
    client_->CloseForExit();
    runControl_->StopGathering();
    sequence_->Close();
    endedOk_ = true;
    view_.endDialog(true);
    return true;
}
