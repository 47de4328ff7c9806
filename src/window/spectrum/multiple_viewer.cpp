/*
 * Runs the multiple spectrum browser. MultipleSV keeps four slots, each with its own spectrum
 * copy, file name, switches, coefficient and spin state. Every change rebuilds the overlay array
 * and hands it to the plot through redraw. MultipleViewerCommand makes a fresh viewer on each open
 * and puts the window into viewer mode. The closed callback, run once by Exit, takes the window
 * out of viewer mode again.
 */
#include "window/spectrum/multiple_viewer.h"

#include <QFileInfo>
#include <charconv>
#include <cmath>

#include "spectrum/formatted.h"
#include "window/acquisition/control_sets.h"
#include "window/acquisition/menu_table.h"
#include "window/spectrum/spectrum_file_check.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// Slot i uses settings colour index i + 2.
constexpr int kFirstSlotColour = 2;            // color2 ... color5
constexpr double kAmplitudeTolerance = 0.005;  // 0.5 % of the main spectrum's amplitude
constexpr double kSpinStep = 0.01;             // of the base, per step

// Only spaces are trimmed, and the rest must parse whole: " 2.5 " gives 2.5, while "2.5x", "+2",
// "0", "-1" and "inf" give nothing.
std::optional<double> positiveNumber(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    double value = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc{} || ptr != end || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

MultipleSV::MultipleSV(CSpectrumwnd& window, std::function<void()> closed)
    : w_(window), closed_(std::move(closed)) {}

int MultipleSV::colour(int i) const {
    return w_.settings().color[static_cast<std::size_t>(kFirstSlotColour + i)];
}

void MultipleSV::redraw() {
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = slot(i);
        // A slot shows only when it is enabled, loaded and named, so clearing the file names in
        // Exit hides every slot.
        const bool shown = s.enabled && s.spectrum && !s.fileName.empty();
        overlay_[static_cast<std::size_t>(i)] =
            ExtraSpectrum{shown ? s.spectrum.get() : nullptr, s.coefficient};
    }
    w_.plot().showViewerOverlay(overlay_, showMain_);
    w_.view().redraw();
}

void MultipleSV::Load(int i) {
    Slot& s = at(i);
    // A cancelled chooser disables the slot's controls, even when the slot held a spectrum before.
    const auto path = w_.dialogs().openFile(kLoadTitle, "", "");
    if (!path) {
        s.controlsEnabled = false;
        return;
    }
    // Read into a fresh record: nothing of the slot's previous spectrum carries over.
    CKavroSpectrum read;
    if (const auto failure = readSpectrumFile(*path, w_.settings().fileStructure, read)) {
        w_.prompter().tell(formatted("Cannot load spectrum %d from the file\n", i + 2) +
                           QString::fromStdString(*path).toLatin1().toStdString() + "\n" +
                           *failure + "\nThe viewer has not been changed.");
        return;
    }
    s.spectrum = std::make_unique<CKavroSpectrum>(read);
    s.fileName = QFileInfo(QString::fromStdString(*path)).fileName().toLatin1().toStdString();
    const double main = w_.state().spectrum().scanAmplitude;
    // The difference is relative: with a main amplitude of 10, a file reading 10.04 passes, while
    // 10.06 and any file against a main of 0 get the warning. The spectrum is loaded either way.
    if (main == 0 || std::fabs(1.0 - read.scanAmplitude / main) > kAmplitudeTolerance) {
        w_.prompter().tell(formatted(kAmplitudes, read.scanAmplitude, main),
                           PromptIcon::Exclamation);
    }
    s.controlsEnabled = true;
    s.enabled = true;
    if (w_.settings().autoscale_on_more) {
        Autoscale(i);
    }
    // Reset after any autoscale, so the spin control starts from the new base.
    s.spinPosition = 0;
    redraw();
}

void MultipleSV::setEnabled(int i, bool on) {
    at(i).enabled = on;
    redraw();
}

void MultipleSV::setShowMain(bool on) {
    showMain_ = on;
    redraw();
}

