/*
 * Runs the general setup dialog without its widgets. OnInitDialog copies the stored settings of
 * the CRegistersetup into fields_ as strings and flags, and the directory handlers and OnOK work
 * on those fields. OnOK checks every field through a FieldReader, writes them back into the
 * settings and saves them all. Both OnOK and OnReset post a notice through the MessageSink for the
 * wavelength or the shutter delay, but only when that value changed. The serial port list is built
 * from DetectedPorts, either as sorted device paths or as COM entries ordered by their number.
 */
#include "window/setup/general_setup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/messages.h"
#include "window/acquisition/backup.h"
#include "window/field_rules.h"

namespace {

// Index i of the shutter delay list stands for i * 0.5 ms, so index 10 is 5.0 ms. OnInitDialog and
// OnOK cap indices to the last step.
constexpr int kShutterDelaySteps = 11;  // 0 ... 5.0 ms in steps of 0.5

int portNumber(const std::string& entry) {
    // Reads the number after the first three characters, so "COM12:" gives 12 because atoi stops
    // at the colon. An entry of three characters or fewer, or one with no digits there, gives 0.
    return entry.size() > 3 ? std::atoi(entry.c_str() + 3) : 0;
}

// Device paths in the order a person expects: ttyS2 before ttyS10.
bool naturalLess(const std::string& a, const std::string& b) {
    // Splits a trailing run of digits off the name: "ttyS10" becomes ("ttyS", 10). A name without
    // digits gets -1, so it sorts before the numbered names with the same stem.
    auto split = [](const std::string& s) {
        std::size_t digits = s.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) {
            --digits;
        }
        const std::string number = s.substr(digits);
        return std::make_pair(s.substr(0, digits),
                              number.empty() ? -1L : std::strtol(number.c_str(), nullptr, 10));
    };
    const auto ka = split(a);
    const auto kb = split(b);
    // Keys can be equal for different texts, such as "ttyS01" and "ttyS1". Those fall back to
    // plain string order, so the comparison stays a strict ordering for std::sort.
    return ka != kb ? ka < kb : a < b;
}

// Case-blind prefix test. The bytes go to toupper as unsigned char, so bytes of the 8-bit code
// page are valid arguments.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Only spaces and tabs at the two ends are removed. An all-blank string gives an empty one.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Tests that the directory exists by making it the process's current directory, and on success it
// stays the current directory. An empty path fails without trying.
bool changeIntoDirectory(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::current_path(std::filesystem::path(path), error);
    return !error;
}

std::string backupDirectoryText(const std::string& dir) {
    return "Current backup directory: " + dir;
}

}  // namespace

CGeneral_setup::CGeneral_setup(CRegistersetup& setup, Prompter& prompter, FileDialogs& dialogs,
                               MessageSink& windows)
    : setup_(setup), prompter_(prompter), dialogs_(dialogs), windows_(windows) {}

// With COM names, each enumerated name gives its COM part with the colon, for one or two digits:
// "x (COM3:)" gives "COM3:". Registry names are then added with a colon unless that exact entry is
// already there.
std::vector<std::string> CGeneral_setup::ListSerialPorts(const DetectedPorts& ports) {
    std::vector<std::string> entries;
    if (!ports.comNames) {
        entries = ports.devicePaths;
        std::sort(entries.begin(), entries.end(), naturalLess);
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        return entries;
    }
    for (const std::string& name : ports.enumerated) {
        const std::size_t com = name.find("COM");
        if (com == std::string::npos) {
            continue;
        }
        // "COMn:" has its colon four places after the C, and "COMnn:" five places. Anything else
        // found after "COM" is dropped.
        if (name.size() > com + 4 && name[com + 4] == ':') {
            entries.push_back(name.substr(com, 5));
        } else if (name.size() > com + 5 && name[com + 5] == ':') {
            entries.push_back(name.substr(com, 6));
        }
    }
    for (const std::string& name : ports.registry) {
        // Whole entries are compared: COM1 is a port of its own even when COM10: is listed.
        const std::string entry = name + ":";
        // Registry names longer than five characters are left out.
        if (name.size() <= 5 && std::find(entries.begin(), entries.end(), entry) == entries.end()) {
            entries.push_back(entry);
        }
    }
    // The sort is stable, so entries with the same number keep the order in which they were
    // gathered, and so do entries without a number (0). "COM2:" comes before "COM10:".
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const std::string& a, const std::string& b) { return portNumber(a) < portNumber(b); });
    return entries;
}

