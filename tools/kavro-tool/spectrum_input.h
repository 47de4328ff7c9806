#pragma once

#include <optional>
#include <string>

#include "spectrum/file_structure.h"
#include "spectrum/kavro_spectrum.h"

// What every subcommand needs from the station's settings.
struct ToolSettings {
    FileStructure structure;
    double laserWavelength = 532.0;  // nm, for files whose layout carries none
    double mirrorSpacing = 0;        // mm, likewise
};

// A spectrum read from a spectrum file or a raw file, told apart by their content.
struct LoadedSpectrum {
    CKavroSpectrum spectrum;
    std::string format;  // "spectrum" or "raw"
};

// Reads the file at path (UTF-8). Returns why it is not a spectrum or raw file, reading
// nothing; a fresh record takes what neither layout carries from the settings.
std::optional<std::string> loadSpectrum(const std::string& path, const ToolSettings& settings,
                                        LoadedSpectrum& out);

// The bytes of each output format.
std::string spectrumFileBytes(const CKavroSpectrum& spectrum, const FileStructure& structure);
std::string rawGeneralBytes(const CKavroSpectrum& spectrum);
std::string rawFixedBytes(const CKavroSpectrum& spectrum);
// "frequency_GHz,counts", then one row per channel.
std::string csvBytes(const CKavroSpectrum& spectrum);
