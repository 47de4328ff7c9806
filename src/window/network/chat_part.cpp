/*
 * Keeps the spectrum window's chat windows: one per console slot for the server side, and one for
 * the client link to a server. Incoming chat from the console host or the client link opens the
 * window through open() when none is open, then shows the text. Outgoing text leaves through
 * send(), by the stored link function on the client side or the server socket on the server side.
 * A closing window only posts the chat-closed message with its slot, and forgetClosed() drops the
 * owner when that message is handled, so Close() does not destroy the window it runs in.
 */
#include "window/network/chat_part.h"

#include "network/console_interpreter.h"
#include "platform/messages.h"
#include "window/network/console_host.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// A slot counts as open only while it owns a window that has not been closed; an owned but closed
// window waits for forgetClosed() or for being replaced.
bool isOpen(const std::unique_ptr<CChatWindow>& window) {
    return window && window->isOpen();
}

}  // namespace

ChatPart::ChatPart(CSpectrumwnd& window) : w_(window) {
    // The default beep goes through the view; setBeeper() can replace it, as the tests do.
    beeper_ = [this] { w_.view().tone(kToneHz, kToneMs); };
    w_.addCommand(cmd::kChat, [this] { OpenServerChat(); });
    // The shortcut opens the server chat only on a station that runs no server; on a server
    // station the key does nothing.
    w_.addCommand(cmd::kChatShortcut, [this] {
        if (!w_.state().serverRunning()) {
            OpenServerChat();
        }
    });
    // wParam carries the console slot for a server-side window and 0 for the client-side one, as
    // closed() encodes it.
    w_.addMessageHandler(msg::WM_CHAT_CLOSED, [this](Message& m) { forgetClosed(m.wParam); });
    w_.consoleHost().onChat(
        [this](const ConsoleSession& console) { consoleChatReceived(console); });
    w_.consoleHost().onConsoleEnded([this](int slot) { closeConsoleChat(slot); });
}

ChatPart::~ChatPart() = default;

// The window is built before the view is asked to show it; if the view refuses, the window is
// destroyed here and the caller keeps a null owner.
std::unique_ptr<CChatWindow> ChatPart::open(ChatSide side, int slot, const std::string& peer) {
    auto window = std::make_unique<CChatWindow>(*this, side, slot, peer);
    if (!w_.view().showChat(*window)) {
        return nullptr;
    }
    return window;
}

void ChatPart::setServerLink(std::function<bool(std::string_view bytes)> send,
                             std::string serverAddress) {
    link_ = std::move(send);
    serverAddress_ = std::move(serverAddress);
}

// Dropping server_ destroys the client-side window, whose destructor closes its widget without
// posting chat-closed.
void ChatPart::clearServerLink() {
    link_ = nullptr;
    serverAddress_.clear();
    server_.reset();
}

void ChatPart::serverChatReceived(const std::string& text) {
    // Text arriving without a link is dropped.
    if (!hasServerLink()) {
        return;
    }
    // A closed window still owned is replaced by a fresh one; if opening fails the text is lost,
    // and the next message tries to open again.
    if (!isOpen(server_)) {
        server_ = open(ChatSide::Client, 0, serverAddress_);
    }
    if (server_) {
        server_->showIncoming(text);
    }
}

void ChatPart::OpenServerChat() {
    if (hasServerLink() && !isOpen(server_)) {
        server_ = open(ChatSide::Client, 0, serverAddress_);
    }
}

void ChatPart::consoleChatReceived(const ConsoleSession& console) {
    // A negative slot becomes a huge size_t here, so it is rejected by the same bound check as a
    // too-large one.
    const auto slot = static_cast<std::size_t>(console.slot);
    if (slot >= consoles_.size()) {
        return;
    }
    if (!isOpen(consoles_[slot])) {
        consoles_[slot] = open(ChatSide::Server, console.slot, console.peerAddress);
    }
    if (consoles_[slot]) {
        consoles_[slot]->showIncoming(console.chatText);
    }
}

// False only when a window for the slot is already open; true both when one opens and when the
// server has no console at that slot, in which case nothing opens.
bool ChatPart::OpenConsoleChat(int slot) {
    if (consoleChat(slot) != nullptr) {
        return false;
    }
    const CAsyncConsoleObject* console = w_.consoleHost().server().console(slot);
    if (console == nullptr) {
        return true;
    }
    consoles_[static_cast<std::size_t>(slot)] =
        open(ChatSide::Server, slot, console->session.peerAddress);
    return true;
}

void ChatPart::closeConsoleChat(int slot) {
    if (slot >= 0 && slot < static_cast<int>(consoles_.size())) {
        consoles_[static_cast<std::size_t>(slot)].reset();
    }
}

void ChatPart::closeConsoleChats() {
    for (auto& window : consoles_) {
        window.reset();
    }
}

CChatWindow* ChatPart::consoleChat(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(consoles_.size())) {
        return nullptr;
    }
    const auto& window = consoles_[static_cast<std::size_t>(slot)];
    return isOpen(window) ? window.get() : nullptr;
}

CChatWindow* ChatPart::serverChat() const {
    return isOpen(server_) ? server_.get() : nullptr;
}

void ChatPart::send(const CChatWindow& window, const std::string& text) {
    // Client side the text is framed for the server and handed to the link.
    if (window.side() == ChatSide::Client) {
        if (link_) {
            link_(ChatMessage(ChatSide::Client, false, text));  // a failed send is ignored
        }
        return;
    }
    // Server side the console's data mode, read at send time, picks the framing; a console that
    // has gone drops the text.
    Serversocket& server = w_.consoleHost().server();
    const CAsyncConsoleObject* console = server.console(window.slot());
    if (console == nullptr) {
        return;
    }
    server.sendTo(window.slot(), ChatMessage(ChatSide::Server, console->session.dataMode, text));
}

void ChatPart::closed(const CChatWindow& window) {
    const std::uintptr_t slot =
        window.side() == ChatSide::Server ? static_cast<std::uintptr_t>(window.slot()) : 0;
    // Only posts: the owner is reset later in forgetClosed(), since the window calling this is
    // still on the stack.
    w_.post(makeMessage(msg::WM_CHAT_CLOSED, slot));
}

void ChatPart::beep() {
    if (beeper_) {
        beeper_();
    }
}

void ChatPart::forgetClosed(std::uintptr_t slot) {
    // A window opened again since this one closed keeps its place.
    if (w_.state().serverRunning()) {
        if (slot < consoles_.size() && consoles_[slot] && !consoles_[slot]->isOpen()) {
            consoles_[slot].reset();
        }
    } else if (server_ && !server_->isOpen()) {
        server_.reset();
    }
}
