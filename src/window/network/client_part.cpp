/*
 * Runs the window's client mode: connecting to another station's server, mirroring its data
 * records, and sending run commands while control is held. Connect() creates the single
 * CClientsocket of the process, whose callbacks drive the rest: connectFailed, handshakeFailed,
 * handshakeSucceeded, received and linkLost. Records flow through showRecord() into received_ and
 * plotRecord_, which fillPlotInputs() lends to the plot. Requests are paced by the refresh timer
 * or, at interval 1, by scheduleNextRequest() after each record. Message boxes are deferred with
 * later() so none runs inside the socket's notification, and ended links are retired instead of
 * deleted for the same reason.
 */
#include "window/network/client_part.h"

#include <algorithm>
#include <cstdio>

#include "platform/messages.h"
#include "window/acquisition/control_sets.h"
#include "window/acquisition/operating_flags.h"
#include "window/acquisition/run_control.h"
#include "window/captions.h"
#include "window/display/plot_part.h"
#include "window/field_rules.h"
#include "window/network/client_connection.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// The one link of the process; a second window, or a second connect, finds it taken.
CClientsocket* processLink = nullptr;

}  // namespace

ClientPart::ClientPart(CSpectrumwnd& window) : w_(window) {
    w_.addCommand(cmd::kConnectToServer, [this] { ConnectOrTerminate(); });
    // wParam carries the client_notice code posted by notice(), so the box is shown from the
    // message loop, outside the line handling.
    w_.addMessageHandler(msg::WM_NETWORK_ERROR_NOTICE, [this](Message& m) {
        w_.prompter().tell(ClientNoticeText(static_cast<int>(m.wParam)), PromptIcon::Stop);
    });
    // A client holding control clears the server's spectrum with its own.
    w_.state().onSpectrumReplaced([this](SpectrumSource source) {
        if (source == SpectrumSource::Cleared && clientMode_ && clientControl_) {
            send(client_text::kDelete);
        }
    });
    // A tick is skipped while a request is unanswered, so requests do not pile up on a slow
    // server.
    QObject::connect(&refreshTimer_, &QTimer::timeout, &timerContext_, [this] {
        if (!requestOutstanding_) {
            sendRequest();
        }
    });
    // received_ starts from the local spectrum and settings, so it holds usable values before the
    // first record.
    resetReceived();
    // The command line's server: connected once the window runs.
    if (!w_.context().connectAtStart.empty()) {
        // A zero-delay single shot runs once the event loop turns, after construction; with
        // timerContext_ as context it is dropped if this part is gone first.
        QTimer::singleShot(0, &timerContext_, [this, target = w_.context().connectAtStart] {
            ConnectAtStart(target);
        });
    }
}

// Unlike destroyLink(), the live link is deleted here at once, and the process-wide pointer is
// cleared only if it still points at it.
ClientPart::~ClientPart() {
    refreshTimer_.stop();
    if (link_) {
        link_->shutdown();
        if (processLink == link_) {
            processLink = nullptr;
        }
        delete link_;
        link_ = nullptr;
    }
}

void ClientPart::resetReceived() {
    received_ = ReceivedRecord{};
    received_.channels = w_.state().spectrum().channels;
    received_.mirrorSpacing = w_.settings().last_mirror_spacing;
    received_.scanAmplitude = w_.state().spectrum().scanAmplitude;
    received_.wavelength = w_.settings().laser_wavelength;
    recordArrived_ = false;
    pending_ = None;
    lastRemoteState_ = 0;
}

void ClientPart::fillFlags(OperatingFlags& flags) const {
    flags.clientMode = clientMode_;
    flags.clientControl = clientControl_;
}

void ClientPart::fillPlotInputs(PlotInputs& in) const {
    // Nothing is lent until a record has arrived in client mode; until then the plot keeps its
    // local inputs.
    if (!clientMode_ || !recordArrived_) {
        return;
    }
    ClientStatus& s = in.client;
    s.serverAddress = serverAddress_;
    s.control = clientControl_;
    s.statusBits = received_.status;
    s.modified = received_.modified != 0;
    s.calibrated = received_.calibrated != 0;
    s.currentCycle = received_.runCycle;
    s.cycleField = received_.cycleField;
    s.channels = received_.channels;
    in.clientRecord = &plotRecord_;
}

// ---- opening

