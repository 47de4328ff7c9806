#pragma once

class CSpectrumwnd;

// File menu "Export to HDF5 (BLS format) ...": the current spectrum in the community's BLS
// HDF5 layout, written whole or not at all. The window's state is not changed.
class Hdf5ExportCommand {
public:
    static constexpr const char* kTitle = "Export spectrum to HDF5 (BLS format)";
    static constexpr const char* kFilter = "HDF5 BLS files (*.h5)|*.h5|All files (*.*)|*.*||";
    static constexpr const char* kExtension = "h5";

    explicit Hdf5ExportCommand(CSpectrumwnd& window);
    void Export();

private:
    CSpectrumwnd& w_;
};
