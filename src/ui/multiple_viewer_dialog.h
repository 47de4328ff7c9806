#pragma once

#include <QDialog>
#include <array>

#include "window/spectrum/multiple_viewer.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// Dialog 145 "Multiple spectrum browser", modeless and freed on close: shows the viewer's four
// slots and forwards the clicks. Exit, Cancel (Esc) and the close box end the viewer.
class MultipleViewerDialog final : public QDialog {
    Q_OBJECT
public:
    // `window` is the context: once it is gone the viewer is too, and nothing is forwarded.
    MultipleViewerDialog(MultipleSV& viewer, QObject& window, QWidget* parent);
    void done(int result) override;

private:
    struct SlotWidgets {
        QPushButton* load = nullptr;
        QPushButton* colour = nullptr;
        QCheckBox* enabled = nullptr;
        QLineEdit* coefficient = nullptr;
        QToolButton* up = nullptr;
        QToolButton* down = nullptr;
        QPushButton* autoscale = nullptr;
    };
    void buildSlot(class QGridLayout* grid, int i);
    // Shows the viewer's state; the coefficient field being typed in keeps its text.
    void refresh(int editing = -1);

    MultipleSV* p_;
    std::array<SlotWidgets, MultipleSV::kSlots> slots_{};
    QCheckBox* showMain_ = nullptr;
};
