#pragma once

#include <array>
#include <optional>
#include <string>

// GRAPH.TXT in the base directory: one header line, then one row of fit results per save.
inline constexpr const char* kGraphFileName = "GRAPH.TXT";
inline constexpr const char* kGraphHeader =
    "PARAMETER  freq    fqerr     hfwdt    wdterr    Izero    Izerr    Baseline     Baseerr  \n";
inline constexpr const char* kAppendCaption = "Please confirm";
inline constexpr const char* kAppendText =
    "KAVRO will store fit results in the file GRAPH.TXT referring them to a parameter  :";
inline constexpr const char* kAppendSaved = "Data saved with parameter = %G";
inline constexpr const char* kAppendNotANumber =
    "\"%s\" is not a number: nothing was written to GRAPH.TXT.";
inline constexpr const char* kAppendFailed =
    "The fit results could not be written to %s: %s\nThe file is as it was before.";

// The parameter a spectrum file name proposes: the first run of digits and points, read as a
// number; 0 when there is none or it does not read as one ("sample_25.5K.txt" gives 25.5).
double GraphParameterFromFileName(const std::string& fileName);

// A row of the detailed fit: the parameter, nu0, its error, Gamma, its error, A, its error,
// B, its error; values and errors are B, A, nu0, Gamma at 1..4. Ends in "\n".
std::string DetailedGraphRow(double parameter, const std::array<double, 5>& values,
                             const std::array<double, 5>& errors);

// Appends `row` (lines ending in "\n", written as CR LF) to the file at `path`, with the header
// line at its start: a file that lacks it gets it in front of what it holds. The file is
// replaced atomically, so a failure (full disk, no permission) leaves it as it was. Returns why
// it failed, nothing on success.
std::optional<std::string> AppendToGraphFile(const std::string& path, const std::string& row);
