#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "display/spectrum_plot.h"
#include "spectrum/kavro_spectrum.h"

class CSpectrumwnd;

// Dialog 145 "Multiple spectrum browser": up to four spectra read from files, drawn channel by
// channel over the window's plot, each with its colour, scaling coefficient and enable switch.
// Modeless; while it is open the window is in its viewer mode.
class MultipleSV {
public:
    static constexpr int kSlots = 4;  // shown as spectra 2 to 5
    static constexpr int kDialogId = 145;
    static constexpr const char* kTitle = "Multiple spectrum browser";
    static constexpr std::array<int, kSlots> kLoadButtons{1108, 1109, 1110, 1111};
    static constexpr std::array<int, kSlots> kEnabledChecks{1104, 1105, 1106, 1107};
    static constexpr std::array<int, kSlots> kCoefficientFields{1101, 1099, 1103, 1100};
    static constexpr std::array<int, kSlots> kSpinControls{1339, 1340, 1341, 1342};
    static constexpr std::array<int, kSlots> kAutoscaleButtons{1112, 1113, 1114, 1115};
    static constexpr std::array<int, kSlots> kColourButtons{1068, 1069, 1070, 1071};
    static constexpr int kShowMain = 1364;
    static constexpr int kExit = 1;
    static constexpr int kSpinLimit = 100;

    static constexpr const char* kLoadTitle =
        "Load new spectrum from KAVRO format into multiple viewer ";
    static constexpr const char* kAmplitudes =
        "The file you are going to load reports a scan amplitude of %.2f GHz, while the actual X "
        "scale corresponds to  %.2f Ghz.\r\nPlease note that the present version of this "
        "software does not rescale spectra, but only shows channel-to-channel comparisons.";
    static constexpr const char* kBadCoefficient =
        "The scaling coefficient of spectrum %d must be a positive number: \"%s\" is not "
        "one.\nThe coefficient stays %g.";

    struct Slot {
        std::unique_ptr<CKavroSpectrum> spectrum;
        std::string fileName;          // shown on the load button
        bool enabled = false;          // check box "Enabled"
        bool controlsEnabled = false;  // the check box and the autoscale button
        double coefficient = 1.0;
        double base = 0;       // what a spin step takes 1 % of
        int spinPosition = 0;  // -100 ... 100
    };

    // `closed` runs once the viewer has exited; the window's viewer mode then ends.
    MultipleSV(CSpectrumwnd& window, std::function<void()> closed);

    const Slot& slot(int i) const { return slots_[static_cast<std::size_t>(i)]; }
    bool showMain() const { return showMain_; }
    // The slot's colour, 0x00BBGGRR: the settings `color2` ... `color5`.
    int colour(int i) const;
    // What the plot draws: per slot its spectrum when enabled and loaded, else none.
    std::span<const ExtraSpectrum> overlay() const { return overlay_; }

    // The slot's load button.
    void Load(int i);
    // The enable check box and "Show main spectrum as well".
    void setEnabled(int i, bool on);
    void setShowMain(bool on);
    void Autoscale(int i);
    // One step of the spin control, +1 up or -1 down.
    void Spin(int i, int delta);
    // The coefficient field's text changed: a positive finite number is taken at once, any
    // other text is left for coefficientFinished. Returns whether it was taken.
    bool coefficientEdited(int i, const std::string& text);
    // The field was left or Enter pressed: text that is no coefficient is refused with a
    // message. Returns the text the field shows from now on.
    std::string coefficientFinished(int i, const std::string& text);
    // The coefficient as its field shows it.
    std::string coefficientText(int i) const;
    void ChooseColour(int i);
    // Exit, Cancel and the close box.
    void Exit();
    bool exited() const { return exited_; }

private:
    Slot& at(int i) { return slots_[static_cast<std::size_t>(i)]; }
    // Hands the overlay to the plot and redraws it.
    void redraw();

    CSpectrumwnd& w_;
    std::function<void()> closed_;
    std::array<Slot, kSlots> slots_;
    std::array<ExtraSpectrum, kSlots> overlay_{};
    bool showMain_ = true;
    bool exited_ = false;
};

// The View menu's "Multiple viewer ...": opens the viewer and keeps the window in viewer mode
// until it exits.
class MultipleViewerCommand {
public:
    explicit MultipleViewerCommand(CSpectrumwnd& window);
    ~MultipleViewerCommand();
    void Open();
    MultipleSV* viewer() { return viewer_ && !viewer_->exited() ? viewer_.get() : nullptr; }

private:
    void closed();

    CSpectrumwnd& w_;
    std::unique_ptr<MultipleSV> viewer_;
};
