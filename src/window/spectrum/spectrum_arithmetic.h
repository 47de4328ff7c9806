#pragma once

#include <array>
#include <optional>
#include <string>

#include "spectrum/kavro_spectrum.h"

class CSpectrumwnd;

enum class SpectrumOperation { Sum, Subtraction };  // subtraction: A - B
// Where the result's comments and measurement values come from.
enum class CommentSource { Blank, SpectrumA, SpectrumB };

struct SpectrumArithmeticResult {
    CKavroSpectrum spectrum;
    // Channels whose exact result lies outside the counts a channel holds: a difference below
    // zero is set to 0, a sum above 4294967295 to 4294967295.
    int clippedBelowZero = 0;
    int clippedAboveTop = 0;
};

// A + B or A - B on the larger of the two channel counts: a channel of the smaller spectrum is
// repeated over as many result channels as it covers. Nothing when either count is not one of
// 256, 512 and 1024.
std::optional<SpectrumArithmeticResult> combineSpectra(const CKavroSpectrum& a,
                                                       const CKavroSpectrum& b,
                                                       SpectrumOperation operation,
                                                       CommentSource source);

// Dialog 199 "Sum spectra": two spectra read from files, the operation, the comment source and
// the actions to take with the result. Works on its own copies; the window's spectrum changes
// only by the "Put the sum on the main window" action.
class CSumspectra {
public:
    static constexpr int kDialogId = 199;
    static constexpr const char* kTitle = "Sum spectra";
    static constexpr int kLoadA = 1132;
    static constexpr int kLoadB = 1133;
    static constexpr int kSummaryA = 1385;
    static constexpr int kSummaryB = 1384;
    static constexpr int kOperation = 1373;
    static constexpr int kPutOnMain = 1343;
    static constexpr int kSaveSpectrum = 1342;
    static constexpr int kSaveRaw = 1341;
    static constexpr int kBlank = 1274;
    static constexpr int kFromA = 1275;
    static constexpr int kFromB = 1344;

    static constexpr const char* kEmpty = "<empty>";
    static constexpr const char* kConsistency =
        "Only spectra with consistent scan amplitudes can be summed or subtracted. Operations "
        "between spectra with different channel number is possible.";
    static constexpr const char* kActions =
        "One or more of the following actions can be performed :";
    static constexpr const char* kPutOnMainText = "Put the sum on the main window";
    static constexpr const char* kSaveSpectrumText = "Save sum as spectrum file..";
    static constexpr const char* kSaveRawText = "Save sum as raw file.. ";
    static constexpr const char* kLoadATitle = "Load spectrum A from KAVRO file format";
    static constexpr const char* kLoadBTitle = "Load spectrum B from KAVRO file format";
    static constexpr const char* kSaveTitle = "Save to KAVRO file format";
    static constexpr const char* kSaveRawTitle = "Save to raw file format";
    static constexpr const char* kNotTwo =
        "This operation can be performed only when two spetra have been selected.";
    static constexpr const char* kNoAction = "Please select at least an action to be performed..";
    static constexpr const char* kAmplitudes =
        "Spectrum A's scan amplitude is %.3f GHz, while spectrum B's one is %.3f GHz,\ndo you "
        "want to proceed with summation anyway ?\r\n If you answer positively, choose the source "
        "of comments for the final spectrum (leaving blanck comments will do an average).";
    static constexpr const char* kModified =
        "The spectrum has been modified and it is not saved, if you create a new sum, it will "
        "be overwritten";

    enum Side { A = 0, B = 1 };

    explicit CSumspectra(CSpectrumwnd& window);

    // Buttons 1132 and 1133: an open dialog, then the file into that side's record. A file
    // that cannot be read is reported and leaves the side as it was.
    void Load(Side side);
    // Toggle 1373.
    void toggleOperation();
    std::string operationCaption() const { return subtraction_ ? "-" : "+"; }
    bool subtraction() const { return subtraction_; }

    bool loaded(Side side) const { return sides_[side].loaded; }
    const std::string& fileName(Side side) const { return sides_[side].fileName; }
    const std::string& summary(Side side) const { return sides_[side].summary; }
    const CKavroSpectrum& spectrum(Side side) const { return sides_[side].spectrum; }

    bool putOnMain = true;
    bool saveSpectrum = false;
    bool saveRaw = false;
    CommentSource source = CommentSource::Blank;

    // OK: checks, computes and performs the chosen actions. True when the dialog closes.
    bool OnOK();

private:
    struct Loaded {
        CKavroSpectrum spectrum;
        bool loaded = false;
        std::string fileName = kEmpty;
        std::string summary;
    };
    void putOnMainWindow(const CKavroSpectrum& result);
    void saveAsSpectrum(const CKavroSpectrum& result, bool onMainWindow);
    void saveAsRaw(CKavroSpectrum result);

    CSpectrumwnd& w_;
    std::array<Loaded, 2> sides_;
    bool subtraction_ = false;
};

// The Spectrum menu's "Sum/subtract spectra...".
class SpectrumArithmeticCommand {
public:
    explicit SpectrumArithmeticCommand(CSpectrumwnd& window);
    void SumSubtract();

private:
    CSpectrumwnd& w_;
};