void MultipleSV::Autoscale(int i) {
    Slot& s = at(i);
    if (!s.spectrum) {
        return;
    }
    // For example, a plot scale of 1000 over an autoscale level of 250 gives a coefficient and
    // base of 4.
    s.coefficient = static_cast<double>(w_.plot().scale()) / s.spectrum->AutoscaleLevel();
    s.base = s.coefficient;
    redraw();
}

void MultipleSV::Spin(int i, int delta) {
    Slot& s = at(i);
    const int position = s.spinPosition + delta;
    if (position < -kSpinLimit || position > kSpinLimit) {
        return;  // the control stops at its range
    }
    // Leaving position 0 restarts from the base, with a base of 0 taken as 1. Each step then adds
    // 1 % of the base: base 4 after three steps up gives 4.12. Coefficients below 0 become 0.
    if (s.spinPosition == 0) {
        if (s.base == 0) {
            s.base = 1;
            s.coefficient = 1;
        } else {
            s.coefficient = s.base;
        }
    }
    s.coefficient += delta * s.base * kSpinStep;
    if (s.coefficient < 0) {
        s.coefficient = 0;
    }
    s.spinPosition = position;
    redraw();
}

bool MultipleSV::coefficientEdited(int i, const std::string& text) {
    const std::optional<double> value = positiveNumber(text);
    if (!value) {
        return false;
    }
    Slot& s = at(i);
    // The previous coefficient becomes the base, so later spin steps scale from it.
    s.base = s.coefficient;
    s.coefficient = *value;
    redraw();
    return true;
}

std::string MultipleSV::coefficientFinished(int i, const std::string& text) {
    if (!positiveNumber(text)) {
        // The message names the slot as spectrum i + 2 and shows the kept coefficient, and the
        // field goes back to that coefficient's text.
        w_.prompter().tell(formatted(kBadCoefficient, i + 2, text.c_str(), slot(i).coefficient),
                           PromptIcon::Exclamation);
        return coefficientText(i);
    }
    return text;
}

std::string MultipleSV::coefficientText(int i) const {
    return formatted("%g", slot(i).coefficient);
}

void MultipleSV::ChooseColour(int i) {
    const auto chosen = w_.dialogs().chooseColour(colour(i));
    if (!chosen) {
        return;
    }
    // In memory; stored with the next save of all settings.
    w_.settings().color[static_cast<std::size_t>(kFirstSlotColour + i)] = *chosen;
    redraw();
}

void MultipleSV::Exit() {
    // Exit, Cancel and the close box can all arrive, but closed_ runs only on the first. The
    // slots' spectra stay in memory.
    if (exited_) {
        return;
    }
    exited_ = true;
    for (Slot& s : slots_) {
        s.fileName.clear();
        s.enabled = false;
        s.controlsEnabled = false;
    }
    if (closed_) {
        closed_();
    }
}

// ---- the menu command

MultipleViewerCommand::MultipleViewerCommand(CSpectrumwnd& window) : w_(window) {
    w_.addCommand(cmd::kMultipleViewer, [this] { Open(); });
}

MultipleViewerCommand::~MultipleViewerCommand() = default;

void MultipleViewerCommand::Open() {
    // Opening replaces any earlier viewer, destroying it.
    if (!menuItemState(cmd::kMultipleViewer, w_.flags()).enabled) {
        return;  // the menu greys it out; another way in is held to the same rule
    }
    // The widgets of an earlier viewer are gone by now: the window's events ran in between.
    viewer_ = std::make_unique<MultipleSV>(w_, [this] { closed(); });
    w_.state().dialogOpened(OpenDialog::MultipleViewer);
    ApplyControlSet(ViewerOpen, w_.view());
    w_.plot().showViewerOverlay(viewer_->overlay(), viewer_->showMain());
    w_.view().showMultipleViewer(*viewer_);
    w_.view().redraw();
}

void MultipleViewerCommand::closed() {
    w_.state().dialogClosed(OpenDialog::MultipleViewer);
    // Unlike ViewerOpen, this set gets a context: the window's primary flag with false.
    ApplyControlSet(ViewerClosed, w_.view(), ControlSetContext{w_.context().primary, false});
    w_.plot().clearViewerOverlay();
    w_.view().redraw();
}
