#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "network/serversocket.h"
#include "window/network/chat_window.h"
#include "window/network/client_part.h"

class CSpectrumwnd;
struct ConsoleSession;

// The chat windows of the spectrum window: one per console of its server, and one to the
// server it is connected to as a client. Each is opened by a message that comes, or by the
// operator, and is forgotten when it closes (the chat-closed message) or its peer goes.
class ChatPart final : public ClientChatSink {
public:
    static constexpr int kToneHz = 800;
    static constexpr int kToneMs = 500;

    explicit ChatPart(CSpectrumwnd& window);
    ~ChatPart() override;

    // Client side: the client link hands over how to reach the server, and takes it back when
    // the connection ends (which closes the chat window too).
    void setServerLink(std::function<bool(std::string_view bytes)> send,
                       std::string serverAddress) override;
    void clearServerLink() override;
    bool hasServerLink() const { return static_cast<bool>(link_); }
    // A CHAT from the server: opens the window if none is open, shows the text, beeps.
    void serverChatReceived(const std::string& text) override;
    // "Send chat message to server ..." and Ctrl+C.
    void OpenServerChat();

    // Server side: a console's CHAT opens (or reuses) its window, shows the text, beeps.
    void consoleChatReceived(const ConsoleSession& console);
    // The status window's "Send message"; false when one is open for it already.
    bool OpenConsoleChat(int slot);
    void closeConsoleChat(int slot);
    void closeConsoleChats();

    // Open windows only; null when none.
    CChatWindow* consoleChat(int slot) const;
    CChatWindow* serverChat() const;

    // The chat signal, an 800 Hz tone of 500 ms on the station; tests count it.
    void setBeeper(std::function<void()> beeper) { beeper_ = std::move(beeper); }

    // For the chat windows.
    void send(const CChatWindow& window, const std::string& text);
    void closed(const CChatWindow& window);
    void beep();

private:
    // Null when the view has no windows (a headless station).
    std::unique_ptr<CChatWindow> open(ChatSide side, int slot, const std::string& peer);
    void forgetClosed(std::uintptr_t slot);

    CSpectrumwnd& w_;
    std::array<std::unique_ptr<CChatWindow>, Serversocket::kConsoleLimit> consoles_;
    std::unique_ptr<CChatWindow> server_;
    std::function<bool(std::string_view)> link_;
    std::string serverAddress_;
    std::function<void()> beeper_;
};