// The texts are "0", then "0.5" up to "5.0". The position of an entry is the value kept in
// Settings::shutterDelay.
std::vector<std::string> CGeneral_setup::shutterDelayEntries() {
    std::vector<std::string> entries;
    for (int i = 0; i < kShutterDelaySteps; ++i) {
        char text[8];
        if (i == 0) {
            std::snprintf(text, sizeof text, "0");
        } else {
            std::snprintf(text, sizeof text, "%.1f", i * 0.5);
        }
        entries.push_back(text);
    }
    return entries;
}

std::string CGeneral_setup::portCountText(std::size_t count) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Kavro has detectected that you have %u serial ports installed. Please select "
                  "the one the interferometer is connected to",
                  static_cast<unsigned>(count));
    // If the text is longer than the 200-byte buffer, snprintf cuts it off.
    return text;
}

void CGeneral_setup::OnInitDialog(const DetectedPorts& ports) {
    // Values changed in memory only (a file structure applied with OK) return to the stored
    // ones here.
    if (setup_.CheckStoredVersion()) {
        setup_.Load();
    }
    const Settings& s = setup_.values();
    Fields& f = fields_;

    f.ports = ListSerialPorts(ports);
    // A typed port starts as the stored text as it is. A listed port takes the first entry that
    // begins with the stored name, case-blind, so "com3" selects "COM3:". If no entry matches, the
    // port stays empty.
    f.portTyped = !ports.comNames;
    f.port.clear();
    if (f.portTyped) {
        f.port = s.com_port;
    } else if (!s.com_port.empty()) {
        auto it = std::find_if(f.ports.begin(), f.ports.end(), [&](const std::string& entry) {
            return startsWithNoCase(entry, s.com_port);
        });
        if (it != f.ports.end()) {
            f.port = *it;
        }
    }
    f.portCountText = portCountText(f.ports.size());

    f.dataDirectory = s.data_directory;
    f.dataDirectoryText = "Currend default data directory: " + s.data_directory;
    f.backupActive = s.back_enable != 0;
    f.backupStep = std::to_string(s.backup_step);
    f.backupPrefix = s.backup_extension;
    f.clearBackups = s.clean_back_anytime != 0;
    f.backupDirectory = s.backup_dir;
    f.backupDirectoryText = backupDirectoryText(s.backup_dir);
    f.showSummary = s.show_summary != 0;
    f.beep = s.beep_at_completion != 0;
    f.splash = s.show_splashscreen != 0;
    f.wavelength = FieldReader::formatNumber(s.laser_wavelength);
    // A stored index past the list shows as its last entry, 5.0 ms.
    f.shutterDelay = std::min<int>(s.shutterDelay, kShutterDelaySteps - 1);
    f.enableNetwork = s.enable_network != 0;
    for (int i = 0; i < 4; ++i) {
        f.netmask[i] = std::to_string(s.ip[i]);
    }
    f.startServer = s.start_server_automatically != 0;
    f.allowRemoteControl = s.allow_command_override != 0;
}

void CGeneral_setup::OnChooseBackupDirectory() {
    // A cancelled chooser changes nothing. A path over the settings limit is refused with a
    // message, and the field keeps its old value.
    const auto dir = dialogs_.chooseDirectory(kBackupDirectoryTitle, fields_.backupDirectory);
    if (!dir) {
        return;
    }
    if (dir->size() > settings_limits::kBackupDir) {
        prompter_.tell(FieldReader::maxCharsMessage(settings_limits::kBackupDir));
        return;
    }
    fields_.backupDirectory = *dir;
    fields_.backupDirectoryText = backupDirectoryText(*dir);
}

void CGeneral_setup::OnChooseDataDirectory() {
    const auto dir = dialogs_.chooseDirectory(kDataDirectoryTitle, fields_.dataDirectory);
    if (!dir) {
        return;
    }
    if (dir->size() > settings_limits::kDataDirectory) {
        prompter_.tell(FieldReader::maxCharsMessage(settings_limits::kDataDirectory));
        return;
    }
    fields_.dataDirectory = *dir;
    fields_.dataDirectoryText = "Current default data directory: " + *dir;
}

