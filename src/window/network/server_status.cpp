/*
 * Builds the rows of the modal server-status dialog from the console server's slots and carries
 * out its buttons. Every per-row button first checks the selected row (-1 means none) and whether
 * that slot is connected, then asks the operator where needed. The actual work is passed to the
 * window's ConsoleHost or chat part.
 */
#include "window/network/server_status.h"

#include "spectrum/formatted.h"
#include "window/network/chat_part.h"
#include "window/network/console_host.h"
#include "window/spectrum_window.h"

CServerStatusWindow::CServerStatusWindow(CSpectrumwnd& window) : w_(window) {}

std::array<CServerStatusWindow::Row, CServerStatusWindow::kRows> CServerStatusWindow::rows() const {
    std::array<Row, kRows> rows;
    const Serversocket& server = w_.consoleHost().server();
    for (int slot = 0; slot < kRows; ++slot) {
        Row& row = rows[static_cast<std::size_t>(slot)];
        row.console = formatted("%d", slot);
        const CAsyncConsoleObject* console = server.console(slot);
        const bool connected = console != nullptr && console->session.connected;
        row.address = connected && !console->session.peerAddress.empty()
                          ? console->session.peerAddress
                          : "<none>";
        if (!connected) {
            row.status = "DISCONNECTED";
        } else if (!console->session.controlAllowed) {
            row.status = "CONNECTED(inhibit)";
        } else if (console->session.hasControl) {
            row.status = "CONNECTED(override)";
        } else {
            row.status = "CONNECTED(cleared)";
        }
    }
    return rows;
}

// Returns null for an empty slot or an unconnected console, so the callers can treat both the same
// way.
const CAsyncConsoleObject* CServerStatusWindow::connected(int row) const {
    const CAsyncConsoleObject* console = w_.consoleHost().server().console(row);
    return console != nullptr && console->session.connected ? console : nullptr;
}

void CServerStatusWindow::Disconnect(int row) {
    Prompter& prompter = w_.prompter();
    if (row < 0) {
        prompter.tell(kSelectToDisconnect);
    } else if (!connected(row)) {
        prompter.tell(kCannotDisconnect);
    } else if (prompter.askYesNo(kConfirmDisconnect)) {
        w_.consoleHost().disconnectConsole(row);
    }
}

void CServerStatusWindow::TerminateOverride(int row) {
    Prompter& prompter = w_.prompter();
    if (row < 0) {
        // With no row selected, the disconnect selection text is shown here as well.
        prompter.tell(kSelectToDisconnect);
        return;
    }
    const CAsyncConsoleObject* console = connected(row);
    if (!console) {
        prompter.tell(kCannotTerminateNotConnected);
    } else if (!console->session.hasControl) {
        prompter.tell(kCannotTerminateNoControl);
    } else if (prompter.askYesNo(kConfirmTerminate)) {
        w_.consoleHost().terminateOverride(row);
    }
}

void CServerStatusWindow::SendMessage(int row) {
    Prompter& prompter = w_.prompter();
    if (row < 0) {
        prompter.tell(kSelectToChat);
    } else if (!connected(row)) {
        prompter.tell(kCannotChat);
    } else if (!w_.chat().OpenConsoleChat(row)) {
        prompter.tell(kTwoChats);
    }
}

void CServerStatusWindow::DisconnectAll() {
    if (w_.prompter().askYesNo(kConfirmDisconnectAll)) {
        w_.consoleHost().disconnectAll();
    }
}

bool CServerStatusWindow::StopServer() {
    // Answering No returns false, so the dialog stays open.
    if (!w_.prompter().askYesNo(kConfirmStop)) {
        return false;
    }
    w_.consoleHost().stopFromStatusWindow();
    return true;
}

void CServerStatusWindow::Close() {
    // Every console chat window is closed, not only the one for the selected row.
    w_.chat().closeConsoleChats();
}
