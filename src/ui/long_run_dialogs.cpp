/*
 * Qt dialogs for three long-running station tasks: each builds its widgets from a presenter's
 * fields and constants, names them by numeric control id, and hands what the user entered back to
 * the presenter. The modeless sequence and linearity dialogs set the presenter's `changed`
 * callback to their refresh(), and until detach() clears that callback and their pointer, closing
 * the window is passed to the presenter instead of closing. The reference-monitor dialog closes
 * with acceptance only when the presenter's OnOK accepts the fields. LinearityPlot reads its
 * results through a reference to the dialog's pointer, so it sees that pointer become null.
 */
#include "ui/long_run_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "display/linearity_plot.h"
#include "ui/canvas/qpainter_canvas.h"
#include "ui/station_text.h"
#include "window/acquisition/auto_mode.h"
#include "window/acquisition/linearity.h"
#include "window/acquisition/reference_monitor.h"

namespace {

// The object name is the control id in decimal, so id 12 gives "12"; widgets can then be found by
// the same numbers the presenters use.
QString idName(int id) {
    return QString::number(id);
}

QLineEdit* edit(int id, const std::string& text) {
    auto* e = new QLineEdit(QString::fromStdString(text));
    e->setObjectName(idName(id));
    return e;
}

QCheckBox* check(int id, const char* caption, bool on) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(idName(id));
    c->setChecked(on);
    return c;
}

// Not auto-default, so a button that merely has focus does not take Enter; only a button
// explicitly made the default does.
QPushButton* button(int id, const char* caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(idName(id));
    b->setAutoDefault(false);
    return b;
}

std::string text(const QLineEdit* e) {
    return e->text().toStdString();
}

}  // namespace

