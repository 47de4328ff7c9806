#pragma once

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/client_protocol.h"
#include "network/client_stream.h"

// What the client link tells the window that owns it. Every call comes from the link's own
// notifications; the owner may end the link from any of them (CClientsocket::shutdown, then
// deleteLater).
class ClientLinkOwner {
public:
    virtual ~ClientLinkOwner() = default;
    // The connection could not be made; code is the socket error code of the platform.
    virtual void connectFailed(int code) = 0;
    // The handshake ended without a data link; text is the operator's message.
    virtual void handshakeFailed(const char* text) = 0;
    virtual void handshakeSucceeded(bool controlGranted) = 0;
    // Records, lines and a stream error, in the order they came.
    virtual void received(std::vector<ClientStreamEvent> events) = 0;
    // The server closed or reset the connection after the handshake; midRecord: with a
    // record begun and not complete.
    virtual void linkLost(bool midRecord) = 0;
};

// The connection of a client station to a console server: connecting, the handshake (data
// mode, then control when wanted) on timers so the window thread never waits, and the
// assembly of what the server sends afterwards.
class CClientsocket final : public QTcpSocket {
    Q_OBJECT
public:
    static constexpr int kReadWaitMs = 200;     // between a request and each read
    static constexpr int kReadsPerRequest = 9;  // reads without data before the step fails
    static constexpr qint64 kReadSize = 250;    // bytes taken by one handshake read
    static constexpr qint64 kStepLimitMs = 10000;
    // Longer than a platform's usual connect attempt; the time-out then reads as one.
    static constexpr int kConnectLimitMs = 21000;
    // A record begun must be complete by then; a server that stops inside one ends the link.
    static constexpr int kRecordLimitMs = 5000;

    CClientsocket(ClientLinkOwner& owner, bool wantControl, std::uint16_t refreshInterval);
    ~CClientsocket() override;

    // Starts connecting; the outcome comes through the owner.
    void start(const ServerTarget& target);
    // False when the bytes could not be handed to the connection.
    bool sendBytes(std::string_view bytes);
    // No notification reaches the owner any more; the connection is closed at once.
    void shutdown();

    bool wantControl() const { return wantControl_; }
    std::uint16_t refreshInterval() const { return refreshInterval_; }
    std::string serverAddress() const;
    std::uint16_t serverPort() const { return port_; }
    bool midRecord() const { return stream_.midRecord(); }

    // The platform's socket error codes for the connect notification.
    static int ErrorCode(QAbstractSocket::SocketError error);

private:
    enum class Step { Idle, Connecting, DataMode, Override, Linked, Done };

    void onConnected();
    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void beginStep(Step step);
    void sendStepRequest();
    void onReadTick();
    void stepFailed(const char* text);
    void onReadyRead();

    ClientLinkOwner& owner_;
    bool wantControl_;
    std::uint16_t refreshInterval_;
    std::uint16_t port_ = 4000;
    Step step_ = Step::Idle;
    QTimer readTimer_;
    QTimer connectTimer_;
    QTimer recordTimer_;
    QElapsedTimer stepClock_;
    int reads_ = 0;
    std::string stepText_;  // what the current handshake step has read
    ClientStream stream_;
};