void ClientPart::ConnectOrTerminate() {
    // The same command ends client mode when connected, after the confirmation in Terminate().
    if (clientMode_) {
        Terminate();
        return;
    }
    if (link_) {
        // A link without client mode is still connecting; the command waits until the handshake
        // ends one way or the other.
        return;  // a connection is being made
    }
    ClientConnectionDialog dialog(w_.prompter(), w_.setup().ReadServerList());
    if (!w_.view().runClientConnection(dialog)) {
        return;
    }
    // The typed address joins the history only once the dialog was accepted.
    w_.setup().AddServerAddress(dialog.typedAddress());
    Connect(dialog.target(), dialog.wantControl(), dialog.refreshInterval());
}

void ClientPart::ConnectAtStart(const std::string& addressAndPort) {
    if (link_ || clientMode_) {
        return;
    }
    ServerTarget target;
    if (const TargetProblem problem = ParseServerTarget(addressAndPort, target);
        problem != TargetProblem::None) {
        w_.prompter().tell(TargetProblemText(problem), PromptIcon::Exclamation);
        return;
    }
    // The command line never asks for control and uses interval 1, so records are requested one
    // after another.
    Connect(target, false, 1);
}

void ClientPart::Connect(const ServerTarget& target, bool wantControl,
                         std::uint16_t refreshInterval) {
    // processLink also stops a second window of the same process from connecting while another
    // holds the link.
    if (link_ || processLink) {
        w_.prompter().tell(client_text::kAlreadyLinked, PromptIcon::Exclamation);
        return;
    }
    // Links retired by an earlier ending are let go here, where no socket notification is on the
    // stack.
    retired_.clear();
    link_ =
        new CClientsocket(*this, wantControl, std::clamp<std::uint16_t>(refreshInterval, 1, 50));
    processLink = link_;
    resetReceived();
    link_->start(target);
    // The station now mirrors another one: its own instrument link goes.
    w_.runControl().StopGathering();
}

void ClientPart::later(std::function<void()> job) {
    // Boxes wait until the link's notification has returned: a box's own event loop must not
    // run inside the socket's code.
    QMetaObject::invokeMethod(&timerContext_, std::move(job), Qt::QueuedConnection);
}

void ClientPart::tellLater(std::string text) {
    later([this, text = std::move(text)] { w_.prompter().tell(text, PromptIcon::Stop); });
}

void ClientPart::connectFailed(int code) {
    destroyLink();
    tellLater(ConnectionFailedText(code));
}

void ClientPart::handshakeFailed(const char* text) {
    // Nothing is gained by keeping a connection the handshake could not use.
    destroyLink();
    tellLater(text);
}

void ClientPart::handshakeSucceeded(bool controlGranted) {
    serverAddress_ = link_->serverAddress();
    char head[160];
    std::snprintf(head, sizeof head, client_text::kSuccess, serverAddress_.c_str(),
                  int{link_->serverPort()});
    std::string message = std::string(head) + client_text::kLinkEstablished;
    clientMode_ = true;
    // Client mode locks the controls first; with control granted, the remote idle set applies on
    // top.
    apply(ClientLocked);
    if (controlGranted) {
        message += client_text::kYouHaveControl;
        clientControl_ = true;
        apply(ClientRemoteIdle);
    }
    w_.state().markModified();
    // JustConnected lets the first record set the buttons from the server's actual run state.
    pending_ = JustConnected;
    if (chat_) {
        chat_->setServerLink([this](std::string_view bytes) { return send(bytes); },
                             serverAddress_);
    }
    w_.view().redraw();
    // Refreshing starts only after the success box is dismissed: at interval 1 one request starts
    // the chain that scheduleNextRequest() continues, otherwise the timer fires every interval
    // times kCycleMs.
    later([this, message, link = link_] {
        w_.prompter().tell(message, PromptIcon::None);
        if (link_ != link) {
            return;  // the link ended while the message was shown
        }
        requestOutstanding_ = false;
        if (link_->refreshInterval() == 1) {
            sendRequest();
        } else {
            refreshTimer_.start(link_->refreshInterval() * kCycleMs);
        }
    });
}

// ---- refresh

void ClientPart::sendRequest() {
    if (!link_) {
        return;
    }
    // A failed send ends client mode like a lost link.
    if (!send(client_text::kRecordRequest)) {
        lost(client_text::kSocketError);
        return;
    }
    requestOutstanding_ = true;
    sinceRequest_.start();
}

