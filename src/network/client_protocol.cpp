/*
 * Checks the operator's server address and port and turns link codes and server lines into texts
 * and kinds. ParseServerTarget splits the text at the first colon. It checks the address with
 * ValidServerAddress, which passes each of the first three fields to addressField, and it parses
 * the port itself. ClientNoticeText and ConnectionFailedText map numeric codes to message texts,
 * with a fallback text for codes they do not list.
 */
#include "network/client_protocol.h"

#include <cstdio>

namespace {

// A whole number 0 .. 254 written with digits only.
bool addressField(std::string_view field) {
    // Three digits at most keep the value at or below 999, so the int cannot overflow; leading
    // zeros pass, so "007" counts as 7.
    if (field.empty() || field.size() > 3) {
        return false;
    }
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value <= 254;
}

}  // namespace

std::string ClientNoticeText(int code) {
    switch (code) {
        case client_notice::kAcquisitionRefused:
            return "Network operation error : acquisition cannot be started";
        case client_notice::kObserveRefused:
            return "Network operation error : observe mode cannot be started";
        case client_notice::kServerShutDown:
        // Both server-stop codes share one text; any code not listed falls to the default text.
        case client_notice::kClosedByServer:
            return "Network operation error : server seems to have been stopped unexpectedly";
        case client_notice::kOverrideEnded:
            return "Network operation error : server restored local control";
        default:
            return "Undefined error while talking to KAVRO server";
    }
}

bool ValidServerAddress(std::string_view address) {
    // A leading dot passes these checks, but then yields an empty first field that addressField
    // refuses.
    if (address.size() < 7 || address.size() > 15 ||
        address.find_first_not_of("0123456789.") != std::string_view::npos ||
        address.find("..") != std::string_view::npos) {
        return false;
    }
    std::size_t from = 0;
    for (int field = 0; field < 3; ++field) {
        const std::size_t dot = address.find('.', from);
        if (dot == std::string_view::npos || !addressField(address.substr(from, dot - from))) {
            return false;
        }
        from = dot + 1;
    }
    return true;
}

TargetProblem ParseServerTarget(std::string_view text, ServerTarget& target) {
    // With no colon, substr(0, npos) takes the whole text as the address and the port stays 4000.
    const std::size_t colon = text.find(':');
    const std::string_view address = text.substr(0, colon);
    if (!ValidServerAddress(address)) {
        return TargetProblem::Address;
    }
    std::uint16_t port = 4000;
    if (colon != std::string_view::npos) {
        const std::string_view digits = text.substr(colon + 1);
        // Five digits bound the value to 99999, so the sum below fits; "70000" and "0" then fail
        // the range test, and an empty port after the colon fails here.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return TargetProblem::Port;
        }
        unsigned long value = 0;
        for (char c : digits) {
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        if (value < 1 || value > 65535) {
            return TargetProblem::Port;
        }
        port = static_cast<std::uint16_t>(value);
    }
    // target is written only on success, so after a rejection it keeps what the caller had.
    target.address = std::string(address);
    target.port = port;
    return TargetProblem::None;
}

const char* TargetProblemText(TargetProblem problem) {
    return problem == TargetProblem::Port ? client_text::kInvalidPort
                                          : client_text::kInvalidAddress;
}

std::string ConnectionFailedText(int code) {
    struct Known {
        int code;
        const char* text;
    };
    static constexpr Known kKnown[] = {
        {10022, " invalid network address"}, {10048, " address already in use"},
        {10049, " address not available"},   {10050, " network down"},
        {10051, " network unreachable"},     {10060, " network time out"},
        {10061, " connection refused"},
    };
    // A listed code appends its text to the prefix, e.g. 10061 gives "Connection failed :
    // connection refused"; any other code is printed by number.
    for (const Known& k : kKnown) {
        if (k.code == code) {
            return std::string(client_text::kConnectionFailed) + k.text;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, client_text::kConnectionFailedCode, code);
    return text;
}

ServerLine ClassifyServerLine(std::string_view line) {
    using K = ServerLine::Kind;
    struct Rule {
        const char* contains;
        K kind;
    };
    static constexpr Rule kRules[] = {
        {"Observe mode cannot be started", K::ObserveRefused},
        {"Acquisition cannot", K::AcquisitionRefused},
        {"shut down", K::ShutDown},
        {"closed by server", K::ClosedByServer},
        {"override session has been", K::OverrideEnded},
    };
    for (const Rule& rule : kRules) {
        if (line.find(rule.contains) != std::string_view::npos) {
            return {rule.kind, {}};
        }
    }
    // Reached only when no rule matched: a line longer than six characters with a double quote is
    // chat, and a quote without a closing one gives empty chat text.
    const std::size_t quote = line.find('"');
    if (quote != std::string_view::npos && line.size() > 6) {
        const std::size_t end = line.find('"', quote + 1);
        const std::string_view text = end == std::string_view::npos
                                          ? std::string_view{}
                                          : line.substr(quote + 1, end - quote - 1);
        return {K::Chat, std::string(text)};
    }
    return {};
}
