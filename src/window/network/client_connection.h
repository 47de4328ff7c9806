#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/prompter.h"
#include "network/client_protocol.h"

// Dialog 169, the client connection dialog: the server's address (with an optional ":port"),
// whether to ask for remote control, and the refresh interval. The widget shows the fields
// and hands them to OnOK.
class ClientConnectionDialog {
public:
    static constexpr int kDialogId = 169;
    static constexpr const char* kTitle = "KAVRO client connection dialog ";
    static constexpr const char* kAddressPrompt = "Enter IP address for KAVRO server  : ";
    static constexpr int kAddressList = 1350;
    static constexpr int kWantControl = 1225;
    static constexpr const char* kWantControlText = "Try to obtain remote control ";
    static constexpr const char* kRefreshPrompt = "Refresh interval (cycles)  :";
    static constexpr int kRefresh = 1227;
    static constexpr const char* kConnect = "Connect";
    static constexpr const char* kAbort = "Abort";
    static constexpr int kMinRefresh = 1;
    static constexpr int kMaxRefresh = 50;

    ClientConnectionDialog(Prompter& prompter, std::array<std::string, 4> history)
        : prompter_(prompter), history_(std::move(history)) {}

    // The four entries of the address history, most recent first (empty ones included).
    const std::array<std::string, 4>& history() const { return history_; }

    // "Connect": false keeps the dialog open after telling the operator what is wrong, and
    // focusedControl() names the field to correct.
    bool OnOK(const std::string& address, bool wantControl, const std::string& refresh);
    int focusedControl() const { return focus_; }

    // The accepted values.
    const ServerTarget& target() const { return target_; }
    const std::string& typedAddress() const { return typed_; }
    bool wantControl() const { return wantControl_; }
    std::uint16_t refreshInterval() const { return refresh_; }

private:
    Prompter& prompter_;
    std::array<std::string, 4> history_;
    ServerTarget target_;
    std::string typed_;
    bool wantControl_ = false;
    std::uint16_t refresh_ = 1;
    int focus_ = 0;
};