// Every field is read through one FieldReader, and failedControl_ takes whatever control it
// reports, even when all reads pass. Nothing reaches the settings until the reads pass, the prefix
// is not blank and, with backups active, the backup directory can be entered.
bool CGeneral_setup::OnOK() {
    const Fields& f = fields_;
    FieldReader reader(prompter_);
    const std::string port = trimmed(f.port);
    // Only a port chosen from the list is checked against the length limit. The trimmed text is
    // stored either way.
    if (!f.portTyped) {
        reader.text(kPort, port, settings_limits::kComPort);
    }
    // The accepted ranges are 1 to 100000 acquisitions, 400 to 1100 nm, and 0 to 255 for each
    // netmask byte.
    const auto step = static_cast<int>(reader.integer(kBackupStep, f.backupStep, 1, 100000));
    const std::string prefix =
        reader.text(kBackupPrefix, f.backupPrefix, settings_limits::kBackupExtension);
    const double wavelength = reader.number(kWavelength, f.wavelength, 400, 1100);
    std::array<std::uint16_t, 4> netmask{};
    for (int i = 0; i < 4; ++i) {
        netmask[i] = static_cast<std::uint16_t>(reader.integer(kNetmask[i], f.netmask[i], 0, 255));
    }
    failedControl_ = reader.failedControl();
    if (!reader.ok()) {
        return false;
    }
    // Backup files are told apart from other spectra by their prefix alone.
    if (IsBlankPrefix(prefix)) {
        failedControl_ = kBackupPrefix;
        prompter_.tell(kBlankBackupPrefix, PromptIcon::Exclamation);
        return false;
    }
    // The directory is checked only when backups are on, so inactive backups may keep a missing
    // directory.
    if (f.backupActive && !changeIntoDirectory(f.backupDirectory)) {
        failedControl_ = kChooseBackupDirectory;
        prompter_.tell(kMissingBackupDirectory, PromptIcon::Exclamation);
        return false;
    }

    Settings& s = setup_.values();
    s.backup_dir = f.backupDirectory;
    s.back_enable = f.backupActive ? 1 : 0;
    s.backup_extension = prefix;
    s.backup_step = step;
    s.clean_back_anytime = f.clearBackups ? 1 : 0;
    s.data_directory = f.dataDirectory;
    s.com_port = port;
    s.enable_network = f.enableNetwork ? 1 : 0;
    s.ip = netmask;
    s.beep_at_completion = f.beep ? 1 : 0;
    s.allow_command_override = f.allowRemoteControl ? 1 : 0;
    s.start_server_automatically = f.startServer ? 1 : 0;
    s.show_summary = f.showSummary ? 1 : 0;
    s.show_splashscreen = f.splash ? 1 : 0;

    // The old values are kept so that notifyChanges can compare them after assignment. The delay
    // index is clamped to 0..10 before it is narrowed to uint8_t.
    const double oldWavelength = s.laser_wavelength;
    const int oldShutterDelay = s.shutterDelay;
    s.laser_wavelength = wavelength;
    s.shutterDelay =
        static_cast<std::uint8_t>(std::clamp(f.shutterDelay, 0, kShutterDelaySteps - 1));
    notifyChanges(oldWavelength, oldShutterDelay);
    // Saving comes after the notices have been posted.
    setup_.SaveAll();
    return true;
}

void CGeneral_setup::notifyChanges(double oldWavelength, int oldShutterDelay) {
    const Settings& s = setup_.values();
    // The comparison is exact, so any change to the wavelength, however small, posts a notice.
    if (s.laser_wavelength != oldWavelength) {
        windows_.post(makeMessage(msg::WM_WAVELENGTH_CHANGED));
    }
    if (s.shutterDelay != oldShutterDelay) {
        windows_.post(makeMessage(msg::WM_SHUTTER_DELAY_CHANGED));
    }
}

bool CGeneral_setup::OnReset() {
    // Any answer but OK leaves everything as it was and returns false. The default button is the
    // negative one.
    if (prompter_.ask(kResetQuestion, kDefaultCaption, PromptButtons::OkCancel,
                      PromptIcon::Exclamation, PromptDefault::Negative) != PromptAnswer::Ok) {
        return false;
    }
    const double oldWavelength = setup_.values().laser_wavelength;
    const int oldShutterDelay = setup_.values().shutterDelay;
    setup_.Reset();
    // The gathering keeps its own copies of these two; without the notices it would go on
    // with the values from before the reset.
    notifyChanges(oldWavelength, oldShutterDelay);
    prompter_.tell(kResetDone, PromptIcon::Information);
    return true;
}
