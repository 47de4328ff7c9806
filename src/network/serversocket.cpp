/*
 * Runs the TCP side of the console interface: a listening server, a table of five console slots,
 * and one CAsyncConsoleObject per accepted connection. A new connection is filtered by address,
 * then waits 250 ms; anything it sent meanwhile is dropped before it is greeted and its lines are
 * accepted. Complete lines go to InterpretConsoleLine with the owner window as the station, and
 * each reply is queued back. A console ends through CLOSE, the peer, the operator or Stop. In each
 * case the socket is detached to finish sending on its own, the slot is freed and the owner is
 * told through consoleEnded.
 */
#include "network/serversocket.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <cstdio>

#include "network/address_filter.h"
#include "network/console_texts.h"

namespace {

namespace text = console_text;

constexpr int kOrphanCloseMs = 10000;  // a peer that never reads its last bytes is cut off

// Lets a socket finish sending on its own and then deletes it.
void closeWhenSent(QTcpSocket* socket) {
    // Cuts every signal connection, so the console that held this socket hears nothing more from
    // it.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    // Detaching the socket from its parent lets the console be deleted while the last bytes are
    // still being sent.
    socket->setParent(nullptr);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The timer uses the socket as its context object, so it never fires once the socket has
    // already been deleted.
    QTimer::singleShot(kOrphanCloseMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->flush();
    socket->disconnectFromHost();
    // A socket that is already unconnected will not emit disconnected again, so it is scheduled
    // for deletion here.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
    }
}

std::string peerText(const QTcpSocket& socket) {
    bool isV4 = false;
    // An IPv4-mapped address is shown in dotted IPv4 form, which is the form the address masks are
    // checked against.
    const quint32 v4 = socket.peerAddress().toIPv4Address(&isV4);
    const QHostAddress address = isV4 ? QHostAddress(v4) : socket.peerAddress();
    return address.toString().toStdString();
}

}  // namespace

CAsyncConsoleObject::CAsyncConsoleObject(QTcpSocket* socket, int slot, QObject* parent)
    : QObject(parent), socket_(socket) {
    // Making the console the socket's parent ties the socket's lifetime to the console until
    // closeAfter hands the socket off.
    socket_->setParent(this);
    session.slot = slot;
    session.connected = true;
    session.peerAddress = peerText(*socket_);
    session.peerPort = socket_->peerPort();
    greetingTimer_.setSingleShot(true);
    greetingTimer_.setInterval(kGreetingPauseMs);
    // readyRead is connected only after the drain. Bytes sent during the pause are thrown away and
    // cannot trigger line handling before the greeting.
    connect(&greetingTimer_, &QTimer::timeout, this, [this] {
        drain();
        greeted_ = true;
        connect(socket_, &QTcpSocket::readyRead, this, [this] { Q_EMIT readable(this); });
        Q_EMIT greetingDue(this);
    });
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        // After closeAfter the console has already left the normal path, so a later disconnect
        // must not end it a second time.
        if (!ended_) {
            Q_EMIT peerClosed(this);
        }
    });
}

CAsyncConsoleObject::~CAsyncConsoleObject() = default;

