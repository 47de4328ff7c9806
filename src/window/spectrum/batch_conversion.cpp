/*
 * Converts chosen spectrum files to raw text files beside them, each named with a .txt extension,
 * one file per convertNext call, and keeps a report of each outcome for the summary. Paths are
 * folded into keys, so an output is skipped when it would replace a chosen input or an output
 * already written in this batch. BatchConversionCommand asks for the files and runs the batch,
 * under a progress box once the batch reaches kProgressFrom files. It then shows the summary, with
 * an exclamation icon unless every file was converted.
 */
#include "window/spectrum/batch_conversion.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "spectrum/formatted.h"
#include "window/acquisition/menu_table.h"
#include "window/spectrum/atomic_file.h"
#include "window/spectrum/file_commands.h"
#include "window/spectrum/spectrum_file_check.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// So many files are named in the summary; a message box holds no more.
constexpr std::size_t kListedFiles = 15;

QString qPath(const std::string& path) {
    return QString::fromStdString(path);
}

// Paths come in UTF-8; the window's texts are in the station's 8-bit code page.
std::string shownName(const std::string& path) {
    // Keeps just the name part, converted to Latin-1. Characters outside Latin-1 do not survive
    // the conversion.
    return QFileInfo(qPath(path)).fileName().toLatin1().toStdString();
}

// One key for every name of a file: links resolved, and case folded because a case-blind file
// system calls x.TXT and x.txt one file.
std::string fileKey(const std::string& path) {
    const QFileInfo info(qPath(path));
    // canonicalFilePath resolves links only for a file that exists. A file not yet written gets
    // its cleaned absolute path instead, so a later output can still match it.
    const QString name =
        info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    return name.toLower().toStdString();
}

}  // namespace

BatchConversion::BatchConversion(std::vector<std::string> inputs, FileStructure structure,
                                 double scanAmplitude)
    : inputs_(std::move(inputs)), structure_(std::move(structure)) {
    // Every input is read into this one scratch spectrum in turn. The scan amplitude is set before
    // any file is read.
    scratch_.scanAmplitude = scanAmplitude;
    for (const std::string& input : inputs_) {
        // All input keys are taken before the first conversion, so an output that names any chosen
        // file is refused, even a file not reached yet.
        inputKeys_.insert(fileKey(input));
    }
    reports_.reserve(inputs_.size());
}

// Replaces the last extension with .txt: "a/b.dat" gives "a/b.txt". "a.b/c" gives "a.b/c.txt",
// because the period is not inside the name, and ".DAT" gives ".DAT.txt".
std::string BatchConversion::rawPathFor(const std::string& input) {
    const std::size_t slash = input.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t period = input.find_last_of('.');
    if (period == std::string::npos || period <= nameStart) {
        return input + ".txt";  // no extension to replace (".DAT" alone is a name)
    }
    return input.substr(0, period) + ".txt";
}

std::string BatchConversion::next() const {
    return finished() ? std::string() : inputs_[done()];
}

// Converts one input and tells whether any are left. Once finished, it returns false without doing
// anything, which ends either loop in Convert.
bool BatchConversion::convertNext() {
    if (!finished()) {
        reports_.push_back(convert(inputs_[done()]));
    }
    return !finished();
}

BatchConversion::FileReport BatchConversion::convert(const std::string& input) {
    FileReport report{input, rawPathFor(input), Outcome::Converted, {}};
    const std::string outputKey = fileKey(report.output);
    // An input already named with .txt maps onto itself and is skipped here.
    if (inputKeys_.count(outputKey) != 0) {
        report.outcome = Outcome::Skipped;
        report.why = "Skipped: its raw file " + shownName(report.output) +
                     " would replace one of the chosen files.";
        return report;
    }
    // Inputs such as a.dat and a.spc share a.txt, and only the first of them is converted.
    if (outputKeys_.count(outputKey) != 0) {
        report.outcome = Outcome::Skipped;
        report.why = "Skipped: its raw file " + shownName(report.output) +
                     " was already written for another chosen file.";
        return report;
    }
    if (auto failure = readSpectrumFile(input, structure_, scratch_)) {
        report.outcome = Outcome::Failed;
        report.why = *failure;
        return report;
    }
    std::string raw;
    scratch_.WriteRawToFile(raw);
    if (const auto failure = writeFileAtomically(report.output, raw)) {
        report.outcome = Outcome::Failed;
        report.why =
            "Its raw file " + shownName(report.output) + " cannot be written (" + *failure + ").";
        return report;
    }
    // The key is recorded only after a successful write, so a later input may still use an output
    // that failed.
    outputKeys_.insert(outputKey);
    return report;
}

int BatchConversion::converted() const {
    return static_cast<int>(std::count_if(reports_.begin(), reports_.end(), [](const auto& r) {
        return r.outcome == Outcome::Converted;
    }));
}

std::string BatchConversion::summary(bool cancelled) const {
    std::string text = formatted("Successfully converted %d files out of %d", converted(),
                                 static_cast<int>(total()));
    std::size_t listed = 0;
    std::size_t unlisted = 0;
    for (const FileReport& report : reports_) {
        if (report.outcome == Outcome::Converted) {
            continue;
        }
        // At most kListedFiles failed or skipped files are named, and the rest are only counted:
        // 20 of them list 15, then "... and 5 more".
        if (listed == kListedFiles) {
            ++unlisted;
            continue;
        }
        text += (listed == 0 ? "\n\nNot converted:\n" : "\n");
        text += shownName(report.input) + ": " + report.why;
        ++listed;
    }
    if (unlisted > 0) {
        text += formatted("\n... and %d more", static_cast<int>(unlisted));
    }
    // Only a batch that stopped early reports the inputs it left alone.
    if (cancelled && !finished()) {
        text += formatted("\n\nCancelled: %d files were left as they were, without raw files.",
                          static_cast<int>(total() - done()));
    }
    return text;
}

BatchConversionCommand::BatchConversionCommand(CSpectrumwnd& window) : w_(window) {
    w_.addCommand(cmd::kConvertToRaw, [this] { Convert(); });
}

void BatchConversionCommand::Convert() {
    if (!menuItemState(cmd::kConvertToRaw, w_.flags()).enabled) {
        return;  // the menu greys it out; another way in is held to the same rule
    }
    const std::string& ext = w_.settings().fileStructure.defaultExt;
    const auto files = w_.dialogs().openFiles(kTitle, w_.fileCommands().spectrumFilter(), ext);
    // A cancelled chooser or an empty selection does nothing.
    if (!files || files->empty()) {
        return;
    }
    BatchConversion batch(*files, w_.settings().fileStructure, w_.state().spectrum().scanAmplitude);
    bool cancelled = false;
    if (batch.total() >= kProgressFrom) {
        // A false return from runWithProgress is taken as a cancel.
        cancelled = !w_.view().runWithProgress(
            kProgressTitle, static_cast<int>(batch.total()),
            [&batch] { return "Converting " + shownName(batch.next()); },
            [&batch] { return batch.convertNext(); });
    } else {
        while (batch.convertNext()) {
        }
    }
    // Skipped files count against allConverted as well as failed ones.
    const bool allConverted = batch.converted() == static_cast<int>(batch.total());
    w_.prompter().tell(batch.summary(cancelled),
                       allConverted ? PromptIcon::Information : PromptIcon::Exclamation);
}
