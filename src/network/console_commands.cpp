/*
 * Classifies one console line, given with its CR LF, into a ConsoleCommand, and pulls out the
 * arguments of START, SAVE and SAVERAW, CHAT and WDIR. recogniseConsoleLine tests commands in a
 * fixed order: first those valid in both modes, then either the two data-mode lines or the
 * text-mode table; the first match wins, so a prefix tested earlier shadows later ones. The
 * argument readers work on the raw line and follow scanf-style white-space and number rules.
 */
#include "network/console_commands.h"

#include <array>
#include <cerrno>
#include <cstdlib>

namespace {

// Arguments are read only from this many leading bytes; a START number that begins after byte 40
// gives nullopt.
constexpr std::size_t kStartArgumentWindow = 40;
constexpr std::size_t kSaveArgumentWindow = 60;

// ASCII-only lowering, independent of locale.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lengths must be equal, so the CR LF in each word pins the line's end: "STOP\r\n" matches
// "stop\r\n", "stop \r\n" does not.
bool equalsNoCase(std::string_view line, std::string_view word) {
    if (line.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (lower(line[i]) != lower(word[i])) {
            return false;
        }
    }
    return true;
}

// Prefix commands are compared byte for byte with their two spellings.
bool startsWith(std::string_view line, std::string_view lowerForm, std::string_view upperForm) {
    return line.starts_with(lowerForm) || line.starts_with(upperForm);
}

// The six characters isspace accepts in the C locale.
bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The second white-space separated word, as "%*s %s" reads it.
std::optional<std::string_view> secondWord(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) {
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    while (i < text.size() && !isCSpace(text[i])) {
        ++i;
    }
    while (i < text.size() && isCSpace(text[i])) {
        ++i;
    }
    const std::size_t begin = i;
    while (i < text.size() && !isCSpace(text[i])) {
        ++i;
    }
    if (i == begin) {
        return std::nullopt;
    }
    return text.substr(begin, i - begin);
}

}  // namespace

ConsoleCommand recogniseConsoleLine(std::string_view line, bool dataMode) {
    using C = ConsoleCommand;
    // Only a bare CR LF; a line of blanks is tested as a command.
    if (line == "\r\n") {
        return C::EmptyLine;
    }
    // Any line beginning with the four bytes matches, "chatter" included, and it is tested before
    // every other prefix.
    if (startsWith(line, "chat", "CHAT")) {
        return C::Chat;
    }
    if (equalsNoCase(line, "close\r\n")) {
        return C::Close;
    }
    if (equalsNoCase(line, "delete\r\n")) {
        return C::Delete;
    }
    if (equalsNoCase(line, "override\r\n")) {
        return C::Override;
    }
    if (equalsNoCase(line, "observe\r\n")) {
        return C::Observe;
    }
    if (equalsNoCase(line, "restore\r\n")) {
        return C::Restore;
    }
    // "saveraw\r\n" is exactly 9 bytes, so at least one byte must follow the word. Tested before
    // SAVE, whose prefix also matches every SAVERAW line.
    if (startsWith(line, "saveraw", "SAVERAW") && line.size() > 9) {
        return C::SaveRaw;
    }
    // "save\r\n" is 6 bytes, so something must follow the word.
    if (startsWith(line, "save", "SAVE") && line.size() > 6) {
        return C::Save;
    }
    if (equalsNoCase(line, "stop\r\n")) {
        return C::Stop;
    }
    if (startsWith(line, "start", "START")) {
        return C::Start;
    }
    // The first three bytes must be all lower or all upper case; the rest of the line may be in
    // any case.
    if (startsWith(line, "set", "SET") && equalsNoCase(line, "set show_current\r\n")) {
        return C::SetShowCurrent;
    }
    if (startsWith(line, "wdir", "WDIR")) {
        return C::Wdir;
    }
    // In data mode the text-mode table is never consulted, so e.g. "help\r\n" comes back
    // NotRecognised.
    if (dataMode) {
        if (equalsNoCase(line, "text\r\n")) {
            return C::Text;
        }
        if (equalsNoCase(line, "s\r\n")) {
            return C::DataRecord;
        }
        return C::NotRecognised;
    }
    struct WholeLine {
        std::string_view text;
        ConsoleCommand command;
    };
    // Every entry is a distinct whole line, so at most one can match and the table's order does
    // not change the result.
    static constexpr std::array<WholeLine, 11> kTextModeLines{{
        {"data\r\n", C::Data},
        {"help\r\n", C::Help},
        {"status\r\n", C::Status},
        {"set256\r\n", C::Set256},
        {"set512\r\n", C::Set512},
        {"set1024\r\n", C::Set1024},
        {"get_data\r\n", C::GetData},
        {"get_realtime\r\n", C::GetRealtime},
        {"get_shutter\r\n", C::GetShutter},
        {"get_fit\r\n", C::GetFit},
        {"get_live_fit\r\n", C::GetLiveFit},
    }};
    for (const auto& entry : kTextModeLines) {
        if (equalsNoCase(line, entry.text)) {
            return entry.command;
        }
    }
    return C::NotRecognised;
}

// Skips the command word within the first 40 bytes, then reads like "%d". "start 12\r\n" gives 12,
// "start 12abc\r\n" also 12 since strtoll stops at the first non-digit, and "start\r\n" leaves
// only CR LF, so nullopt.
std::optional<std::int32_t> startCycles(std::string_view line) {
    const std::string_view window = line.substr(0, kStartArgumentWindow);
    std::size_t i = 0;
    while (i < window.size() && isCSpace(window[i])) {
        ++i;
    }
    if (i == window.size()) {
        return std::nullopt;
    }
    while (i < window.size() && !isCSpace(window[i])) {
        ++i;
    }
    // "%d" skips white space, then takes an optional sign and at least one digit.
    std::string rest(window.substr(i));
    const char* begin = rest.c_str();
    while (*begin != '\0' && isCSpace(*begin)) {
        ++begin;
    }
    // A sign must be followed directly by a digit: "start -x" gives nullopt.
    const char* digits = begin + ((*begin == '+' || *begin == '-') ? 1 : 0);
    if (*digits < '0' || *digits > '9') {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    // 4294967297 keeps its low 32 bits and becomes 1.
    const long long value = std::strtoll(begin, &end, 10);
    // Out of range values keep their low 32 bits, as a 32-bit conversion stores them.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::string> saveFileName(std::string_view line) {
    auto word = secondWord(line.substr(0, kSaveArgumentWindow));
    if (!word) {
        return std::nullopt;
    }
    return std::string(*word);
}

// An opening quote with no closing one gives an empty string, not nullopt, so the caller still
// sends an empty message. The text is cut to kChatTextMax: 100 quoted characters give the first
// 80.
std::optional<std::string> chatMessage(std::string_view line) {
    const std::size_t first = line.find('"');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t second = line.find('"', first + 1);
    if (second == std::string_view::npos) {
        return std::string();
    }
    return std::string(line.substr(first + 1, std::min(second - first - 1, kChatTextMax)));
}

// Only a space counts as the blank, not a tab. Everything after the first space is kept, so "wdir
// /data\r\n" gives " /data" with its leading space; CR and LF are dropped wherever they are.
std::optional<std::string> wdirArgument(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
        return std::nullopt;
    }
    std::string argument;
    for (char c : line.substr(blank + 1)) {
        if (c != '\r' && c != '\n') {
            argument.push_back(c);
        }
    }
    return argument;
}