bool CAsyncConsoleObject::send(std::string_view bytes) {
    if (ended_ || socket_->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    // The limit is 1 MiB, 1,048,576 bytes. For example, with 1,048,000 bytes still unsent, a
    // 1,000-byte reply would make 1,049,000 bytes, so it is dropped whole rather than cut.
    if (socket_->bytesToWrite() + static_cast<qint64>(bytes.size()) > kMaxPendingOutput) {
        return false;
    }
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    return true;
}

qint64 CAsyncConsoleObject::pendingOutput() const {
    // socket_ is null after closeAfter, and nothing is then counted as pending for this console.
    return socket_ ? socket_->bytesToWrite() : 0;
}

void CAsyncConsoleObject::closeAfter(std::string_view lastBytes) {
    if (ended_) {
        return;
    }
    // The bytes are sent before ended_ is set, because send refuses once the console has ended;
    // they can still be dropped for the same reasons as any other send.
    send(lastBytes);
    ended_ = true;
    greetingTimer_.stop();
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    closeWhenSent(socket);
}

void CAsyncConsoleObject::startGreetingPause() {
    greetingTimer_.start();
}

void CAsyncConsoleObject::drain() {
    char piece[kDrainPiece];
    while (socket_->bytesAvailable() > 0) {
        // A failed read also ends the loop, so an error cannot make it spin.
        if (socket_->read(piece, kDrainPiece) <= 0) {
            break;
        }
    }
}

std::optional<std::string> CAsyncConsoleObject::takeLine() {
    // The loop tests ended_ because socket_ is null after closeAfter and must not be read.
    while (!ended_) {
        // A line already assembled from an earlier read is returned before the socket is read
        // again.
        if (auto line = lines_.nextLine()) {
            return line;
        }
        char piece[kReadPiece];
        const qint64 n = socket_->read(piece, kReadPiece);
        if (n <= 0) {
            return std::nullopt;  // nothing waiting, or a failed receive: both end the handling
        }
        lines_.append(std::string_view(piece, static_cast<std::size_t>(n)));
    }
    return std::nullopt;
}

Serversocket::Serversocket(ConsoleServerOwner& owner, QObject* parent)
    : QObject(parent), owner_(owner) {
    server_.setMaxPendingConnections(kBacklog);
    connect(&server_, &QTcpServer::newConnection, this, &Serversocket::onNewConnection);
}

Serversocket::~Serversocket() {
    // Each console owns its socket as a child, so deleting the console also deletes its open
    // socket.
    for (auto*& console : slots_) {
        delete console;
        console = nullptr;
    }
}

int Serversocket::Start(std::uint16_t port) {
    if (server_.isListening()) {
        // A second Start while the server is listening reports success and keeps the current
        // consoles.
        return 0;
    }
    slots_.fill(nullptr);
    consoleCount_ = 0;
    if (server_.listen(QHostAddress::AnyIPv4, port)) {
        return 0;
    }
    const auto error = server_.serverError();
    // Any error other than a busy address is returned as the numeric QAbstractSocket::SocketError
    // value.
    return error == QAbstractSocket::AddressInUseError ? kAddressInUse : static_cast<int>(error);
}

void Serversocket::Stop(std::string_view farewell) {
    server_.close();
    consoleCount_ = 0;
    for (int slot = 0; slot < kConsoleLimit; ++slot) {
        CAsyncConsoleObject* console = slots_[static_cast<std::size_t>(slot)];
        if (console == nullptr) {
            continue;
        }
        slots_[static_cast<std::size_t>(slot)] = nullptr;
        // hadControl and the session copy are taken before the session is reset, so the owner sees
        // the console as it was.
        const bool hadControl = console->session.hasControl;
        console->closeAfter(farewell);
        const ConsoleSession ended = console->session;
        console->session = ConsoleSession{};
        owner_.consoleEnded(ended, hadControl, false);
        console->deleteLater();
    }
}

CAsyncConsoleObject* Serversocket::console(int slot) const {
    if (slot < 0 || slot >= kConsoleLimit) {
        return nullptr;
    }
    return slots_[static_cast<std::size_t>(slot)];
}

bool Serversocket::sendTo(int slot, std::string_view bytes) {
    CAsyncConsoleObject* c = console(slot);
    // Nothing reaches a peer before its greeting, so the banner is always the first thing it
    // receives.
    if (c == nullptr || !c->session.connected || !c->greeted()) {
        return false;
    }
    return c->send(bytes);
}

void Serversocket::disconnect(int slot, std::string_view lastBytes) {
    CAsyncConsoleObject* c = console(slot);
    // A console that has already ended is left alone, so it cannot be ended twice.
    if (c == nullptr || c->ended()) {
        return;
    }
    c->closeAfter(lastBytes);
    endConsole(c, false);
}

void Serversocket::onNewConnection() {
    // One newConnection signal can stand for several queued connections, so all of them are taken.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        acceptInto(socket);
    }
}

