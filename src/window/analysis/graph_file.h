#pragma once

#include <optional>
#include <string>

// GRAPH.TXT in the base directory: one header line, then one row of fit results per save,
// each referred to a parameter the operator chooses (a temperature, a pressure ...).
namespace graphfile {

inline constexpr const char* kFileName = "GRAPH.TXT";
inline constexpr const char* kHeader =
    "PARAMETER  freq    fqerr     hfwdt    wdterr    Izero    Izerr    Baseline     Baseerr  \n";

// The number in a spectrum file name ("sample_25.5K.txt" gives 25.5): the longest run of
// digits and '.' from the first of them; 0 when there is none or it reads as no number.
double DefaultParameter(const std::string& spectrumFileName);

// The file's new bytes: the header at the start (kept when it is there, put before older
// content that lacks it), then the old rows, then `line`. Lines end in CR LF on disk; a last
// line without its end gets one, so the new row starts a line of its own.
std::string WithRowAppended(const std::string& oldBytes, const std::string& line);

// Appends `line` ("\n"-terminated) to GRAPH.TXT in `directory`, replacing the file atomically:
// a failure (full disk, no permission) leaves the old file whole. Why it failed, or nothing.
std::optional<std::string> Append(const std::string& directory, const std::string& line);

}  // namespace graphfile

// Dialog 174 "Please confirm": the parameter the results are referred to, proposed from the
// spectrum file name.
class CAppend {
public:
    static constexpr int kDialogId = 174;
    static constexpr const char* kTitle = "Please confirm";
    static constexpr const char* kText =
        "KAVRO will store fit results in the file GRAPH.TXT referring them to a parameter  :";
    static constexpr const char* kNotANumber = "Please enter a number.";

    explicit CAppend(double proposed);

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    // OK: the field must hold a number; false (after `refused` got the message) keeps the
    // dialog open.
    template <typename Refuse>
    bool accept(Refuse&& refused) {
        if (!read()) {
            refused(kNotANumber);
            return false;
        }
        return true;
    }
    double value() const { return value_; }

private:
    bool read();

    std::string text_;
    double value_ = 0;
};
