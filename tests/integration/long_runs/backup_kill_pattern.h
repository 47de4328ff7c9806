#pragma once

#include <cstdint>

#include "spectrum/file_structure.h"
#include "spectrum/kavro_spectrum.h"

// The spectra the writer child stores: generation g of the backup at `scans` holds g × scans
// in every channel, so a file read back says which write it came from.
inline constexpr std::uint32_t kKillTestScans[] = {100, 200, 300, 400};

inline CKavroSpectrum killTestSpectrum(std::uint32_t generation, std::uint32_t scans) {
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = 50;
    s.wavelength = 532;
    s.mirrorSpacing = 6;
    s.scanCount = static_cast<std::int32_t>(scans);
    s.channelTime = 0.512 / 1024 * scans;
    for (auto& c : s.counts) {
        c = generation * scans;
    }
    return s;
}