void ClientPart::scheduleNextRequest() {
    requestOutstanding_ = false;
    if (!link_ || link_->refreshInterval() != 1) {
        return;  // the periodic timer asks
    }
    // At interval 1 requests are spaced at least kMinRequestSpacingMs apart: if the answer came
    // sooner the remainder is waited, otherwise the next goes at once. Without a timed request the
    // full spacing counts as waited, giving a delay of 0.
    const qint64 waited = sinceRequest_.isValid() ? sinceRequest_.elapsed() : kMinRequestSpacingMs;
    const int delay = static_cast<int>(std::max<qint64>(0, kMinRequestSpacingMs - waited));
    // The captured link ends the chain quietly if the link was replaced or ended during the wait.
    QTimer::singleShot(delay, &timerContext_, [this, link = link_] {
        if (link_ == link && !requestOutstanding_) {
            sendRequest();
        }
    });
}

bool ClientPart::send(std::string_view bytes) {
    return link_ && link_->sendBytes(bytes);
}

// ---- what the server sends

void ClientPart::received(std::vector<ClientStreamEvent> events) {
    // Each event is checked against the link the batch came from, since handling a line can end or
    // replace the link; an Error ends client mode and drops the rest of the batch.
    CClientsocket* const link = link_;
    for (ClientStreamEvent& e : events) {
        if (link_ != link || !link_) {
            return;  // a box shown for an earlier line let the link end
        }
        switch (e.kind) {
            case ClientStreamEvent::Kind::Record:
                showRecord(*e.record);
                break;
            case ClientStreamEvent::Kind::Line:
                lineArrived(e.text);
                break;
            case ClientStreamEvent::Kind::Error:
                lost(e.text);
                return;
        }
    }
}

void ClientPart::showRecord(const DataRecordBytes& bytes) {
    // At one request in flight most records repeat the last one between two frames: redrawing
    // them would cost a core for nothing.
    const bool unchanged = recordArrived_ && bytes == shownBytes_;
    shownBytes_ = bytes;
    received_ = DecodeDataRecord(bytes);
    recordArrived_ = true;
    const std::uint8_t s = received_.status;
    const bool acquiring = (s & kRecordAcquiring) != 0;
    const bool observing = (s & kRecordObserving) != 0;
    // A pending request is cleared only once a record shows the state it asked for; a stop counts
    // as done when neither the acquiring nor the observing bit is set.
    switch (pending_) {
        case StartAsked:
            if (acquiring) {
                apply(ClientRemoteAcquiring);
                pending_ = None;
            }
            break;
        case ObserveAsked:
            if (observing) {
                apply(ClientRemoteObserving);
                pending_ = None;
            }
            break;
        case StopAsked:
            if (!acquiring && !observing) {
                apply(ClientRemoteIdle);
                pending_ = None;
            }
            break;
        case JustConnected:
            // Granted control, not only asked for: a refused client stays locked.
            if (clientControl_ && received_.runBits() == 1) {
                apply(ClientRemoteObserving);
            } else if (clientControl_ && received_.runBits() == 2) {
                apply(ClientRemoteAcquiring);
            }
            pending_ = None;
            break;
        default:
            break;
    }
    // Buttons follow only a change of the server's run bits: a server going from observing (1) to
    // acquiring (2) applies the acquiring set once, not on every record. Value 3 maps to -1 and
    // applies nothing, though it is remembered.
    if (received_.runBits() != lastRemoteState_) {
        lastRemoteState_ = received_.runBits();
        static constexpr int kSetOfRunBits[] = {ClientRemoteIdle, ClientRemoteObserving,
                                                ClientRemoteAcquiring, -1};
        // Without control the run buttons stay locked: the server would refuse them.
        if (clientControl_ && kSetOfRunBits[lastRemoteState_] >= 0) {
            apply(kSetOfRunBits[lastRemoteState_]);
        }
    }
    plotRecord_.channels = received_.channels;
    plotRecord_.scanAmplitude = received_.scanAmplitude;
    // The spans are cut to the record's channel count, so the plot sees no channel past it.
    plotRecord_.counts = std::span(received_.counts).first(received_.channels);
    plotRecord_.realtime = std::span(received_.realtime).first(received_.channels);
    plotRecord_.shutter = std::span(received_.shutterMap).first(received_.channels);
    plotRecord_.status = received_.status;
    // The displayed channel count is set on every record, but the label and redraw only on a
    // changed one.
    w_.state().displayChannels(received_.channels);
    if (!unchanged) {
        showChannels();
        w_.view().redraw();
    }
    if (recordShown_) {
        recordShown_(received_);
    }
    // The next request is scheduled after every record, changed or not.
    scheduleNextRequest();
}

