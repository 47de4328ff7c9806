/*
 * Builds a modeless dialog over a MultipleSV viewer with one row per slot: load button, colour
 * swatch, enabled check, coefficient field with arrows, and autoscale. Each user action is
 * forwarded to the viewer, and refresh() then rewrites every row from the viewer's state. p_ is
 * cleared when the window object is destroyed or the dialog finishes, and from then on every
 * handler does nothing. The dialog deletes itself when closed.
 */
#include "ui/multiple_viewer_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/station_text.h"

namespace {

// Red is in the low byte, then green, then blue. For example, 0x0080FF gives (255, 128, 0).
QColor fromStationColour(int c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Object names carry each control's numeric id in decimal.
QString idName(int id) {
    return QString::number(id);
}

}  // namespace

MultipleViewerDialog::MultipleViewerDialog(MultipleSV& viewer, QObject& window, QWidget* parent)
    : QDialog(parent), p_(&viewer) {
    // The dialog deletes itself when closed, so nothing else may delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setObjectName(idName(MultipleSV::kDialogId));
    setWindowTitle(MultipleSV::kTitle);
    connect(&window, &QObject::destroyed, this, [this] { p_ = nullptr; });

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // This header spans columns 4 and 5, above the coefficient fields and their arrows.
    grid->addWidget(new QLabel("Scaling coefficients"), 0, 4, 1, 2, Qt::AlignHCenter);
    for (int i = 0; i < MultipleSV::kSlots; ++i) {
        buildSlot(grid, i);
    }
    // Only the load-button column takes extra width.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* bottom = new QHBoxLayout;
    showMain_ = new QCheckBox("Show main spectrum as well");
    showMain_->setObjectName(idName(MultipleSV::kShowMain));
    bottom->addWidget(showMain_);
    bottom->addStretch(1);
    bottom->addWidget(new QLabel("(Click on colors to change)"));
    bottom->addStretch(1);
    auto* exit = new QPushButton("Exit");
    exit->setObjectName(idName(MultipleSV::kExit));
    // Buttons are not auto-default, so pressing Enter in a coefficient field does not click a
    // button.
    exit->setAutoDefault(false);
    bottom->addWidget(exit);
    layout->addLayout(bottom);

    connect(showMain_, &QCheckBox::clicked, this, [this](bool on) {
        if (p_) {
            p_->setShowMain(on);
        }
    });
    // accept passes through done(), which tells the viewer to exit.
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
}

void MultipleViewerDialog::buildSlot(QGridLayout* grid, int i) {
    SlotWidgets& w = slots_[static_cast<std::size_t>(i)];
    // Row 0 holds the header, so slot i sits on row i+1 and is labelled i+2. Slot 0 shows as
    // "Spectrum 2".
    const int row = i + 1;
    const std::size_t k = static_cast<std::size_t>(i);
    grid->addWidget(new QLabel(QString("Spectrum %1").arg(i + 2)), row, 0);

    w.load = new QPushButton;
    w.load->setObjectName(idName(MultipleSV::kLoadButtons[k]));
    w.load->setAutoDefault(false);
    w.load->setMinimumWidth(w.load->fontMetrics().horizontalAdvance(QString(24, 'x')));
    grid->addWidget(w.load, row, 1);

    w.colour = new QPushButton;
    w.colour->setObjectName(idName(MultipleSV::kColourButtons[k]));
    w.colour->setAutoDefault(false);
    w.colour->setFixedWidth(w.colour->fontMetrics().horizontalAdvance("MMMM"));
    w.colour->setToolTip("Colour of this spectrum");
    grid->addWidget(w.colour, row, 2);

    w.enabled = new QCheckBox("Enabled");
    w.enabled->setObjectName(idName(MultipleSV::kEnabledChecks[k]));
    grid->addWidget(w.enabled, row, 3);

    w.coefficient = new QLineEdit;
    w.coefficient->setObjectName(idName(MultipleSV::kCoefficientFields[k]));
    w.coefficient->setMaximumWidth(w.coefficient->fontMetrics().horizontalAdvance("0.000000000"));
    grid->addWidget(w.coefficient, row, 4);

    // A bare widget named by the spin id holds the two stacked arrow buttons.
    auto* spin = new QWidget;
    spin->setObjectName(idName(MultipleSV::kSpinControls[k]));
    auto* arrows = new QVBoxLayout(spin);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    w.up = new QToolButton;
    w.up->setObjectName("up");
    w.up->setArrowType(Qt::UpArrow);
    // Holding an arrow repeats clicks, and each repeat is one Spin step.
    w.up->setAutoRepeat(true);
    w.down = new QToolButton;
    w.down->setObjectName("down");
    w.down->setArrowType(Qt::DownArrow);
    w.down->setAutoRepeat(true);
    for (QToolButton* arrow : {w.up, w.down}) {
        // Each arrow is half its natural height plus 2 pixels, so the pair fits about one row.
        arrow->setFixedHeight(arrow->sizeHint().height() / 2 + 2);
        arrows->addWidget(arrow);
    }
    grid->addWidget(spin, row, 5);

    w.autoscale = new QPushButton("autoscale");
    w.autoscale->setObjectName(idName(MultipleSV::kAutoscaleButtons[k]));
    w.autoscale->setAutoDefault(false);
    grid->addWidget(w.autoscale, row, 6);

    // The wrapped action runs only while p_ is set, and then all rows are refreshed.
    auto forward = [this](auto action) {
        return [this, action] {
            if (p_) {
                action(*p_);
                refresh();
            }
        };
    };
    connect(w.load, &QPushButton::clicked, this, forward([i](MultipleSV& v) { v.Load(i); }));
    connect(w.colour, &QPushButton::clicked, this,
            forward([i](MultipleSV& v) { v.ChooseColour(i); }));
    connect(w.enabled, &QCheckBox::clicked, this, [this, i](bool on) {
        if (p_) {
            p_->setEnabled(i, on);
            refresh();
        }
    });
    connect(w.autoscale, &QPushButton::clicked, this,
            forward([i](MultipleSV& v) { v.Autoscale(i); }));
    connect(w.up, &QToolButton::clicked, this, forward([i](MultipleSV& v) { v.Spin(i, 1); }));
    connect(w.down, &QToolButton::clicked, this, forward([i](MultipleSV& v) { v.Spin(i, -1); }));
    // The viewer checks each keystroke. On success every row except this one is refreshed, so the
    // text being typed is not overwritten.
    connect(w.coefficient, &QLineEdit::textEdited, this, [this, i](const QString& text) {
        if (p_ && p_->coefficientEdited(i, toStationText(text))) {
            refresh(i);
        }
    });
    connect(w.coefficient, &QLineEdit::editingFinished, this, [this, i] {
        if (!p_) {
            return;
        }
        QLineEdit* field = slots_[static_cast<std::size_t>(i)].coefficient;
        // editingFinished also fires when focus leaves an untouched field. Only user edits are
        // committed, and clearing the flag ensures each edit is committed once.
        if (!field->isModified()) {
            return;
        }
        field->setModified(false);
        // The field then shows the viewer's resulting text, which may differ from what was typed.
        field->setText(fromStationText(p_->coefficientFinished(i, toStationText(field->text()))));
    });
}

void MultipleViewerDialog::refresh(int editing) {
    if (!p_) {
        return;
    }
    for (int i = 0; i < MultipleSV::kSlots; ++i) {
        const MultipleSV::Slot& s = p_->slot(i);
        SlotWidgets& w = slots_[static_cast<std::size_t>(i)];
        w.load->setText(s.fileName.empty() ? QString("Load spectrum %1 ...").arg(i + 2)
                                           : fromStationText(s.fileName));
        const QColor colour = fromStationColour(p_->colour(i));
        w.colour->setStyleSheet(
            QString("background-color: %1; border: 1px solid gray;").arg(colour.name()));
        w.enabled->setChecked(s.enabled);
        // controlsEnabled gates only the enabled check and autoscale. Load, colour and the
        // coefficient field stay usable.
        w.enabled->setEnabled(s.controlsEnabled);
        w.autoscale->setEnabled(s.controlsEnabled);
        // The row given as editing keeps its field untouched.
        if (i != editing) {
            const QString text = fromStationText(p_->coefficientText(i));
            // Comparing first avoids calling setText needlessly, which would move the cursor and
            // reset the modified flag.
            if (w.coefficient->text() != text) {
                w.coefficient->setText(text);
            }
        }
    }
    showMain_->setChecked(p_->showMain());
}

// Accept, reject and close all end here. Clearing p_ makes Exit run at most once.
void MultipleViewerDialog::done(int result) {
    if (p_) {
        p_->Exit();
        p_ = nullptr;
    }
    QDialog::done(result);
}
