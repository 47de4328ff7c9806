/*
 * Checks the connection dialog's fields in order, refresh interval first, then the address, and
 * stores all values only when both pass, so a rejected Connect leaves earlier accepted values
 * untouched.
 */
#include "window/network/client_connection.h"

#include "window/field_rules.h"

bool ClientConnectionDialog::OnOK(const std::string& address, bool wantControl,
                                  const std::string& refresh) {
    FieldReader fields(prompter_);
    const long long interval = fields.integer(kRefresh, refresh, kMinRefresh, kMaxRefresh);
    if (!fields.ok()) {
        focus_ = kRefresh;
        return false;
    }
    ServerTarget target;
    if (const TargetProblem problem = ParseServerTarget(address, target);
        problem != TargetProblem::None) {
        prompter_.tell(TargetProblemText(problem), PromptIcon::Exclamation);
        focus_ = kAddressList;
        return false;
    }
    target_ = target;
    typed_ = address;
    wantControl_ = wantControl;
    refresh_ = static_cast<std::uint16_t>(interval);
    return true;
}
