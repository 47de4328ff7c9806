#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/instrumental_response.h"
#include "analysis/region_fit.h"
#include "spectrum/kavro_spectrum.h"

// One spectrum for the community's BLS HDF5 layout, with its fit when one was made.
struct BlsSpectrum {
    std::string name;           // the file's name without extension: the batch abscissa
    std::string dateOfMeasure;  // ISO 8601
    CKavroSpectrum spectrum;
    std::optional<RegionFitResult> fit;
};

// How the fits of a file were made; written as PROCESS attributes of the treatment.
struct BlsFitDescription {
    int model = kModelDho;
    std::string modelName = "dho";
    std::string range;  // as the user gave it
    int subdivision = 1;
    const CInstrumentalResponseFunction* response = nullptr;  // the convolved model's
};

// Writes spectra in the BLS HDF5 layout (format version "1.0") to path (UTF-8), replacing it
// only once the new file is complete. Spectra sharing a frequency axis form one measure group
// of shape [N, C]; each other axis a group of its own. Returns why it failed, or nothing.
std::optional<std::string> writeBlsFile(const std::string& path,
                                        const std::vector<BlsSpectrum>& spectra,
                                        const BlsFitDescription* fits);

// Peak height of the fitted line above the baseline (the line before convolution).
double LinePeakHeight(int model, double area, double nu0, double gamma);
