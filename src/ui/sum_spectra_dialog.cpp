/*
 * Edits the settings of a CSumspectra presenter that combines spectrum A and spectrum B. The load
 * buttons and the operation button act on the presenter at once, and refresh redraws the file
 * names, summaries and operation from it. The check boxes and comment radio buttons are copied in
 * at construction and written back only on OK. OnOK then decides whether the dialog closes.
 */
#include "ui/sum_spectra_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/station_text.h"
#include "window/spectrum/spectrum_arithmetic.h"

namespace {

// Returns the widget with its own type, so it can be named in the same expression that stores it.
template <class W>
W* named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace

CSumspectraDialog::CSumspectraDialog(CSumspectra& presenter, QWidget* parent)
    : QDialog(parent), p_(presenter) {
    setObjectName(QString::number(CSumspectra::kDialogId));
    setWindowTitle(CSumspectra::kTitle);
    auto* layout = new QVBoxLayout(this);
    auto* consistency = new QLabel(CSumspectra::kConsistency);
    consistency->setWordWrap(true);
    layout->addWidget(consistency);

    auto* spectra = new QGridLayout;
    loadA_ = named(new QPushButton, CSumspectra::kLoadA);
    loadB_ = named(new QPushButton, CSumspectra::kLoadB);
    summaryA_ = named(new QLabel, CSumspectra::kSummaryA);
    summaryB_ = named(new QLabel, CSumspectra::kSummaryB);
    operation_ = named(new QPushButton, CSumspectra::kOperation);
    operation_->setCheckable(true);
    // The fixed width keeps the button from changing size when its caption changes.
    operation_->setFixedWidth(operation_->fontMetrics().horizontalAdvance("MMM") + 16);
    // Room for the summary of the widest spectrum, so the dialog does not jump on a load.
    for (QLabel* summary : {summaryA_, summaryB_}) {
        summary->setMinimumWidth(
            summary->fontMetrics().horizontalAdvance("1024 chn, 9999.9 GHz scan"));
    }
    spectra->addWidget(new QLabel("Spectrum A"), 0, 0);
    spectra->addWidget(loadA_, 0, 1);
    spectra->addWidget(summaryA_, 0, 2);
    // The operation button sits in the row between spectrum A and spectrum B.
    spectra->addWidget(operation_, 1, 1, Qt::AlignHCenter);
    spectra->addWidget(new QLabel("Spectrum B"), 2, 0);
    spectra->addWidget(loadB_, 2, 1);
    spectra->addWidget(summaryB_, 2, 2);
    spectra->setColumnStretch(1, 1);
    layout->addLayout(spectra);

    layout->addWidget(new QLabel(CSumspectra::kActions));
    putOnMain_ = named(new QCheckBox(CSumspectra::kPutOnMainText), CSumspectra::kPutOnMain);
    saveSpectrum_ =
        named(new QCheckBox(CSumspectra::kSaveSpectrumText), CSumspectra::kSaveSpectrum);
    saveRaw_ = named(new QCheckBox(CSumspectra::kSaveRawText), CSumspectra::kSaveRaw);
    for (QCheckBox* box : {putOnMain_, saveSpectrum_, saveRaw_}) {
        layout->addWidget(box);
    }

    auto* comments = new QGroupBox("Comments from");
    auto* commentRow = new QHBoxLayout(comments);
    blank_ = named(new QRadioButton("Blank"), CSumspectra::kBlank);
    fromA_ = named(new QRadioButton("spectrum A"), CSumspectra::kFromA);
    fromB_ = named(new QRadioButton("spectrum B"), CSumspectra::kFromB);
    for (QRadioButton* radio : {blank_, fromA_, fromB_}) {
        commentRow->addWidget(radio);
    }
    layout->addWidget(comments);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton("OK");
    // OK and Cancel are named 1 and 2, in the same numeric naming as the other controls.
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("2");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(loadA_, &QPushButton::clicked, this, [this] { load(CSumspectra::A); });
    connect(loadB_, &QPushButton::clicked, this, [this] { load(CSumspectra::B); });
    // The operation changes on the presenter immediately, not on OK, so Cancel does not undo it or
    // a load.
    connect(operation_, &QPushButton::clicked, this, [this] {
        p_.toggleOperation();
        refresh();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    putOnMain_->setChecked(p_.putOnMain);
    saveSpectrum_->setChecked(p_.saveSpectrum);
    saveRaw_->setChecked(p_.saveRaw);
    // A source that is none of the three leaves every radio unchecked; accept then reads that as
    // Blank.
    blank_->setChecked(p_.source == CommentSource::Blank);
    fromA_->setChecked(p_.source == CommentSource::SpectrumA);
    fromB_->setChecked(p_.source == CommentSource::SpectrumB);
    refresh();
}

void CSumspectraDialog::refresh() {
    loadA_->setText(fromStationText(p_.fileName(CSumspectra::A)));
    loadB_->setText(fromStationText(p_.fileName(CSumspectra::B)));
    summaryA_->setText(fromStationText(p_.summary(CSumspectra::A)));
    summaryB_->setText(fromStationText(p_.summary(CSumspectra::B)));
    operation_->setChecked(p_.subtraction());
    operation_->setText(QString::fromStdString(p_.operationCaption()));
}

// Any side other than A loads B.
void CSumspectraDialog::load(int side) {
    p_.Load(side == CSumspectra::A ? CSumspectra::A : CSumspectra::B);
    refresh();
}

// The choices reach the presenter before OnOK, so it can judge them. They stay written even when
// OnOK returns false and the dialog stays open.
void CSumspectraDialog::accept() {
    p_.putOnMain = putOnMain_->isChecked();
    p_.saveSpectrum = saveSpectrum_->isChecked();
    p_.saveRaw = saveRaw_->isChecked();
    p_.source = fromA_->isChecked()   ? CommentSource::SpectrumA
                : fromB_->isChecked() ? CommentSource::SpectrumB
                                      : CommentSource::Blank;
    if (p_.OnOK()) {
        QDialog::accept();
    }
}
