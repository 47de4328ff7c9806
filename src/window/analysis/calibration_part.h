#pragma once

#include <string>

#include "core/prompter.h"

class CSpectrumwnd;

// Dialog 208 "Quick calibration": mirror spacing, the mirror's scan and the wavelength give
// the scan range R = a / lambda x (c / d).
class CQuickCalibration {
public:
    static constexpr int kDialogId = 208;
    static constexpr const char* kTitle = "Quick calibration";
    static constexpr double kDefaultScan = 450;   // nm
    static constexpr double kSpacingLimit = 40;   // mm
    static constexpr double kLengthLimit = 2000;  // nm, scan and wavelength
    static constexpr double kSpacingStep = 0.1;
    static constexpr double kScanStep = 10;
    static constexpr int kSpacingPositions = 400;
    static constexpr int kScanPositions = 200;
    static constexpr const char* kResult = "New scan amplitude would be : %.2f GHz";
    static constexpr const char* kNoResult = "New scan amplitude would be : N/A";
    static constexpr const char* kCannotCompute =
        "The scan amplitude cannot be computed from a mirror spacing, a mirror scan or a laser "
        "wavelength of 0.\nEnter all three and retry.";

    // Our own ids for the fields, the up-down controls and the result text.
    static constexpr int kMirrorSpacingField = 1420;
    static constexpr int kScanField = 1421;
    static constexpr int kWavelengthField = 1422;
    static constexpr int kMirrorSpacingSpin = 1423;
    static constexpr int kScanSpin = 1424;
    static constexpr int kResultText = 1425;

    CQuickCalibration(double mirrorSpacing, double wavelength);

    double mirrorSpacing() const { return d_; }
    double scan() const { return a_; }
    double wavelength() const { return lambda_; }
    // NaN while the spacing or the wavelength is 0.
    double range() const;
    std::string resultText() const;

    // A field's text changed: a value is taken only inside its limits (above 0).
    void mirrorSpacingEdited(const std::string& text);
    void scanEdited(const std::string& text);
    void wavelengthEdited(const std::string& text);
    // The up-down controls.
    int mirrorSpacingPosition() const;
    int scanPosition() const;
    void setMirrorSpacingPosition(int position);
    void setScanPosition(int position);

    // OK: the three field texts within their limits, and a range to compute; otherwise the
    // message is shown, false returned, and the dialog stays with the field to correct.
    bool Accept(Prompter& prompter, const std::string& spacingText, const std::string& scanText,
                const std::string& wavelengthText);
    int failedField() const { return failedField_; }

private:
    int failedField_ = 0;
    double d_;
    double a_ = kDefaultScan;
    double lambda_;
};

// "Calibrate" and "Quick calibration using scan range ...": both set the scan amplitude and
// lock it as a calibration.
class CalibrationPart {
public:
    explicit CalibrationPart(CSpectrumwnd& window);

    void Calibrate();
    void QuickCalibration();

private:
    void apply(double scanAmplitude);

    CSpectrumwnd& w_;
};
