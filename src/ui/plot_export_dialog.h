#pragma once

#include <QDialog>

#include "display/plot_style.h"

class QCheckBox;
class QRadioButton;

// How "Save plot as image" draws the figure: print or screen colours, with or without the
// window's status text.
class PlotExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlotExportDialog(const PlotExport& proposed, QWidget* parent = nullptr);
    PlotExport choice() const;

private:
    QRadioButton* print_;
    QRadioButton* screen_;
    QCheckBox* status_;
};
