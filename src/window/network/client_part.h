#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/spectrum_plot.h"
#include "display/status_text.h"
#include "network/client_protocol.h"
#include "network/client_stream.h"
#include "network/clientsocket.h"

class CSpectrumwnd;
struct OperatingFlags;
struct PlotInputs;

// The chat side of a client link: the window's chat part opens its server chat window here.
struct ClientChatSink {
    virtual ~ClientChatSink() = default;
    // The link is up; send writes to the server's connection.
    virtual void setServerLink(std::function<bool(std::string_view bytes)> send,
                               std::string serverAddress) = 0;
    // The link ended: the chat window to the server closes.
    virtual void clearServerLink() = 0;
    virtual void serverChatReceived(const std::string& text) = 0;
};

// Remote client mode as a part of the spectrum window: the connect and terminate command,
// the mirror of the server's data record (spectrum, state, plot, status line), the run
// requests of the buttons and the end of the link from either side.
class ClientPart final : public ClientLinkOwner {
public:
    static constexpr int kCycleMs = 640;  // one scan cycle, the refresh unit
    // At a refresh interval of 1 the next request follows the last record, but never sooner
    // than this after the previous request.
    static constexpr int kMinRequestSpacingMs = 20;

    enum Pending { None = 0, StartAsked = 1, ObserveAsked = 2, StopAsked = 3, JustConnected = 4 };

    explicit ClientPart(CSpectrumwnd& window);
    ~ClientPart() override;

    // The menu command: the dialog while not connected, the terminate question while connected.
    void ConnectOrTerminate();
    // Opens the link to target (the dialog's result, or the command line's address).
    void Connect(const ServerTarget& target, bool wantControl, std::uint16_t refreshInterval);
    // "ADDRESS[:PORT]" with the dialog's other values at their defaults; a bad address is
    // told as the dialog would.
    void ConnectAtStart(const std::string& addressAndPort);
    // Asks, then ends the link and keeps the mirrored spectrum as the window's own.
    void Terminate();
    // The window closes: the link ends, nothing is copied.
    void CloseForExit();

    // The run buttons while linked; nothing happens before the handshake is done.
    void StartButton();
    void ObserveButton();

    bool linked() const { return link_ != nullptr; }
    bool clientMode() const { return clientMode_; }
    bool clientControl() const { return clientControl_; }
    int pendingRequest() const { return pending_; }
    const ReceivedRecord& record() const { return received_; }
    bool recordArrived() const { return recordArrived_; }
    const std::string& serverAddress() const { return serverAddress_; }
    void fillFlags(OperatingFlags& flags) const;
    void fillPlotInputs(PlotInputs& inputs) const;

    // The chat window's side; null: chat lines are dropped.
    void setChatSink(ClientChatSink* sink) { chat_ = sink; }
    // Called for each record shown (after the redraw was asked for); benchmarks and tests.
    void onRecordShown(std::function<void(const ReceivedRecord&)> listener) {
        recordShown_ = std::move(listener);
    }

    // ClientLinkOwner
    void connectFailed(int code) override;
    void handshakeFailed(const char* text) override;
    void handshakeSucceeded(bool controlGranted) override;
    void received(std::vector<ClientStreamEvent> events) override;
    void linkLost(bool midRecord) override;

private:
    void later(std::function<void()> job);
    void tellLater(std::string text);
    void resetReceived();
    void destroyLink();
    // Back to local operation; the window keeps the spectrum it had.
    void returnToLocal();
    void lost(const std::string& text);
    void sendRequest();
    void scheduleNextRequest();
    bool send(std::string_view bytes);
    void showRecord(const DataRecordBytes& bytes);
    void lineArrived(const std::string& line);
    void apply(int controlSet);
    void notice(int code);
    void showChannels();
    void restoreLocalCaptions();

    CSpectrumwnd& w_;
    CClientsocket* link_ = nullptr;
    std::vector<std::unique_ptr<CClientsocket>> retired_;  // ended links, shut down
    ClientChatSink* chat_ = nullptr;
    bool clientMode_ = false;
    bool clientControl_ = false;
    int pending_ = None;
    std::uint8_t lastRemoteState_ = 0;
    ReceivedRecord received_;
    DataRecordBytes shownBytes_{};
    bool recordArrived_ = false;
    ClientPlotRecord plotRecord_;
    std::string serverAddress_;
    QObject timerContext_;
    QTimer refreshTimer_;  // the window's timer 2
    QElapsedTimer sinceRequest_;
    bool requestOutstanding_ = false;
    std::function<void(const ReceivedRecord&)> recordShown_;
};
