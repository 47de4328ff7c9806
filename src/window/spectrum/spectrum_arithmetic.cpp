/*
 * Combines two spectra read from files into a sum or an A − B difference, and carries out the
 * actions chosen in dialog 199. combineSpectra does the counting on its own and reports the
 * channels it clipped. CSumspectra keeps one loaded record per side, filled by Load; OnOK checks
 * the inputs, calls combineSpectra and then runs the chosen actions in a fixed order. The order
 * matters because saving a result that is on the main window writes the window's record, so
 * putting it there must come first. SpectrumArithmeticCommand registers the menu command, asks
 * before an unsaved spectrum would be overwritten, and runs the dialog modally.
 */
#include "window/spectrum/spectrum_arithmetic.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

#include "spectrum/formatted.h"
#include "window/acquisition/menu_table.h"
#include "window/spectrum/atomic_file.h"
#include "window/spectrum/file_commands.h"
#include "window/spectrum/spectrum_file_check.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// This is the largest count a channel holds; sums are computed in 64 bits and clamped to it.
constexpr std::uint64_t kTopCount = std::numeric_limits<std::uint32_t>::max();

// Paths come in UTF-8; the window's texts are in the station's 8-bit code page.
std::string shownPath(const std::string& path) {
    // QString::toLatin1 replaces characters it cannot represent with '?', so the text shown may
    // differ from the real path.
    return QString::fromStdString(path).toLatin1().toStdString();
}

std::string shownName(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toLatin1().toStdString();
}

const char* sideName(CSumspectra::Side side) {
    return side == CSumspectra::A ? "A" : "B";
}

std::string spectrumSummary(const CKavroSpectrum& s) {
    return formatted("%d chn, %.1lf GHz scan", static_cast<int>(s.channels), s.scanAmplitude);
}

// This copies the comments and measurement values, scanAmplitude included, but leaves the counts,
// channel count, times and scan count alone.
void takeMeasurement(CKavroSpectrum& result, const CKavroSpectrum& from) {
    result.freeComment1 = from.freeComment1;
    result.freeComment2 = from.freeComment2;
    result.polarization = from.polarization;
    result.sampleName = from.sampleName;
    result.mirrorSpacing = from.mirrorSpacing;
    result.beamPower = from.beamPower;
    result.scanAmplitude = from.scanAmplitude;
    result.wavelength = from.wavelength;
}

}  // namespace

std::optional<SpectrumArithmeticResult> combineSpectra(const CKavroSpectrum& a,
                                                       const CKavroSpectrum& b,
                                                       SpectrumOperation operation,
                                                       CommentSource source) {
    // Checking the counts size against channels keeps every index below in range. A rejected
    // channel count also keeps rA and rB from being divisions by zero.
    if (!isSupportedChannelCount(a.channels) || !isSupportedChannelCount(b.channels) ||
        a.counts.size() < a.channels || b.counts.size() < b.channels) {
        return std::nullopt;
    }
    // Example: with a at 256 channels and b at 1024, n is 1024, rA is 4 and rB is 1. Result
    // channel 10 then takes a.counts[2] and b.counts[10].
    const std::uint16_t n = std::max(a.channels, b.channels);
    const std::size_t rA = n / a.channels;
    const std::size_t rB = n / b.channels;
    SpectrumArithmeticResult out;
    CKavroSpectrum& r = out.spectrum;
    r.SetChannels(n);
    for (std::size_t i = 0; i < n; ++i) {
        // i / rA stays below a.channels because i < n = a.channels * rA.
        const std::uint64_t ca = a.counts[i / rA];
        const std::uint64_t cb = b.counts[i / rB];
        if (operation == SpectrumOperation::Sum) {
            // Wrapping past the top would show a huge count as a small one.
            if (ca + cb > kTopCount) {
                ++out.clippedAboveTop;
            }
            r.counts[i] = static_cast<std::uint32_t>(std::min(ca + cb, kTopCount));
        } else {
            // Wrapping below zero would show as a peak of some 4.29e9 counts.
            if (cb > ca) {
                ++out.clippedBelowZero;
            }
            r.counts[i] = static_cast<std::uint32_t>(ca > cb ? ca - cb : 0);
        }
    }
    // Each side's time per channel is split over the result channels it is spread across. With the
    // example above, a adds a quarter of its channelTime and b adds all of its own.
    r.channelTime =
        a.channelTime / static_cast<double>(rA) + b.channelTime / static_cast<double>(rB);
    r.scanCount = a.scanCount + b.scanCount;
    switch (source) {
        case CommentSource::Blank:
            // With Blank, only the amplitude is set, as the mean of the two. The other measurement
            // fields keep what SetChannels left.
            r.scanAmplitude = (a.scanAmplitude + b.scanAmplitude) / 2;
            break;
        case CommentSource::SpectrumA:
            takeMeasurement(r, a);
            break;
        case CommentSource::SpectrumB:
            takeMeasurement(r, b);
            break;
    }
    return out;
}

