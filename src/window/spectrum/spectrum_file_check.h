#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "spectrum/file_structure.h"

class CKavroSpectrum;

// Why the bytes of a file are not a spectrum file of the given layout, or nothing when they
// are: the reader itself takes any bytes and would turn damage into counts silently.
std::optional<std::string> spectrumFileProblem(std::string_view bytes,
                                               const FileStructure& structure);

// Reads the spectrum file at path (UTF-8) into the record; metadata the layout does not carry
// keeps what the record held. Returns why it could not, leaving the record as it was.
std::optional<std::string> readSpectrumFile(const std::string& path, const FileStructure& structure,
                                            CKavroSpectrum& into);
