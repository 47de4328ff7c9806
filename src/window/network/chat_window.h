#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class ChatPart;

// The chat message as it goes on the wire: to a console (by its mode) or to the server.
enum class ChatSide { Client = 0, Server = 1 };
std::string ChatMessage(ChatSide side, bool consoleInDataMode, std::string_view text);

// Dialog 195 "KAVRO network message window", modeless: the last message received, a line to
// send, Send and Close. Server side it talks to one console, client side to the server.
// It lives from its opening until it is closed, its console ends or the link goes.
class CChatWindow {
public:
    static constexpr int kDialogId = 195;
    static constexpr const char* kTitle = "KAVRO network message window";
    static constexpr int kOutgoing = 1328;
    static constexpr int kSend = 1329;
    static constexpr int kIncoming = 1330;
    static constexpr int kTitleText = 1331;
    static constexpr int kClose = 1;
    static constexpr std::size_t kMaxOutgoing = 80;
    static constexpr const char* kNoIncoming = "<Incoming message>";
    static constexpr const char* kFromClient = "Incoming message from client at %s";
    static constexpr const char* kFromServer = "Incoming message from server at %s";
    static constexpr const char* kHint =
        "To send a message, write it down in the above box and click \"Send\"";
    static constexpr const char* kToConsoleDataMode = "CHAT \"%s\"\r\n";
    static constexpr const char* kToConsoleTextMode =
        "\r\nCHAT MESSAGE:\r\n%s\r\n(use again \"CHAT\" to reply..)\r\nKAVRO> ";
    static constexpr const char* kToServer = "CHAT \"%s\"\r\n";

    // slot: the console's slot (server side), 0 client side. peer: the console's address or
    // the server's.
    CChatWindow(ChatPart& part, ChatSide side, int slot, const std::string& peer);
    ~CChatWindow();
    CChatWindow(const CChatWindow&) = delete;
    CChatWindow& operator=(const CChatWindow&) = delete;

    ChatSide side() const { return side_; }
    int slot() const { return slot_; }
    bool isOpen() const { return open_; }
    const std::string& titleText() const { return title_; }
    const std::string& incomingText() const { return incoming_; }
    const std::string& outgoingText() const { return outgoing_; }

    // The edit field: kept to 80 characters.
    void setOutgoingText(std::string text);
    // "Send": the outgoing text goes to the console or the server, and the field empties.
    void Send();
    // A message came: it is shown, and the chat part sounds the beep.
    void showIncoming(const std::string& text);
    // "Close", Escape and the close box: the owner window hears of it and forgets the window.
    void Close();

    // The widget's side, set while it is shown: refresh the texts, close itself.
    std::function<void()> changed;
    std::function<void()> closeWindow;

private:
    friend class ChatPart;
    // Closes the widget without telling the owner (the console or link is already gone).
    void closeView();

    ChatPart& part_;
    ChatSide side_;
    int slot_;
    std::string title_;
    std::string incoming_ = kNoIncoming;
    std::string outgoing_;
    bool open_ = true;
};