// ---- dialog 199

CSumspectra::CSumspectra(CSpectrumwnd& window) : w_(window) {
    for (Loaded& side : sides_) {
        // A side starts as a 1024-channel record, and metadata that a file's layout does not carry
        // keeps this record's values.
        side.spectrum.SetChannels(1024);
    }
}

void CSumspectra::Load(Side side) {
    const FileStructure& structure = w_.settings().fileStructure;
    const auto path =
        w_.dialogs().openFile(side == A ? kLoadATitle : kLoadBTitle,
                              w_.fileCommands().spectrumFilter(), structure.defaultExt);
    if (!path) {
        return;
    }
    // The side's record is passed straight to the reader, which leaves it unchanged on failure, so
    // the old spectrum survives a bad file.
    Loaded& s = sides_[side];
    if (const auto failure = readSpectrumFile(*path, structure, s.spectrum)) {
        w_.prompter().tell(formatted("Cannot load spectrum %s from the file\n", sideName(side)) +
                           shownPath(*path) + "\n" + *failure +
                           formatted("\nSpectrum %s has not been changed.", sideName(side)));
        return;
    }
    // loaded, the name and the summary change only after a successful read. Loading a side again
    // replaces it.
    s.loaded = true;
    s.fileName = shownName(*path);
    s.summary = spectrumSummary(s.spectrum);
}

void CSumspectra::toggleOperation() {
    subtraction_ = !subtraction_;
}

bool CSumspectra::OnOK() {
    Prompter& prompter = w_.prompter();
    if (!sides_[A].loaded || !sides_[B].loaded) {
        prompter.tell(kNotTwo, PromptIcon::Exclamation);
        return false;
    }
    // Returning false keeps the dialog open so the user can correct the choice.
    if (!putOnMain && !saveSpectrum && !saveRaw) {
        prompter.tell(kNoAction, PromptIcon::Exclamation);
        return false;
    }
    const CKavroSpectrum& a = sides_[A].spectrum;
    const CKavroSpectrum& b = sides_[B].spectrum;
    // The amplitudes are compared exactly, so any difference at all asks for confirmation.
    if (a.scanAmplitude != b.scanAmplitude &&
        !prompter.askYesNo(formatted(kAmplitudes, a.scanAmplitude, b.scanAmplitude),
                           PromptIcon::Question)) {
        return false;
    }
    const auto result = combineSpectra(
        a, b, subtraction_ ? SpectrumOperation::Subtraction : SpectrumOperation::Sum, source);
    if (!result) {
        // A nullopt result is not reported; the dialog just stays open.
        return false;  // a loaded side always has a count the arithmetic takes
    }
    if (result->clippedBelowZero > 0 || result->clippedAboveTop > 0) {
        std::string text = formatted("The result: %s.", spectrumSummary(result->spectrum).c_str());
        if (result->clippedBelowZero > 0) {
            text +=
                formatted("\n%d channels where spectrum B is larger than spectrum A were set to 0.",
                          result->clippedBelowZero);
        }
        if (result->clippedAboveTop > 0) {
            text += formatted("\n%d channels above 4294967295 counts were set to 4294967295.",
                              result->clippedAboveTop);
        }
        prompter.tell(text, PromptIcon::Information);
    }
    // This must run before saveAsSpectrum, which, when putOnMain is set, writes the window's
    // record rather than result.
    if (putOnMain) {
        putOnMainWindow(result->spectrum);
    }
    if (saveSpectrum) {
        saveAsSpectrum(result->spectrum, putOnMain);
    }
    if (saveRaw) {
        saveAsRaw(result->spectrum);
    }
    return true;
}

