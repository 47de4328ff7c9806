/*
 * Drives one client connection through the steps held in step_: Connecting, a DataMode request, an
 * Override request when control is wanted, then Linked; Done silences everything after. Qt signals
 * and three single-shot timers feed the step handlers. The connect timer bounds the connect
 * attempt, the read timer paces the handshake's polling reads, and the record timer bounds how
 * long a begun record may stay incomplete. During the handshake bytes are pulled with read() on
 * the read timer and searched for the expected replies; once Linked, readyRead hands every byte to
 * the ClientStream and passes its events to the owner.
 */
#include "network/clientsocket.h"

#include <QHostAddress>
#include <algorithm>

// Every timer is single-shot, so each wait is started by the code that needs it; each timeout
// lambda checks step_ so a timer that fires after the step has moved on does nothing.
CClientsocket::CClientsocket(ClientLinkOwner& owner, bool wantControl,
                             std::uint16_t refreshInterval)
    : owner_(owner), wantControl_(wantControl), refreshInterval_(refreshInterval) {
    readTimer_.setSingleShot(true);
    connectTimer_.setSingleShot(true);
    recordTimer_.setSingleShot(true);
    connect(&readTimer_, &QTimer::timeout, this, [this] { onReadTick(); });
    // step_ becomes Done before abort(), so the disconnected signal that abort() may emit falls
    // into onDisconnected's default case and nothing is reported twice.
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (step_ == Step::Connecting) {
            step_ = Step::Done;
            abort();
            owner_.connectFailed(ErrorCode(QAbstractSocket::SocketTimeoutError));
        }
    });
    // The cut-short notice reaches the owner as an Error event, the same shape as a stream error;
    // Done is set first so onDisconnected does not also call linkLost.
    connect(&recordTimer_, &QTimer::timeout, this, [this] {
        if (step_ == Step::Linked && stream_.midRecord()) {
            step_ = Step::Done;
            abort();
            owner_.received(
                {{ClientStreamEvent::Kind::Error, client_stream::kRecordCutShort, nullptr}});
        }
    });
    connect(this, &QTcpSocket::connected, this, [this] { onConnected(); });
    connect(this, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { onError(e); });
    connect(this, &QTcpSocket::disconnected, this, [this] { onDisconnected(); });
    connect(this, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
}

// shutdown() sets Done and stops the timers before aborting, so signals raised while the socket is
// torn down reach no owner call.
CClientsocket::~CClientsocket() {
    shutdown();
}

// Qt errors without their own case become 10000 plus the enum's value, e.g. an enum value of 5
// gives 10005; host-not-found and unsupported operations share one code.
int CClientsocket::ErrorCode(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return 10061;
        case QAbstractSocket::SocketTimeoutError:
            return 10060;
        case QAbstractSocket::NetworkError:
            return 10051;
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::UnsupportedSocketOperationError:
            return 10022;
        case QAbstractSocket::AddressInUseError:
            return 10048;
        case QAbstractSocket::SocketAddressNotAvailableError:
            return 10049;
        case QAbstractSocket::SocketAccessError:
            return 10013;
        case QAbstractSocket::SocketResourceError:
            return 10055;
        case QAbstractSocket::RemoteHostClosedError:
            return 10054;
        default:
            return 10000 + static_cast<int>(error);
    }
}

// QHostAddress parses only numeric addresses, so a host name also yields a null address here. That
// failure is posted with a zero-delay single shot so connectFailed never runs inside start(); the
// step_ check drops it if shutdown() came first.
void CClientsocket::start(const ServerTarget& target) {
    port_ = target.port;
    step_ = Step::Connecting;
    const QHostAddress address(QString::fromStdString(target.address));
    if (address.isNull()) {
        // The address rules let a fourth field above 255 through; the platform refuses it.
        // Told after the caller has finished starting, like any other connect failure.
        QTimer::singleShot(0, this, [this] {
            if (step_ == Step::Connecting) {
                step_ = Step::Done;
                owner_.connectFailed(ErrorCode(QAbstractSocket::HostNotFoundError));
            }
        });
        return;
    }
    // Started before connectToHost so the limit covers the whole attempt; onConnected and onError
    // stop it.
    connectTimer_.start(kConnectLimitMs);
    connectToHost(address, target.port);
}