AutoModeDialog::AutoModeDialog(CAutoModeWindow& sequence, QWidget* parent)
    : QDialog(parent), p_(&sequence) {
    using W = CAutoModeWindow;
    // Deleted by Qt once it really closes, which happens only after detach() has cleared p_, since
    // closeEvent ignores every earlier close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setObjectName(idName(W::kDialogId));
    setWindowTitle(W::kTitle);
    const W::Fields& f = sequence.fields();
    auto* form = new QFormLayout;
    measurements_ = edit(W::kMeasurements, f.measurements);
    cycles_ = edit(W::kCycles, f.cycles);
    wait_ = edit(W::kWait, f.wait);
    startNumber_ = edit(W::kStartNumber, f.startNumber);
    form->addRow(W::kMeasurementsLabel, measurements_);
    form->addRow(W::kCyclesLabel, cycles_);
    form->addRow(W::kWaitLabel, wait_);
    form->addRow(W::kStartNumberLabel, startNumber_);
    raw_ = check(W::kRaw, W::kRawCaption, f.raw);
    disableBackup_ = check(W::kDisableBackup, W::kDisableBackupCaption, f.disableBackup);
    activity_ = new QLabel;
    activity_->setObjectName(idName(W::kActivity));
    activity_->setFrameShape(QFrame::StyledPanel);
    // Sized for the longest activity text a run shows, so the label does not resize the dialog
    // while the sequence updates it.
    activity_->setMinimumWidth(activity_->fontMetrics().horizontalAdvance(
        "status : performing cycle 100000 of 100000, acquisition 100 of 100"));
    start_ = button(W::kStart, "start");
    start_->setDefault(true);
    close_ = button(W::kClose, "close");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(raw_);
    layout->addWidget(disableBackup_);
    layout->addWidget(activity_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    // Replaces any earlier callback; from here the presenter repaints this dialog whenever its
    // state changes, until detach() resets it.
    sequence.changed = [this] { refresh(); };
    // The fields are copied into the presenter before OnStart, so the sequence starts with what is
    // on screen, not with the values the dialog opened with.
    connect(start_, &QPushButton::clicked, this, [this] {
        if (p_) {
            takeFields();
            p_->OnStart();
        }
    });
    connect(close_, &QPushButton::clicked, this, [this] {
        if (p_) {
            takeFields();
            p_->OnCloseOrAbort();
        }
    });
    refresh();
}

// Copies every edit and check box into the presenter's fields; callers check p_ first, since it is
// dereferenced unchecked.
void AutoModeDialog::takeFields() {
    CAutoModeWindow::Fields& f = p_->fields();
    f.measurements = text(measurements_);
    f.cycles = text(cycles_);
    f.wait = text(wait_);
    f.startNumber = text(startNumber_);
    f.raw = raw_->isChecked();
    f.disableBackup = disableBackup_->isChecked();
}

// While the sequence runs, fieldsEnabled() is false and all inputs and start are disabled; the
// close button's caption comes from the presenter, so one button can serve as close or abort.
void AutoModeDialog::refresh() {
    if (!p_) {
        return;
    }
    const bool idle = p_->fieldsEnabled();
    for (QWidget* w : {static_cast<QWidget*>(measurements_), static_cast<QWidget*>(cycles_),
                       static_cast<QWidget*>(wait_), static_cast<QWidget*>(startNumber_),
                       static_cast<QWidget*>(raw_), static_cast<QWidget*>(disableBackup_),
                       static_cast<QWidget*>(start_)}) {
        w->setEnabled(idle);
    }
    close_->setText(p_->closeCaption());
    activity_->setText(QString::fromStdString(p_->activity()));
}

// Called when the sequence's owner ends it: clearing the callback stops the presenter from calling
// into a dialog about to be deleted, and with p_ null the close() below takes QDialog's path and
// really closes.
void AutoModeDialog::detach() {
    if (p_) {
        p_->changed = nullptr;
    }
    p_ = nullptr;
    close();
}

void AutoModeDialog::closeEvent(QCloseEvent* event) {
    if (p_) {
        // As the close/abort button: a running sequence is aborted and the dialog stays.
        event->ignore();
        takeFields();
        p_->OnCloseOrAbort();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape goes through close() and so through closeEvent, where a live sequence gets OnCloseOrAbort
// instead of the dialog simply hiding.
void AutoModeDialog::reject() {
    close();
}

// Holds the presenter by reference and does not bind its changed callback; the fields are read
// once here and written back only in accept().
ReferenceMonitorDialog::ReferenceMonitorDialog(CReferenceMonitorConfig& config, QWidget* parent)
    : QDialog(parent), p_(config) {
    using C = CReferenceMonitorConfig;
    setObjectName(idName(C::kDialogId));
    setWindowTitle(C::kTitle);
    file_ = new QLabel(QString::fromStdString(config.fields().fileName));
    file_->setObjectName(idName(C::kFileName));
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* choose = button(C::kChooseFile, C::kChooseFileCaption);
    timestamp_ = check(C::kTimestamp, C::kTimestampCaption, config.fields().timestamp);
    interval_ = edit(C::kSaveInterval, config.fields().saveInterval);
    channels_ = edit(C::kChannels, config.fields().channels);
    auto* start = new QPushButton("Start");
    // Named "1" and "2" by hand, the ids the presenter expects for confirm and cancel.
    start->setObjectName("1");  // IDOK
    start->setDefault(true);
    auto* cancel = button(2, "Cancel");  // IDCANCEL

    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(choose);
    layout->addLayout(fileRow);
    layout->addWidget(timestamp_);
    auto* form = new QFormLayout;
    form->addRow(C::kSaveIntervalLabel, interval_);
    form->addRow(C::kChannelsLabel, channels_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // The presenter chooses the file and stores it in its fields; the label is then reread from
    // those fields, so a cancelled choice leaves the old name.
    connect(choose, &QPushButton::clicked, this, [this] {
        p_.OnChooseFile();
        file_->setText(QString::fromStdString(p_.fields().fileName));
    });
    connect(start, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// On refusal the dialog stays open and selects the field the presenter names; any failed control
// other than the save interval is taken to be the channels field.
void ReferenceMonitorDialog::accept() {
    p_.fields().timestamp = timestamp_->isChecked();
    p_.fields().saveInterval = text(interval_);
    p_.fields().channels = text(channels_);
    if (p_.OnOK()) {
        QDialog::accept();
    } else if (p_.failedControl() == CReferenceMonitorConfig::kSaveInterval) {
        interval_->setFocus();
        interval_->selectAll();
    } else {
        channels_->setFocus();
        channels_->selectAll();
    }
}

// Keeps a reference to the dialog's pointer rather than a copy, so when detach() nulls that
// pointer the next paint shows no bars.
LinearityPlot::LinearityPlot(const CLinearityAnalysisWindow*& results, QWidget* parent)
    : QWidget(parent), results_(results) {
    setObjectName(idName(CLinearityAnalysisWindow::kPlot));
    setMinimumSize(320, 180);
}

void LinearityPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    // A static empty vector gives PaintLinearity a valid reference when there are no results, so
    // it paints an empty plot.
    static const std::vector<float> none;
    PaintLinearity(canvas, results_ ? results_->deviations() : none, 0, 0, width(), height());
}

// results_ and p_ point at the same presenter: results_ is the read-only view the plot reads, p_
// the one that receives calls.
LinearityDialog::LinearityDialog(CLinearityAnalysisWindow& results, QWidget* parent)
    : QDialog(parent), results_(&results), p_(&results) {
    using L = CLinearityAnalysisWindow;
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setObjectName(idName(L::kDialogId));
    setWindowTitle(L::kTitle);
    auto* instructions = new QLabel(L::kInstructions);
    instructions->setWordWrap(true);
    auto* advice = new QLabel(L::kTrimmerAdvice);
    advice->setWordWrap(true);
    peaks_ = new QLabel;
    peaks_->setObjectName(idName(L::kPeaks));
    calibration_ = new QLabel("0");
    calibration_->setObjectName(idName(L::kCalibration));
    // Receives a reference to the member results_, which lives as long as this dialog and
    // therefore as long as its child plot.
    plot_ = new LinearityPlot(results_, this);
    auto* close = button(L::kClose, "Close");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instructions);
    auto* form = new QFormLayout;
    form->addRow("Peaks found :", peaks_);
    form->addRow(L::kCalibrationLabel, calibration_);
    layout->addLayout(form);
    layout->addWidget(plot_, 1);
    layout->addWidget(advice);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    results.changed = [this] { refresh(); };
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    refresh();
}

void LinearityDialog::refresh() {
    if (!p_) {
        return;
    }
    peaks_->setText(QString::fromStdString(p_->peaksText()));
    calibration_->setText(QString::number(p_->calibration()));
    // update() only schedules a repaint; the plot then reads the deviations through results_.
    plot_->update();
}

// Nulls both pointers before closing, so the plot paints empty and closeEvent lets the dialog
// close and be deleted.
void LinearityDialog::detach() {
    if (p_) {
        p_->changed = nullptr;
    }
    p_ = nullptr;
    results_ = nullptr;
    close();
}

void LinearityDialog::closeEvent(QCloseEvent* event) {
    if (p_) {
        // The window ends the analysis and then closes this dialog through detach().
        event->ignore();
        p_->OnClose();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape is routed through closeEvent, so a live analysis is ended by the presenter instead of the
// dialog hiding on its own.
void LinearityDialog::reject() {
    close();
}