void CSumspectra::putOnMainWindow(const CKavroSpectrum& result) {
    CKavroSpectrum spectrum;
    // The window's record is copied first, and CopyFrom then lays the result over it.
    spectrum = w_.state().spectrum();  // its extra comments stay
    spectrum.CopyFrom(result);
    w_.state().edited(spectrum);
    // The channel count may have changed, so the markers are pulled back within it and the label
    // is rewritten.
    w_.plot().keepMarkersWithin(spectrum.channels);
    w_.view().setControlText(ctl::kChannelsLabel,
                             formatted("Channels : %d", static_cast<int>(spectrum.channels)));
    w_.view().redraw();
}

void CSumspectra::saveAsSpectrum(const CKavroSpectrum& result, bool onMainWindow) {
    const FileStructure& structure = w_.settings().fileStructure;
    const auto path =
        w_.dialogs().saveFile(kSaveTitle, w_.fileCommands().spectrumFilter(), structure.defaultExt);
    // A cancelled file dialog saves nothing and leaves the window's saved state alone.
    if (!path) {
        return;
    }
    // With the result on the main window the file holds what the window now counts as saved,
    // its extra comments included.
    std::string bytes;
    (onMainWindow ? w_.state().spectrum() : result).WriteToFile(bytes, structure);
    if (const auto failure = writeFileAtomically(*path, bytes)) {
        w_.prompter().tell("Cannot write the file\n" + shownPath(*path) + "\n" + *failure +
                           "\nNothing was saved; a file of that name was left as it was.");
        return;
    }
    if (onMainWindow) {
        // Overwrite must write here from now on, not over the file loaded before the sum.
        w_.state().saved({shownName(*path), *path});
        w_.view().setTitle("Spectrum window - " + w_.state().fileName() + " ");
        w_.view().redraw();
    }
}

// Taken by value, so the raw writer works on its own copy. This path never changes the window's
// state.
void CSumspectra::saveAsRaw(CKavroSpectrum result) {
    const auto path =
        w_.dialogs().saveFile(kSaveRawTitle, FileCommands::kRawFilter, FileCommands::kRawExtension);
    if (!path) {
        return;
    }
    std::string bytes;
    result.WriteRawGeneralToFile(bytes);
    if (const auto failure = writeFileAtomically(*path, bytes)) {
        w_.prompter().tell("Cannot write the file\n" + shownPath(*path) + "\n" + *failure +
                           "\nNothing was saved; a file of that name was left as it was.");
    }
}

// ---- the menu command

SpectrumArithmeticCommand::SpectrumArithmeticCommand(CSpectrumwnd& window) : w_(window) {
    // The handler captures this, so the command object must outlive the window's command table.
    w_.addCommand(cmd::kSumSubtract, [this] { SumSubtract(); });
}

void SpectrumArithmeticCommand::SumSubtract() {
    if (!menuItemState(cmd::kSumSubtract, w_.flags()).enabled) {
        return;  // the menu greys it out; another way in is held to the same rule
    }
    // Any answer other than Ok, including the default Negative, abandons the command.
    if (w_.state().modified() &&
        w_.prompter().ask(CSumspectra::kModified, kDefaultCaption, PromptButtons::OkCancel,
                          PromptIcon::Exclamation, PromptDefault::Negative) != PromptAnswer::Ok) {
        return;
    }
    // The dialog lives on the stack for the duration of the modal run.
    CSumspectra dialog(w_);
    w_.view().runSum(dialog);
}
