#pragma once

#include <array>
#include <string>
#include <string_view>

#include "network/serversocket.h"

class CSpectrumwnd;

// Dialog 180 "Network server status", modal: the five console slots and what the operator may
// do to them. The widget refreshes the list every 1.5 s and passes the selected row (-1 for
// none) with each button.
class CServerStatusWindow {
public:
    static constexpr int kDialogId = 180;
    static constexpr const char* kTitle = "Network server status";
    static constexpr int kList = 1258;
    static constexpr int kDisconnect = 1259;
    static constexpr int kDisconnectAll = 1133;
    static constexpr int kTerminateOverride = 1134;
    static constexpr int kStopServer = 1135;
    static constexpr int kSendMessage = 1332;
    static constexpr int kClose = 1;
    static constexpr int kRefreshMs = 1500;
    static constexpr int kRows = Serversocket::kConsoleLimit;
    // Column captions and their shares of the list's width.
    static constexpr std::array<const char*, 3> kColumns = {"Console", "Client IP", "Status"};
    static constexpr std::array<double, 3> kColumnShares = {0.2, 0.4, 0.4};

    static constexpr const char* kNotListening = "Server not listening: please restart the server";
    static constexpr const char* kSelectToDisconnect =
        "Please select a console to be disconnected.";
    static constexpr const char* kSelectToChat = "Please select a console to chat with.";
    static constexpr const char* kCannotDisconnect =
        "Selected console is not connected. I can't disconnect it.";
    static constexpr const char* kConfirmDisconnect =
        "Are you sure you want to disconnect this session?";
    static constexpr const char* kCannotTerminateNotConnected =
        "Selected console is not connected. I can't terminate any override.";
    static constexpr const char* kCannotTerminateNoControl =
        "Selected console has not control. I can't terminate any override.";
    static constexpr const char* kConfirmTerminate =
        "Are you sure you want to terminate override from this session?";
    static constexpr const char* kCannotChat =
        "Selected console is not connected. I can't send any message to it.";
    static constexpr const char* kTwoChats = "Cannot open two chat windows to the same client.";
    static constexpr const char* kConfirmDisconnectAll =
        "Are you sure you want to disconnect all sessions ?";
    static constexpr const char* kConfirmStop =
        "Are you sure you want to terminate the network server?";

    struct Row {
        std::string console;
        std::string address;
        std::string status;
    };

    explicit CServerStatusWindow(CSpectrumwnd& window);

    // The five rows as the list shows them now.
    std::array<Row, kRows> rows() const;

    void Disconnect(int row);
    void TerminateOverride(int row);
    void SendMessage(int row);
    void DisconnectAll();
    // True when the server stopped: the window closes.
    bool StopServer();
    // "Close" also closes every console's chat window; Escape only closes.
    void Close();

private:
    const CAsyncConsoleObject* connected(int row) const;

    CSpectrumwnd& w_;
};
