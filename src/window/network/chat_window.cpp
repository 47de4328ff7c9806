/*
 * Builds the wire text for a chat and holds one chat window's state: title, last incoming text,
 * pending outgoing text and the open flag. Send() and showIncoming() call back into the owning
 * ChatPart and refresh the widget through changed. Close() and the destructor both go through
 * closeView(), but only Close() tells the part.
 */
#include "window/network/chat_window.h"

#include "spectrum/formatted.h"
#include "window/network/chat_part.h"

std::string ChatMessage(ChatSide side, bool consoleInDataMode, std::string_view text) {
    const std::string message(text);
    // Server side, a console in data mode gets the one-line CHAT form; in text mode the message is
    // framed with line breaks and a fresh prompt.
    if (side == ChatSide::Client) {
        return formatted(CChatWindow::kToServer, message.c_str());
    }
    return formatted(
        consoleInDataMode ? CChatWindow::kToConsoleDataMode : CChatWindow::kToConsoleTextMode,
        message.c_str());
}

CChatWindow::CChatWindow(ChatPart& part, ChatSide side, int slot, const std::string& peer)
    : part_(part),
      side_(side),
      slot_(slot),
      title_(formatted(side == ChatSide::Server ? kFromClient : kFromServer, peer.c_str())) {}

CChatWindow::~CChatWindow() {
    closeView();
}

void CChatWindow::setOutgoingText(std::string text) {
    // A 100-character text keeps its first 80.
    if (text.size() > kMaxOutgoing) {
        text.resize(kMaxOutgoing);
    }
    outgoing_ = std::move(text);
}

void CChatWindow::Send() {
    // A closed window sends nothing, even if its widget still calls.
    if (!open_) {
        return;
    }
    part_.send(*this, outgoing_);
    outgoing_.clear();
    if (changed) {
        changed();
    }
}

void CChatWindow::showIncoming(const std::string& text) {
    incoming_ = text;
    if (changed) {
        changed();
    }
    part_.beep();
}

void CChatWindow::Close() {
    if (!open_) {
        return;
    }
    closeView();
    part_.closed(*this);
}

void CChatWindow::closeView() {
    open_ = false;
    changed = nullptr;
    // closeWindow is moved to a local and set to null before it runs, so it runs at most once even
    // if closing reenters this path.
    if (auto close = std::move(closeWindow)) {
        closeWindow = nullptr;
        close();
    }
}