void Serversocket::acceptInto(QTcpSocket* socket) {
    // The refused socket never gets a slot or a console; it gets the banner and the refusal, then
    // is closed.
    if (consoleCount_ >= kConsoleLimit) {
        std::string refusal(text::kBanner);
        refusal += text::kTooManyClients;
        socket->write(refusal.data(), static_cast<qint64>(refusal.size()));
        closeWhenSent(socket);
        return;
    }
    int slot = 0;
    // A count below the limit means a free slot exists; this loop relies on consoleCount_ matching
    // the filled slots, and takes the lowest free one.
    while (slots_[static_cast<std::size_t>(slot)] != nullptr) {
        ++slot;
    }
    auto* console = new CAsyncConsoleObject(socket, slot, this);
    slots_[static_cast<std::size_t>(slot)] = console;
    ++consoleCount_;
    const ConsoleServerOwner::Access access = owner_.serverAccess();
    console->session.workingDirectory = access.baseDirectory;
    // The peer address is filled in by the console's constructor, so the check can only run after
    // the console exists.
    if (!AddressPasses(console->session.peerAddress, access.masks)) {
        console->closeAfter(text::kGoAway);
        slots_[static_cast<std::size_t>(slot)] = nullptr;
        --consoleCount_;
        console->deleteLater();
        return;
    }
    // These signals are connected only for a console that passed the filter; a refused one never
    // reaches greet or handleLines.
    connect(console, &CAsyncConsoleObject::greetingDue, this, &Serversocket::greet);
    connect(console, &CAsyncConsoleObject::readable, this, &Serversocket::handleLines);
    connect(console, &CAsyncConsoleObject::peerClosed, this, &Serversocket::onPeerClosed);
    console->startGreetingPause();
}

void Serversocket::greet(CAsyncConsoleObject* console) {
    std::string greeting(text::kBanner);
    char welcome[160];
    // snprintf cuts a welcome line longer than 159 characters instead of overrunning the buffer.
    std::snprintf(welcome, sizeof welcome, text::kWelcome, console->session.peerAddress.c_str(),
                  console->session.peerPort);
    greeting += welcome;
    greeting += text::kFirstPrompt;
    console->send(greeting);
    // Whether this console may take control is read from the owner's settings at greeting time,
    // not at accept time.
    console->session.controlAllowed = owner_.serverAccess().allowOverride;
    handleLines(console);  // what came after the drain but before we listened
}

void Serversocket::handleLines(CAsyncConsoleObject* console) {
    // The handling flag stops a nested call, for example from a readyRead that arrives inside a
    // message box's event loop, from running lines out of order.
    if (console->handling || console->ended()) {
        return;  // the outer run picks up what is waiting
    }
    // The interpreter calls into the owner, which can end or delete this console; the QPointer
    // shows whether it still exists.
    QPointer<CAsyncConsoleObject> alive(console);
    console->handling = true;
    while (alive && !console->ended()) {
        auto line = console->takeLine();
        if (!line) {
            break;
        }
        ConsoleReply reply = InterpretConsoleLine(*line, console->session, owner_);
        if (!alive || console->ended()) {
            break;
        }
        // After CLOSE the function returns without clearing handling, because the console is
        // already on its way to deletion.
        if (reply.closeConnection) {
            console->closeAfter(reply.bytes);
            endConsole(console, true);
            return;
        }
        // A reply dropped because of the output limit is not reported back to the peer.
        console->send(reply.bytes);
    }
    if (alive) {
        console->handling = false;
    }
}

void Serversocket::onPeerClosed(CAsyncConsoleObject* console) {
    // Empty last bytes: there is nothing more to send, but the socket still goes through the same
    // hand-off and close.
    console->closeAfter({});
    endConsole(console, false);
}

void Serversocket::endConsole(CAsyncConsoleObject* console, bool closeCommand) {
    const int slot = console->session.slot;
    // The slot is cleared only while it still holds this console, and the count never drops below
    // zero.
    if (slot >= 0 && slot < kConsoleLimit && slots_[static_cast<std::size_t>(slot)] == console) {
        slots_[static_cast<std::size_t>(slot)] = nullptr;
        if (consoleCount_ > 0) {
            --consoleCount_;
        }
    }
    const bool hadControl = console->session.hasControl;
    // The owner receives the session as it was before these fields are cleared.
    const ConsoleSession ended = console->session;
    console->session.connected = false;
    console->session.dataMode = false;
    console->session.hasControl = false;
    console->session.controlAllowed = false;
    console->session.peerAddress.clear();
    owner_.consoleEnded(ended, hadControl, closeCommand);
    // deleteLater is used because this can run from the console's own signal, which must return
    // first.
    console->deleteLater();
}
