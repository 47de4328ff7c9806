/*
 * Exports the current spectrum as one entry of a BLS HDF5 file. The default name comes from the
 * file name without its extension, or "spectrum" when there is none. The file time becomes an ISO
 * date, and any error from writeBlsFile is shown as a stop message.
 */
#include "window/spectrum/hdf5_export.h"

#include <QDateTime>
#include <QFileInfo>

#include "analysis/bls_export.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

Hdf5ExportCommand::Hdf5ExportCommand(CSpectrumwnd& window) : w_(window) {
    w_.addCommand(cmd::kExportHdf5, [this] { Export(); });
}

void Hdf5ExportCommand::Export() {
    const WindowState& state = w_.state();
    std::string stem = state.fileName();
    if (stem.empty() || stem == "<NONAME>") {
        stem = "spectrum";
    }
    // dot > 0 keeps names that start with a period whole: "run.spc" becomes "run" and a default of
    // "run.h5", while ".spc" stays ".spc".
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
        stem.resize(dot);
    }
    const auto path = w_.dialogs().saveFile(kTitle, kFilter, kExtension, stem + "." + kExtension);
    if (!path) {
        return;
    }
    BlsSpectrum entry;
    entry.name = stem;
    entry.spectrum = state.spectrum();
    // With the offset from UTC, so the time means the same anywhere.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(state.fileTime()));
    // Converting to the local offset makes the ISO text carry it, for example "+02:00".
    entry.dateOfMeasure =
        time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate).toStdString();
    if (auto error = writeBlsFile(*path, {entry}, nullptr)) {
        w_.prompter().tell("The spectrum was not exported to " + *path + ":\n" + *error,
                           PromptIcon::Stop);
    }
}
