/*
 * Builds the text replies for the HELP, STATUS, GET_FIT and GET_LIVE_FIT console commands from
 * plain data the caller passes in; none of these functions reach the station or the network. Each
 * report is assembled into one std::string through the local appendf helper, with fixed wording
 * and explicit line ends. Missing data, such as no fit, a live fit that is off or an empty file
 * name, gets its own fixed sentence instead of empty fields.
 */
#include "network/console_reports.h"

#include <cstdio>
#include <vector>

namespace {

// printf into a string; the formats are the protocol's, in the classic locale.
template <class... Args>
void appendf(std::string& out, const char* format, Args... args) {
    // The first pass with a null buffer only measures the output. For example, "%d" with 1024
    // gives n = 4, the buffer holds 5 bytes for the terminating NUL, and 4 bytes are appended.
    const int n = std::snprintf(nullptr, 0, format, args...);
    // A negative result is a formatting error and zero means there is nothing to add; in both
    // cases the string is left unchanged.
    if (n <= 0) {
        return;
    }
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, args...);
    out.append(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace

const std::string& ConsoleHelpText() {
    // The function-local static is built once, on the first call, and every caller shares the same
    // reference.
    static const std::string text =
        "Available commands :\r\n"
        "\n"
        "CLOSE : closes the connection.\r\n"
        "CHAT \"..\" : sends the text between quotation marks to remote KAVRO \r\n"
        "    ( up to 80 chrs )\r\n"
        "DATA : switches to data-mode connection. ( internal use )\r\n"
        "DELETE : clears spectrum data ( when local commands are overridden )\r\n"
        "GET_DATA : shows the current spectrum's data on the screen as a spectrum file.\r\n"
        "GET_SHUTTER : get the current shutter map.\r\n"
        "GET_REALTIME : get the next cycle's realtime spectrum.\r\n"
        "GET_FIT : shows the last fit's parameters and errors.\r\n"
        "GET_LIVE_FIT : shows the live fit's latest shift and width with their errors.\r\n"
        "HELP : shows this help.\r\n"
        "STATUS : shows KAVRO status in human readable form.\r\n"
        "OBSERVE : starts signal observation. ( when local commands \r\n"
        "    are overridden ).\r\n"
        "OVERRIDE : toggles remote control mode.\r\n"
        "SAVE <name> : saves the current spectrum on file <name> in the \r\n"
        "    current work directory.\r\n"
        "SAVERAW <name> : saves the current spectrum (raw format) on file <name>\r\n"
        "    current work directory.\r\n"
        "SET SHOW_CURRENT : activates displaying of real-time spectrum \r\n"
        "    during acquisition ( when local commands are overridden ).\r\n"
        "SET256, SET512, SET1024  : switches to 256, 512 or 1024 channels.\r\n"
        "START nn : starts acquisition with nn cycles ( when local commands \r\n"
        "    are overridden).\r\n"
        "STOP : stops acquisition (when local commands are overridden).\r\n"
        "TEXT : switches to text-mode connection.( internal use )\r\n"
        "RESTORE : toggles local control mode.\r\n"
        "WDIR <name> : sets the subdirectory <name> as current working directory \r\n"
        "    for network operations.\r\n";
    return text;
}

std::string ConsoleStatusReport(const StationStatus& s) {
    std::string out = "\nKAVRO STATUS REPORT : ";
    // Observing is checked before the run counters, so a status with both flags set reports
    // OBSERVING.
    const bool idle = !s.acquiring && !s.observing;
    if (idle) {
        out += "IDLE";
    } else if (s.observing) {
        out += "OBSERVING";
    } else if (s.runTarget == 0) {
        // A runTarget of 0 means the run has no limit. For example, runCycles 3 with runTarget 10
        // prints "ACQUIRING 3th cycle out of 10".
        appendf(out, "ACQUIRING %ldth cycle out of <infinite>", static_cast<long>(s.runCycles));
    } else {
        appendf(out, "ACQUIRING %ldth cycle out of %ld", static_cast<long>(s.runCycles),
                static_cast<long>(s.runTarget));
    }
    // The alt16 and x10 markers describe a run, so they are left out of an IDLE report.
    if (!idle) {
        if (s.alt16) {
            out += "(alt16)";
        }
        if (s.x10) {
            out += "(x10)";
        }
    }
    if (s.fileName.empty()) {
        out += " on file <none>\n\r";
    } else {
        appendf(out, " on file %s\n\r", s.fileName.c_str());
    }
    out += "\nLOCAL SPECTRUM DATA :\r\n";
    appendf(out, "Sample name : %s\r\nNumber of channels : %d\r\n", s.sampleName.c_str(),
            static_cast<int>(s.channels));
    if (s.calibrated) {
        out += "CALIBRATED\r\n";
    }
    appendf(out, "Full span : %G GHz\r\n", s.scanAmplitude);
    appendf(out,
            "Polarization : %s\r\nLaser power : %G mW\r\nMirror spacing : %G mm\r\nCOMMENTS:\r\n",
            s.polarization.c_str(), s.beamPower, s.mirrorSpacing);
    appendf(out, "1) %s\r\n2) %s\r\nEND OF REPORT\r\n", s.extraComment1.c_str(),
            s.extraComment2.c_str());
    return out;
}

std::string ConsoleFitReport(const std::optional<FitResult>& fit) {
    if (!fit) {
        return "No fit has been made yet.\r\n";
    }
    static constexpr const char* kModels[] = {"DHO", "Lorentzian", "Gaussian",
                                              "DHO convolved with the instrumental response"};
    // Model numbers 1 to 4 index kModels from zero: for example, model 3 picks kModels[2],
    // "Gaussian". Any other value prints "unknown" instead of reading outside the table.
    const char* model = fit->model >= 1 && fit->model <= 4 ? kModels[fit->model - 1] : "unknown";
    std::string out;
    appendf(out, "LAST FIT : %s, %s, file %s\r\n",
            fit->source == FitResult::Source::Quick ? "quick fit" : "detailed fit", model,
            fit->fileName.empty() ? "<none>" : fit->fileName.c_str());
    const auto& v = fit->values;
    const auto& e = fit->errors;
    // values and errors are read at indices 0 to 3 (baseline, area, frequency, HWHM), so both must
    // hold at least four entries.
    appendf(out, "Baseline : %G +- %G\r\n", v[0], e[0]);
    appendf(out, "Area : %G +- %G\r\n", v[1], e[1]);
    appendf(out, "Frequency : %G +- %G GHz\r\n", v[2], e[2]);
    appendf(out, "HWHM : %G +- %G GHz\r\n", v[3], e[3]);
    appendf(out, "Reduced chi square : %G\r\n", fit->reducedChisq);
    appendf(out, "Cycles : %d on %d points\r\n", fit->iterations, fit->points);
    return out;
}

std::string ConsoleLiveFitReport(const std::optional<livefit::Snapshot>& live) {
    if (!live) {
        return "Live fit is off.\r\n";
    }
    std::string out;
    // Only model 4 is named as the convolved form; every other model value is reported as plain
    // DHO.
    const char* model =
        live->options.model == 4 ? "DHO convolved with the instrumental response" : "DHO";
    appendf(out, "LIVE FIT : %s, every %d cycles, ", model, live->options.every);
    if (live->options.targetShiftError) {
        appendf(out, "target %G GHz\r\n", *live->options.targetShiftError);
    } else {
        out += "no target\r\n";
    }
    appendf(out, "Status : %s\r\n", live->status.c_str());
    // Before the first result there is no point to report, so the reply stops after the cycle
    // count and leaves out the fit counters.
    if (!live->last) {
        appendf(out, "No result yet, spectrum at cycle %ld\r\n", static_cast<long>(live->cycle));
        return out;
    }
    const livefit::Point& p = *live->last;
    appendf(out, "Shift : %G +- %G GHz\r\n", p.shift, p.shiftError);
    appendf(out, "Width : %G +- %G GHz\r\n", p.width, p.widthError);
    appendf(out, "Reduced chi square : %G\r\n", p.reducedChisq);
    // The channel bounds are cast to int so that they match the %d conversions.
    appendf(out, "Cycle : %ld at %.1f s, channels %d to %d\r\n", static_cast<long>(p.cycle),
            p.seconds, static_cast<int>(p.firstChannel), static_cast<int>(p.lastChannel));
    appendf(out, "Fits : %d done, %d skipped\r\n", live->fits, live->skipped);
    return out;
}
