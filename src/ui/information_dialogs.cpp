/*
 * Builds two dialogs for a spectrum's measurement information: CInformation shows
 * SpectrumInformation read-only, and CEditcom edits a MeasurementInformationEdit. Text passes
 * between station text and QString through fromStationText and toStationText. Each field receives
 * its numeric control id as its object name. CEditcom keeps its line edits in fields_, keyed by
 * id. On Ok it writes each field back into edit_ and asks edit_.Accept(). If Accept() fails, the
 * dialog stays open with the failed field focused. The lock button toggles edit_'s lock, and
 * showLock() then refreshes the button text and the scan amplitude field's enabled state.
 */
#include "ui/information_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/read_only_field.h"
#include "ui/station_text.h"
#include "window/spectrum/measurement_information.h"

namespace {

// Thin wrapper so every conversion in this file goes through fromStationText.
QString fromStation(const std::string& text) {
    return fromStationText(text);
}

// Makes a label for one control, named with the control id in decimal and selectable with the
// mouse so its text can be copied.
QLabel* staticText(int control, const std::string& text) {
    auto* label = new QLabel(fromStation(text));
    label->setObjectName(QString::number(control));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

CInformation::CInformation(const SpectrumInformation& information, QWidget* parent)
    : QDialog(parent) {
    using namespace info_ctl;
    setObjectName("143");
    setWindowTitle(SpectrumInformation::kTitle);
    auto* layout = new QVBoxLayout(this);

    auto* sample = new QGroupBox("Sample");
    auto* sampleRows = new QVBoxLayout(sample);
    sampleRows->addWidget(staticText(kSampleName, information.text(kSampleName)));
    sampleRows->addWidget(staticText(kPolarization, information.text(kPolarization)));
    layout->addWidget(sample);

    auto* measurement = new QGroupBox("Measurement");
    auto* grid = new QGridLayout(measurement);
    // Five ids fill the left column in rows 0 to 4 and three fill the right column in rows 0 to 2.
    // The loop bounds below are these array sizes, so adding an id means changing the count too.
    const int left[] = {kScanAmplitude, kScanStep, kChannels, kChannelTime, kScans};
    const int right[] = {kMirrorSpacing, kWavelength, kBeamPower};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(staticText(left[row], information.text(left[row])), row, 0);
    }
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(staticText(right[row], information.text(right[row])), row, 1);
    }
    grid->setHorizontalSpacing(24);
    layout->addWidget(measurement);

    auto* comments = new QGroupBox("Comments");
    auto* commentRows = new QVBoxLayout(comments);
    bool anyComment = false;
    // Trailing CR and LF characters are stripped first, so a comment read as "abc\r\n" shows as
    // "abc" and one holding only "\r\n" counts as empty.
    for (int id : {kFreeComment1, kFreeComment2, kExtraComment1, kExtraComment2}) {
        std::string text = information.text(id);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();  // a free comment keeps the line end it was read with
        }
        QLabel* label = staticText(id, text);
        if (text.empty()) {
            label->hide();  // an empty comment is left blank, not a gap
        }
        commentRows->addWidget(label);
        anyComment = anyComment || !text.empty();
    }
    layout->addWidget(comments);
    // With all four comments empty, the whole Comments group is hidden instead of showing as an
    // empty frame.
    if (!anyComment) {
        comments->hide();
    }

    layout->addWidget(staticText(kFileTime, information.text(kFileTime)));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // The dialog takes the layout's size hint and cannot be resized, so hidden labels and groups
    // leave no space.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CEditcom::CEditcom(MeasurementInformationEdit& edit, QWidget* parent)
    : QDialog(parent), edit_(edit) {
    using namespace info_ctl;
    setObjectName("146");
    setWindowTitle(MeasurementInformationEdit::kTitle);
    auto* layout = new QVBoxLayout(this);

    struct Row {
        int control;
        const char* label;
    };
    // The rows set the form order. Each id keys fields_, so ids must differ; a repeated id would
    // replace the earlier edit in fields_.
    const Row rows[] = {
        {kEditSampleName, "Sample name :"},
        {kPolarization, "Polarization :"},
        {kEditMirrorSpacing, "Mirror spacing (mm) :"},
        {kBeamPower, "Beam power (mW) :"},
        {kEditScanAmplitude, "Scan amplitude (GHz) :"},
        {kEditChannelTime, "Time on each channel (s) :"},
        {kEditWavelength, "Wavelength (nm) :"},
        {kExtraComment1, "Extra comment 1 :"},
        {kExtraComment2, "Extra comment 2 :"},
    };
    auto* form = new QFormLayout;
    for (const Row& row : rows) {
        auto* line = new QLineEdit(fromStation(edit.field(row.control)));
        line->setObjectName(QString::number(row.control));
        line->setValidator(new StationTextValidator(line));
        // A limit of zero sets nothing and leaves QLineEdit's default maximum length in place.
        if (const std::size_t limit = MeasurementInformationEdit::maxLength(row.control)) {
            line->setMaxLength(static_cast<int>(limit));
        }
        // Wide enough for thirty 'M' characters in the edit's font, whatever the current contents.
        line->setMinimumWidth(line->fontMetrics().horizontalAdvance(QString(30, 'M')));
        form->addRow(row.label, line);
        fields_[row.control] = line;
    }
    layout->addLayout(form);

    lock_ = new QPushButton;
    lock_->setObjectName(QString::number(kCalibrationLock));
    // Toggles the lock in edit_ first, then re-reads it, so the button text and the amplitude
    // field follow the model's new state.
    connect(lock_, &QPushButton::clicked, this, [this] {
        edit_.ToggleLock();
        showLock();
    });
    layout->addWidget(lock_, 0, Qt::AlignLeft);

    auto* details = new QGroupBox("File");
    auto* detailRows = new QFormLayout(details);
    // The two free comments appear as read-only line edits under their own captions; every other
    // read-only text becomes a label.
    for (const auto& [control, text] : edit.readOnlyTexts()) {
        if (control == kFreeComment1 || control == kFreeComment2) {
            auto* line = new QLineEdit(fromStation(text));
            line->setObjectName(QString::number(control));
            makeReadOnly(line);
            detailRows->addRow(control == kFreeComment1 ? "Free comment 1 :" : "Free comment 2 :",
                               line);
        } else {
            detailRows->addRow(staticText(control, text));
        }
    }
    layout->addWidget(details);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditcom::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Runs last, after lock_ and fields_ exist. fields_.at() throws if the scan amplitude edit is
    // missing.
    showLock();
}

// Returns nullptr for an id with no edit, so callers can pass any id, including one returned by
// failedField().
QLineEdit* CEditcom::field(int control) const {
    auto it = fields_.find(control);
    return it == fields_.end() ? nullptr : it->second;
}

void CEditcom::showLock() {
    lock_->setText(edit_.lockButtonText());
    fields_.at(info_ctl::kEditScanAmplitude)->setEnabled(edit_.amplitudeEnabled());
}

// Every field is copied into edit_ before Accept() runs, so the check sees the current text. On
// failure, return leaves the dialog open with the offending edit focused and its text selected.
void CEditcom::accept() {
    for (auto& [control, line] : fields_) {
        edit_.field(control) = toStationText(line->text());
    }
    if (!edit_.Accept()) {
        if (QLineEdit* failed = field(edit_.failedField())) {
            failed->setFocus();
            failed->selectAll();
        }
        return;
    }
    QDialog::accept();
}