void ClientPart::showChannels() {
    // Only the label: the Cycles edit keeps what the operator is typing for the next start.
    w_.view().setControlText(ctl::kChannelsLabel,
                             "Channels : " + std::to_string(w_.state().displayedChannels()));
}

void ClientPart::lineArrived(const std::string& line) {
    using K = ServerLine::Kind;
    SpectrumView& view = w_.view();
    const ServerLine what = ClassifyServerLine(line);
    switch (what.kind) {
        // A refused request restores its button's caption, enables the other button again and
        // drops the pending state.
        case K::ObserveRefused:
            notice(client_notice::kObserveRefused);
            view.setControlText(ctl::kObserve, caption::kObserveSignal);
            view.setControlEnabled(ctl::kAcquisition, true);
            pending_ = None;
            break;
        case K::AcquisitionRefused:
            notice(client_notice::kAcquisitionRefused);
            view.setControlText(ctl::kAcquisition, caption::kStartAcquisition);
            view.setControlEnabled(ctl::kObserve, true);
            pending_ = None;
            break;
        case K::ShutDown:
        case K::ClosedByServer:
            notice(what.kind == K::ShutDown ? client_notice::kServerShutDown
                                            : client_notice::kClosedByServer);
            view.setControlText(ctl::kObserve, caption::kObserveSignal);
            view.setControlText(ctl::kAcquisition, caption::kStartAcquisition);
            view.setControlEnabled(ctl::kObserve, true);
            pending_ = None;
            break;
        // Losing control locks the controls but keeps client mode, so records keep being mirrored.
        case K::OverrideEnded:
            notice(client_notice::kOverrideEnded);
            pending_ = None;
            clientControl_ = false;
            apply(ClientLocked);
            break;
        case K::Chat:
            if (chat_) {
                chat_->serverChatReceived(what.chat);
            }
            break;
        case K::Ignored:
            break;
    }
}

void ClientPart::notice(int code) {
    // Posted, not shown here, so the box opens outside the stream handling.
    w_.post(makeMessage(msg::WM_NETWORK_ERROR_NOTICE, static_cast<std::uintptr_t>(code)));
}

void ClientPart::apply(int controlSet) {
    ControlSetContext context;
    context.primary = w_.context().primary;
    // The control set sees whether the server's last record has any scans.
    context.remoteHasScans = received_.scanCount > 0;
    ApplyControlSet(controlSet, w_.view(), context);
}

// ---- run requests

void ClientPart::StartButton() {
    if (!clientMode_) {
        return;  // still connecting: no local run may start under the link
    }
    SpectrumView& view = w_.view();
    // Remote state 0 is idle: the Cycles field is read and a start is asked for. With the
    // acquiring bit set the button asks for a stop; other states leave it without effect.
    if (lastRemoteState_ == 0) {
        FieldReader fields(w_.prompter());
        const auto cycles = static_cast<std::uint32_t>(
            fields.integer(ctl::kCycles, view.controlText(ctl::kCycles), 0, 0xFFFFFFFFll));
        if (!fields.ok()) {
            // A Cycles text the reader rejects stops here with nothing sent.
            return;
        }
        w_.state().cycleFieldSet(cycles);
        char request[32];
        std::snprintf(request, sizeof request, client_text::kStart, static_cast<int>(cycles));
        send(request);
        pending_ = StartAsked;
        view.setControlText(ctl::kAcquisition, caption::kStopAcquisition);
        // The backup read-out shows none for the new remote run, keeping the cycle count.
        w_.runControl().backupWritten("<none>", w_.runControl().cyclesAtLastBackup());
        apply(ClientCommandPending);
    } else if (lastRemoteState_ & kRecordAcquiring) {
        send(client_text::kStop);
        pending_ = StopAsked;
        view.setControlText(ctl::kAcquisition, caption::kResumeAcquisition);
        apply(ClientCommandPending);
    }
}

