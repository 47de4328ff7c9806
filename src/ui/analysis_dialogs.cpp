/*
 * Builds three dialogs and a small arrow widget that lay out controls and forward everything to
 * their station objects: CQuickfit, CAppend and CQuickCalibration. Those objects do the validation
 * and compute the texts, and the dialogs only show those texts back. Each control's object name is
 * its control number, so controls can be found by number. QuickFitDialog is modeless and deletes
 * itself on close; it links to CQuickfit through two callbacks that detach() clears. The two modal
 * dialogs stay open when their station object refuses the input, and put the focus back in the
 * rejected field.
 */
#include "ui/analysis_dialogs.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/prompter.h"
#include "ui/station_text.h"
#include "window/analysis/append_confirmation.h"
#include "window/analysis/calibration_part.h"
#include "window/analysis/quick_fit_part.h"
#include "window/field_rules.h"

namespace {

// The button is named by its control number. Auto-default is turned off so that Enter does not go
// to whichever button last had focus.
QPushButton* button(const QString& text, int id) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// ---- quick fit results

QuickFitDialog::QuickFitDialog(CQuickfit& results, QWidget* parent)
    : QDialog(parent), results_(&results) {
    // The dialog itself is named by its dialog number, the same way its controls are named by
    // theirs.
    setObjectName(QString::number(CQuickfit::kDialogId));
    setWindowTitle(CQuickfit::kTitle);
    // Closing deletes the dialog, and its destructor runs detach(). That is why the callbacks set
    // below never outlive the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    cycles_ = new QLabel;
    cycles_->setObjectName(QString::number(CQuickfit::kCycles));
    chiSquare_ = new QLabel;
    chiSquare_->setObjectName(QString::number(CQuickfit::kChiSquare));
    layout->addWidget(cycles_);
    layout->addWidget(chiSquare_);

    auto* group = new QGroupBox("Parameters obtained : ");
    auto* groupLayout = new QVBoxLayout(group);
    parameters_ = new QLabel;
    parameters_->setObjectName(QString::number(CQuickfit::kParameters));
    // The texts line up their numbers in fixed-width columns.
    parameters_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    parameters_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    groupLayout->addWidget(parameters_);
    layout->addWidget(group);

    auto* row = new QHBoxLayout;
    add_ = button("&Add to graph.txt", CQuickfit::kAddToGraph);
    auto* again = button("&Fit another", CQuickfit::kFitAnother);
    auto* closeButton = button("&Close", CQuickfit::kClose);
    closeButton->setDefault(true);
    row->addWidget(add_);
    row->addWidget(again);
    row->addStretch();
    row->addWidget(closeButton);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // results_ is null once the dialog has detached, so a click that arrives after that does
    // nothing.
    connect(add_, &QPushButton::clicked, this, [this] {
        if (results_) {
            results_->AddToGraph();
        }
    });
    connect(again, &QPushButton::clicked, this, [this] {
        if (results_) {
            results_->FitAnother();
        }
    });
    connect(closeButton, &QPushButton::clicked, this, &QuickFitDialog::reject);

    // Both callbacks capture this. detach() resets them, both in the destructor and when the
    // window closes, so CQuickfit is never left calling into a deleted dialog.
    results.changed = [this] { showTexts(); };
    results.closeWindow = [this] {
        // detach() comes first so that the closeEvent triggered by close() finds results_ null and
        // does not call Close() back into results that are already closing.
        detach();
        close();
    };
    showTexts();
}

QuickFitDialog::~QuickFitDialog() {
    detach();
}

void QuickFitDialog::detach() {
    if (results_) {
        results_->changed = nullptr;
        results_->closeWindow = nullptr;
        results_ = nullptr;
    }
}

void QuickFitDialog::showTexts() {
    if (!results_) {
        return;
    }
    const quickfit::Texts& t = results_->texts();
    cycles_->setText(fromStationText(t.cycles));
    chiSquare_->setText(fromStationText(t.chiSquare));
    // Without its last line end the group box keeps no empty line at the bottom.
    QString parameters = fromStationText(t.parameters);
    if (parameters.endsWith('\n')) {
        parameters.chop(1);
    }
    parameters_->setText(parameters);
    // Whether Add is allowed is asked again on every refresh, so the button follows the results'
    // state.
    add_->setEnabled(results_->addEnabled());
}

// Escape and the Close button both go to the results when attached. Their Close() comes back
// through closeWindow, which detaches and then closes. Once detached, this falls back to a plain
// reject.
void QuickFitDialog::reject() {
    if (results_) {
        results_->Close();  // closes this window through closeWindow
    } else {
        QDialog::reject();
    }
}

void QuickFitDialog::closeEvent(QCloseEvent* event) {
    // The close box: the results learn it here, since a close() from inside this event would
    // be dropped.
    if (CQuickfit* results = results_) {
        // Detaching before Close() clears closeWindow, so the results cannot start a second
        // close() from inside this event.
        detach();
        results->Close();
    }
    QDialog::closeEvent(event);
}

// ---- GRAPH.TXT parameter

AppendDialog::AppendDialog(CAppend& append, Prompter& prompter, QWidget* parent)
    : QDialog(parent), append_(append), prompter_(prompter) {
    setObjectName(QString::number(CAppend::kDialogId));
    setWindowTitle(CAppend::kTitle);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(CAppend::kText);
    text->setWordWrap(true);
    // Gives the wrapped text a minimum width of forty 'x' characters, so it is not squeezed into a
    // tall, narrow column.
    text->setMinimumWidth(text->fontMetrics().horizontalAdvance(QString(40, 'x')));
    layout->addWidget(text);
    field_ = new QLineEdit(fromStationText(append.text()));
    field_->setObjectName("parameter");
    // The field starts with the current text fully selected, so typing replaces it.
    field_->selectAll();
    layout->addWidget(field_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &AppendDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void AppendDialog::accept() {
    // The field's text is stored before accept() runs, so the check applies to what the operator
    // typed. A refusal comes back through the callback as an exclamation box. The dialog then
    // stays open with the field selected.
    append_.setText(toStationText(field_->text()));
    if (!append_.accept(
            [this](const char* message) { prompter_.tell(message, PromptIcon::Exclamation); })) {
        field_->setFocus();
        field_->selectAll();
        return;
    }
    QDialog::accept();
}

// ---- quick calibration

UpDown::UpDown(int highest, QWidget* parent) : QWidget(parent), highest_(highest) {
    // With no margins and no spacing, the two 18×12 arrows stack into an 18×24 column beside the
    // edit.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton;
    up->setArrowType(Qt::UpArrow);
    // Holding an arrow repeats its clicked signal, and each repeat is one step.
    up->setAutoRepeat(true);
    up->setObjectName("up");
    auto* down = new QToolButton;
    down->setArrowType(Qt::DownArrow);
    down->setAutoRepeat(true);
    down->setObjectName("down");
    for (QToolButton* b : {up, down}) {
        b->setFixedSize(18, 12);
        // The arrows never take focus, so the caret stays in the edit beside them.
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { step(1); });
    connect(down, &QToolButton::clicked, this, [this] { step(-1); });
}

void UpDown::setPosition(int position) {
    // Clamps silently and emits nothing. With highest 10, setPosition(15) gives 10. Because no
    // signal is emitted, syncing from a typed value does not loop back into the calibration.
    position_ = std::clamp(position, 0, highest_);
}

void UpDown::step(int delta) {
    // Emits only on a real change. At position 0, step(-1) clamps back to 0 and sends no signal.
    const int next = std::clamp(position_ + delta, 0, highest_);
    if (next != position_) {
        position_ = next;
        Q_EMIT positionChanged(position_);
    }
}

QuickCalibrationDialog::QuickCalibrationDialog(CQuickCalibration& calibration, Prompter& prompter,
                                               QWidget* parent)
    : QDialog(parent), calibration_(calibration), prompter_(prompter) {
    using Q = CQuickCalibration;
    setObjectName(QString::number(Q::kDialogId));
    setWindowTitle(Q::kTitle);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;

    auto makeField = [](int id, double value) {
        // Each field starts from the calibration's value formatted by FieldReader, and is at least
        // ten digits wide.
        auto* line = new QLineEdit(QString::fromStdString(FieldReader::formatNumber(value)));
        line->setObjectName(QString::number(id));
        line->setMinimumWidth(line->fontMetrics().horizontalAdvance(QString(10, '0')));
        return line;
    };
    auto withArrows = [](QLineEdit* line, UpDown* arrows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(line);
        if (arrows) {
            row->addWidget(arrows);
        } else {
            // A row without arrows gets 20 pixels of spacing instead: the arrows' 18 plus the
            // row's 2 of spacing. This keeps the wavelength field as wide as the two above it.
            row->addSpacing(20);
        }
        return row;
    };
    spacing_ = makeField(Q::kMirrorSpacingField, calibration.mirrorSpacing());
    scan_ = makeField(Q::kScanField, calibration.scan());
    wavelength_ = makeField(Q::kWavelengthField, calibration.wavelength());
    spacingArrows_ = new UpDown(Q::kSpacingPositions);
    spacingArrows_->setObjectName(QString::number(Q::kMirrorSpacingSpin));
    spacingArrows_->setPosition(calibration.mirrorSpacingPosition());
    scanArrows_ = new UpDown(Q::kScanPositions);
    scanArrows_->setObjectName(QString::number(Q::kScanSpin));
    scanArrows_->setPosition(calibration.scanPosition());
    form->addRow("Mirror spacing (mm) :", withArrows(spacing_, spacingArrows_));
    form->addRow("Mirror scan amplitude (nm) :", withArrows(scan_, scanArrows_));
    form->addRow("Laser wavelength (nm) :", withArrows(wavelength_, nullptr));
    layout->addLayout(form);

    result_ = new QLabel;
    result_->setObjectName(QString::number(Q::kResultText));
    layout->addWidget(result_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QuickCalibrationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // textEdited fires only for the operator's typing, not for setText. So the setText calls in
    // the arrow handlers below do not bounce back into mirrorSpacingEdited or scanEdited.
    connect(spacing_, &QLineEdit::textEdited, this, [this](const QString& text) {
        calibration_.mirrorSpacingEdited(text.toStdString());
        // After an edit, the arrows are moved to wherever the calibration places the typed value.
        // setPosition emits nothing, so this does not step again.
        spacingArrows_->setPosition(calibration_.mirrorSpacingPosition());
        showResult();
    });
    connect(scan_, &QLineEdit::textEdited, this, [this](const QString& text) {
        calibration_.scanEdited(text.toStdString());
        scanArrows_->setPosition(calibration_.scanPosition());
        showResult();
    });
    connect(wavelength_, &QLineEdit::textEdited, this, [this](const QString& text) {
        calibration_.wavelengthEdited(text.toStdString());
        showResult();
    });
    // An arrow step sets the position in the calibration, then rewrites the field from the value
    // the calibration derives for that position.
    connect(spacingArrows_, &UpDown::positionChanged, this, [this](int position) {
        calibration_.setMirrorSpacingPosition(position);
        spacing_->setText(
            QString::fromStdString(FieldReader::formatNumber(calibration_.mirrorSpacing())));
        showResult();
    });
    connect(scanArrows_, &UpDown::positionChanged, this, [this](int position) {
        calibration_.setScanPosition(position);
        scan_->setText(QString::fromStdString(FieldReader::formatNumber(calibration_.scan())));
        showResult();
    });
    // The result line is filled once here. After that, each edit or step refreshes it.
    showResult();
}

// Maps a control number to its field, so a failure reported by number can be focused. Any other
// number gives null.
QLineEdit* QuickCalibrationDialog::field(int control) const {
    using Q = CQuickCalibration;
    switch (control) {
        case Q::kMirrorSpacingField:
            return spacing_;
        case Q::kScanField:
            return scan_;
        case Q::kWavelengthField:
            return wavelength_;
        default:
            return nullptr;
    }
}

UpDown* QuickCalibrationDialog::upDown(int control) const {
    return control == CQuickCalibration::kMirrorSpacingSpin ? spacingArrows_
           : control == CQuickCalibration::kScanSpin        ? scanArrows_
                                                            : nullptr;
}

void QuickCalibrationDialog::showResult() {
    result_->setText(fromStationText(calibration_.resultText()));
}

void QuickCalibrationDialog::accept() {
    // The three fields are passed exactly as typed. On refusal, the field named by failedField()
    // gets the focus with its text selected, and the dialog stays open. An unknown number focuses
    // nothing.
    if (!calibration_.Accept(prompter_, spacing_->text().toStdString(), scan_->text().toStdString(),
                             wavelength_->text().toStdString())) {
        if (QLineEdit* failed = field(calibration_.failedField())) {
            failed->setFocus();
            failed->selectAll();
        }
        return;
    }
    QDialog::accept();
}
