/*
 * Writes a fit as text for export and runs the dialog that chooses what to write.
 * ExportFitDataBytes writes a header, one row per channel of frequency, model value and counts
 * over the chosen range, optional model-only rows between channels and an optional block of final
 * parameters, then turns each line end into CRLF. The dialog keeps its own snapshot and shows the
 * range limits as text. On OK it checks them, asks for a path, writes the file atomically and
 * closes, calling its listener at most once.
 */
#include "window/analysis/fit_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/file_dialogs.h"
#include "core/prompter.h"
#include "window/analysis/detailed_fit_window.h"
#include "window/spectrum/atomic_file.h"

namespace {

template <typename... Args>
void append(std::string& out, const char* format, Args... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    out += line;
}

std::string limitText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Each newline gets a carriage return before it; the reserve allows one inserted byte per sixteen.
std::string crlf(const std::string& lines) {
    std::string out;
    out.reserve(lines.size() + lines.size() / 16);
    for (char c : lines) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

int channelCount(const CKavroSpectrum& s) {
    return static_cast<int>(s.elementCount());
}

double frequencyOf(const CKavroSpectrum& s, int channel) {
    // The centre is half the declared channel count, or of the element count when that is 0: with
    // 512 channels and width 0.05, channel 258 lies at 0.1.
    const int centre = (s.channels != 0 ? s.channels : channelCount(s)) / 2;
    return static_cast<double>(channel - centre) * s.ChannelWidth();
}

}  // namespace

std::string ExportFitDataBytes(const FitSnapshot& snapshot, double from, double to, int oversampled,
                               bool includeParameters) {
    const CKavroSpectrum& s = snapshot.spectrum;
    const int channels = channelCount(s);
    auto model = [&](double f) {
        // Without a model provider every model value is written as -1.
        return snapshot.modelProvider ? snapshot.modelProvider->Evaluate(snapshot.model, f) : -1.0;
    };
    std::string out;
    out += "  freq                 model            experimental\n";
    out += "****************************************************\n";
    if (channels > 0) {
        // A negative channel width counts as 0, so model rows never step backwards.
        const double step = std::max(s.ChannelWidth(), 0.0);
        // Oversampling splits a channel into oversampled+1 parts: width 0.05 and 4 give model rows
        // at f+0.01 through f+0.04.
        const double subStep = step / (oversampled + 1);
        auto channelRow = [&](int c) {
            const double f = frequencyOf(s, c);
            append(out, "%8G          %8G          %8lu\n", f, model(f),
                   static_cast<unsigned long>(s.counts[static_cast<std::size_t>(c)]));
        };
        auto modelRows = [&](int c) {
            const double f = frequencyOf(s, c);
            for (int k = 1; k <= oversampled; ++k) {
                const double at = f + k * subStep;
                append(out, "%8G          %8G\n", at, model(at));
            }
        };
        // If no channel reaches `from`, the last channel is the start.
        int i = channels - 1;
        for (int c = 0; c < channels; ++c) {
            if (frequencyOf(s, c) >= from) {
                i = c;
                break;
            }
        }
        // The first channel of the range is written whether or not `from` falls on it: with
        // fine oversampling it rarely does, and its row must not be lost.
        channelRow(i);
        modelRows(i);
        for (int c = i + 1; c < channels; ++c) {
            channelRow(c);
            // The first channel past `to` still gets its row but no model rows after it, so the
            // range ends on a measured point.
            if (frequencyOf(s, c) > to) {
                break;
            }
            modelRows(c);
        }
    }
    if (includeParameters) {
        const auto& v = snapshot.parameters;
        const auto& e = snapshot.errors;
        out += "*****************************\n";
        out += "Final fit parameters :\n";
        // Parameters come from slots 1 to 4 and are written in the order baseline, frequency, half
        // width, intensity.
        append(out, "baseline : %f \xB1 %f\n", v[1], e[1]);
        append(out, "frequency : %f \xB1 %f GHz\n", v[3], e[3]);
        append(out, "halfwidth : %f \xB1 %f GHz\n", v[4], e[4]);
        append(out, "intensity : %f \xB1 %f\n", v[2], e[2]);
    }
    return crlf(out);
}

CExportFitDataDialog::CExportFitDataDialog(FitSnapshot snapshot, Prompter& prompter,
                                           FileDialogs& dialogs)
    : snapshot_(std::move(snapshot)), prompter_(prompter), dialogs_(dialogs) {
    // Starts on the fitting interval when there is one, else on the full spectrum.
    SetRange(intervalAvailable() ? Range::FittingInterval : Range::FullSpectrum);
}

double CExportFitDataDialog::ChannelFrequency(int channel) const {
    return frequencyOf(snapshot_.spectrum, channel);
}

void CExportFitDataDialog::SetRange(Range range) {
    // The fitting interval is refused when there is none, and the range stays as it was.
    if (range == Range::FittingInterval && !intervalAvailable()) {
        return;
    }
    range_ = range;
    const int channels = channelCount(snapshot_.spectrum);
    if (range == Range::FittingInterval) {
        const auto& curve = snapshot_.fittedCurve;
        fromText_ = limitText(curve[0].x);
        toText_ = limitText(curve[curve.GetCount() - 1].x);
    } else if (range == Range::FullSpectrum && channels > 0) {
        fromText_ = limitText(ChannelFrequency(0));
        toText_ = limitText(ChannelFrequency(channels - 1));
    }
    Refresh();
}

bool CExportFitDataDialog::OK() {
    const int channels = channelCount(snapshot_.spectrum);
    double from = 0, to = 0;
    long oversampled = 0;
    const bool valid = channels > 0 && ReadFiniteNumber(fromText_, from) &&
                       ReadFiniteNumber(toText_, to) &&
                       ReadWholeNumber(oversampledText_, 0, kOversampledLimit, oversampled) &&
                       std::floor(ChannelFrequency(0)) <= from &&
                       to <= std::ceil(ChannelFrequency(channels - 1)) && from < to;
    if (!valid) {
        prompter_.tell(kInvalid, PromptIcon::Exclamation);
        return false;
    }
    const auto path = dialogs_.saveFile(kFileTitle, kFileFilter, kFileExtension);
    // A cancelled file dialog writes nothing but still closes the dialog and returns true; a
    // failed write keeps it open.
    if (path) {
        const std::string bytes = ExportFitDataBytes(
            snapshot_, from, to, static_cast<int>(oversampled), includeParameters_);
        if (const auto failure = writeFileAtomically(*path, bytes)) {
            char text[1024];
            std::snprintf(text, sizeof text, kWriteFailed, path->c_str(), failure->c_str());
            prompter_.tell(text, PromptIcon::Exclamation);
            return false;
        }
    }
    Close();
    return true;
}

void CExportFitDataDialog::Cancel() {
    Close();
}

void CExportFitDataDialog::Close() {
    // The listener runs once even if OK and Cancel both reach Close.
    if (closedOnce_) {
        return;
    }
    closedOnce_ = true;
    if (closed_) {
        closed_();
    }
}

void CExportFitDataDialog::Refresh() {
    if (view_ != nullptr) {
        view_->refresh();
    }
}