void ClientPart::ObserveButton() {
    if (!clientMode_) {
        return;
    }
    SpectrumView& view = w_.view();
    // While the server acquires or observes, Observe asks for a stop; otherwise it asks for an
    // observation and disables Acquisition until a record or refusal settles it.
    if (lastRemoteState_ & (kRecordAcquiring | kRecordObserving)) {
        send(client_text::kStop);
        pending_ = StopAsked;
        view.setControlText(ctl::kObserve, caption::kObserveSignal);
        apply(ClientCommandPending);
    } else {
        send(client_text::kObserve);
        pending_ = ObserveAsked;
        view.setControlText(ctl::kObserve, caption::kStopObserving);
        view.setControlEnabled(ctl::kAcquisition, false);
        w_.plot().switchOffMarkers();
        w_.runControl().backupWritten("<none>", 0);
        apply(ClientCommandPending);
    }
}

// ---- ending

void ClientPart::destroyLink() {
    // With no link it still stops the timer and clears the outstanding flag.
    refreshTimer_.stop();
    requestOutstanding_ = false;
    if (!link_) {
        return;
    }
    link_->shutdown();
    if (processLink == link_) {
        processLink = nullptr;
    }
    // Deleted at the next connect: this may run inside the link's own notification.
    retired_.emplace_back(link_);
    link_ = nullptr;
}

void ClientPart::returnToLocal() {
    const bool wasClient = clientMode_;
    destroyLink();
    if (chat_) {
        chat_->clearServerLink();
    }
    clientMode_ = false;
    clientControl_ = false;
    pending_ = None;
    // Controls, captions and the local display are restored only when client mode was on;
    // otherwise only the link and the chat link are dropped.
    if (!wasClient) {
        return;
    }
    apply(ClientReleased);
    restoreLocalCaptions();
    // The plot goes back to the local spectrum's channel count.
    w_.state().displayChannels(w_.state().spectrum().channels);
    showChannels();
    w_.view().redraw();
}

void ClientPart::restoreLocalCaptions() {
    // The buttons say what they do locally again, not what the server was doing.
    w_.view().setControlText(ctl::kAcquisition, w_.state().spectrum().scanCount > 0
                                                    ? caption::kResumeAcquisition
                                                    : caption::kStartAcquisition);
    w_.view().setControlText(ctl::kObserve, caption::kObserveSignal);
}

void ClientPart::lost(const std::string& text) {
    // Local operation first, so nothing reaches the link while the operator reads why.
    returnToLocal();
    tellLater(text);
}

void ClientPart::linkLost(bool midRecord) {
    lost(midRecord ? client_stream::kRecordCutShort : client_text::kSocketError);
}

void ClientPart::Terminate() {
    if (!w_.prompter().askYesNo(client_text::kTerminate)) {
        return;
    }
    if (!clientMode_) {
        return;  // the link ended while the question was open
    }
    // The last received record becomes the local spectrum: counts for its channels and its
    // descriptive fields, handed over through state().edited().
    const ReceivedRecord& r = received_;
    CKavroSpectrum spectrum = w_.state().spectrum();
    // Resize is tried first; SetChannels follows if that did not give the record's channel count
    // or enough counts for the copy.
    spectrum.Resize(r.channels);
    if (spectrum.channels != r.channels || spectrum.counts.size() < r.channels) {
        spectrum.SetChannels(r.channels);
    }
    std::copy_n(r.counts.begin(), r.channels, spectrum.counts.begin());
    spectrum.channelTime = r.channelTime;
    spectrum.mirrorSpacing = r.mirrorSpacing;
    spectrum.freeComment1 = r.extraComment1;
    spectrum.freeComment2 = r.extraComment2;
    spectrum.beamPower = r.beamPower;
    spectrum.polarization = r.polarization;
    spectrum.sampleName = r.sampleName;
    spectrum.scanAmplitude = r.scanAmplitude;
    spectrum.scanCount = r.scanCount;
    spectrum.wavelength = r.wavelength;
    // The link ends before the spectrum is handed over, so any request the handover could trigger
    // finds no link to send on.
    destroyLink();
    w_.state().edited(spectrum);
    returnToLocal();
}

void ClientPart::CloseForExit() {
    // For exit there are no boxes and no control restore: the link and the chat link go and both
    // flags clear.
    destroyLink();
    if (chat_) {
        chat_->clearServerLink();
    }
    clientMode_ = false;
    clientControl_ = false;
}