// True means write() took every byte into the socket's buffer, not that the server received them;
// nothing is sent once step_ is Done, even if the socket still reports connected.
bool CClientsocket::sendBytes(std::string_view bytes) {
    if (step_ == Step::Done || state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    return write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

void CClientsocket::shutdown() {
    step_ = Step::Done;
    readTimer_.stop();
    connectTimer_.stop();
    recordTimer_.stop();
    abort();
}

std::string CClientsocket::serverAddress() const {
    return peerAddress().toString().toStdString();
}

// A connected signal that arrives after a timeout or shutdown is ignored.
void CClientsocket::onConnected() {
    if (step_ != Step::Connecting) {
        return;
    }
    connectTimer_.stop();
    beginStep(Step::DataMode);
}

// Only errors during Connecting are reported here; after that the disconnect path reports the end
// of the link.
void CClientsocket::onError(QAbstractSocket::SocketError error) {
    if (step_ == Step::Connecting) {
        step_ = Step::Done;
        connectTimer_.stop();
        owner_.connectFailed(ErrorCode(error));
    }
    // Later errors end the connection; the disconnected notification reports it once.
}

// In Connecting and Done nothing is reported from here; a connect failure has already gone through
// onError or a timer.
void CClientsocket::onDisconnected() {
    switch (step_) {
        case Step::DataMode:
        case Step::Override:
            // Nothing more will be read: the step fails as a failed read would.
            stepFailed(step_ == Step::DataMode ? client_text::kDataModeError
                                               : client_text::kOverrideError);
            break;
        case Step::Linked:
            step_ = Step::Done;
            recordTimer_.stop();
            owner_.linkLost(stream_.midRecord());
            break;
        default:
            break;
    }
}

// stepClock_ restarts for each step, so kStepLimitMs applies to DataMode and to Override
// separately.
void CClientsocket::beginStep(Step step) {
    step_ = step;
    stepClock_.start();
    sendStepRequest();
}

// Each request resets the read count and drops text read since the previous request, so a reply is
// looked for only in the reads that follow one request.
void CClientsocket::sendStepRequest() {
    const std::string_view request =
        step_ == Step::DataMode ? client_text::kData : client_text::kOverride;
    write(request.data(), static_cast<qint64>(request.size()));
    reads_ = 0;
    stepText_.clear();
    readTimer_.start(kReadWaitMs);
}

// Each tick reads at most kReadSize bytes. Empty reads are retried kReadsPerRequest times, so 9
// reads of 200 ms each, about 1.8 s of silence after one request, fail the step. Data without the
// awaited reply resends the request at once, until kStepLimitMs has passed since the step began.
void CClientsocket::onReadTick() {
    if (step_ != Step::DataMode && step_ != Step::Override) {
        return;
    }
    ++reads_;
    const QByteArray bytes = read(kReadSize);
    if (bytes.isEmpty()) {
        if (reads_ < kReadsPerRequest) {
            readTimer_.start(kReadWaitMs);
        } else {
            stepFailed(step_ == Step::DataMode ? client_text::kDataModeError
                                               : client_text::kOverrideError);
        }
        return;
    }
    // A reply split over two reads still counts: the step looks at all it has read.
    stepText_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Text after a NUL (a prompt's end) is still looked at.
    std::string text = stepText_;
    std::replace(text.begin(), text.end(), '\0', ' ');
    if (step_ == Step::DataMode) {
        if (text.find(client_text::kDataModeReply) != std::string::npos) {
            // Control is asked for on the same connection as a new step with its own clock;
            // without it the link is up and control is reported as not granted.
            if (wantControl_) {
                beginStep(Step::Override);
            } else {
                step_ = Step::Linked;
                owner_.handshakeSucceeded(false);
            }
            return;
        }
    } else {
        // A refusal also ends the handshake successfully; only a grant makes controlGranted true.
        const bool granted = text.find(client_text::kControlGranted) != std::string::npos;
        if (granted || text.find(client_text::kControlRefused) != std::string::npos) {
            step_ = Step::Linked;
            owner_.handshakeSucceeded(granted);
            return;
        }
    }
    if (stepClock_.elapsed() > kStepLimitMs) {
        stepFailed(client_text::kNoResponse);
        return;
    }
    sendStepRequest();
}

// The socket is not closed here; the owner receives the message and decides.
void CClientsocket::stepFailed(const char* text) {
    step_ = Step::Done;
    readTimer_.stop();
    owner_.handshakeFailed(text);
}

// While the handshake runs, incoming bytes stay in the socket buffer for onReadTick to take.
void CClientsocket::onReadyRead() {
    if (step_ != Step::Linked) {
        return;  // the handshake reads on its own timer
    }
    const QByteArray bytes = readAll();
    std::vector<ClientStreamEvent> events =
        stream_.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // A stream error ends the link without linkLost, because step_ is Done; the error notice is
    // among the events delivered below.
    if (stream_.failed()) {
        step_ = Step::Done;
        recordTimer_.stop();
        abort();
    } else if (stream_.midRecord()) {
        const bool completed = std::any_of(
            events.begin(), events.end(),
            [](const ClientStreamEvent& e) { return e.kind == ClientStreamEvent::Kind::Record; });
        if (completed || !recordTimer_.isActive()) {
            recordTimer_.start(kRecordLimitMs);
        }
    } else {
        recordTimer_.stop();
    }
    // Events go out last, after step_ and the timers are settled, so the owner may shut the link
    // down from inside received().
    if (!events.empty()) {
        owner_.received(std::move(events));
    }
}
