#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The client side of the console protocol: what a client station sends, the texts it looks
// for in the server's replies, and the operator's messages about the link.
namespace client_text {
inline constexpr std::string_view kData = "data\r\n";
inline constexpr std::string_view kOverride = "override\r\n";
inline constexpr std::string_view kRecordRequest = "s\r\n";
inline constexpr std::string_view kObserve = "observe\r\n";
inline constexpr std::string_view kStop = "stop\r\n";
// Sent with its terminating NUL, 9 bytes, as the stations always have.
inline constexpr std::string_view kDelete{"DELETE\r\n\0", 9};
inline constexpr const char* kStart = "start %d\r\n";

inline constexpr const char* kDataModeReply = "Switching to data mode connection";
inline constexpr const char* kControlGranted = "Control is yours";
inline constexpr const char* kControlRefused = "not allowed";

inline constexpr const char* kInvalidAddress =
    "The address is invalid. Please enter a valid IP address.";
inline constexpr const char* kInvalidPort =
    "The port is invalid. Please enter a port number from 1 to 65535 after the colon.";
inline constexpr const char* kConnectionFailed = "Connection failed :";
inline constexpr const char* kConnectionFailedCode = "Connection failed : error code %d";
inline constexpr const char* kDataModeError =
    "Network error while requesting data mode connection.\n Please check network and try again.";
inline constexpr const char* kOverrideError =
    "Network error while requesting command override.\n Please check network and try again.";
inline constexpr const char* kNoResponse =
    "No response from server - network timeout\n Please check network and try again.";
inline constexpr const char* kSuccess = "Success in connecting to %s , port %d\n";
inline constexpr const char* kLinkEstablished = "Data link extablished. ";
inline constexpr const char* kYouHaveControl = "You have remote control of KAVRO operations";
inline constexpr const char* kSocketError =
    "Socket error : the connection has been closed (server shutdown ?).";
inline constexpr const char* kTerminate = "This will terminate the connection. Are you sure ?";
inline constexpr const char* kAlreadyLinked =
    "This station is already connected to a KAVRO server.";
}  // namespace client_text

// Notice codes the link posts to its window (WM_USER+0x37).
namespace client_notice {
inline constexpr int kAcquisitionRefused = 10;
inline constexpr int kObserveRefused = 20;
inline constexpr int kServerShutDown = 30;
inline constexpr int kClosedByServer = 40;
inline constexpr int kOverrideEnded = 50;
}  // namespace client_notice

// The message box text of a notice code.
std::string ClientNoticeText(int code);

// The address rules of the connection dialog: 7 to 15 of "0123456789.", no "..", and the
// first three dot-separated fields whole numbers 0 .. 254 (the fourth is not tested).
bool ValidServerAddress(std::string_view address);

struct ServerTarget {
    std::string address;
    std::uint16_t port = 4000;
};

enum class TargetProblem { None, Address, Port };

// "ADDRESS" or "ADDRESS:PORT"; the address under the rules above, the port 1 .. 65535.
TargetProblem ParseServerTarget(std::string_view text, ServerTarget& target);
const char* TargetProblemText(TargetProblem problem);

// "Connection failed :" with the text of the socket error code.
std::string ConnectionFailedText(int code);

// What a text line from the server asks of the client; the first matching rule applies.
struct ServerLine {
    enum class Kind {
        ObserveRefused,
        AcquisitionRefused,
        ShutDown,
        ClosedByServer,
        OverrideEnded,
        Chat,
        Ignored
    };
    Kind kind = Kind::Ignored;
    std::string chat;  // Chat: between the first and the second double quote
};
ServerLine ClassifyServerLine(std::string_view line);
