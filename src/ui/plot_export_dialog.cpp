/*
 * Shows a proposed PlotExport as a pair of colour radio buttons and a status check box, and choice
 * reads those controls back as a PlotExport.
 */
#include "ui/plot_export_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

PlotExportDialog::PlotExportDialog(const PlotExport& proposed, QWidget* parent)
    : QDialog(parent),
      print_(new QRadioButton("&Print: white background, black axes and text")),
      screen_(new QRadioButton("&Screen: the window's colours")),
      status_(new QCheckBox("Include the s&tatus text")) {
    setWindowTitle("Save plot as image");
    auto* colours = new QGroupBox("Colours");
    auto* choices = new QVBoxLayout(colours);
    // Both radio buttons sit in one group box and exclude each other, so exactly one is checked.
    choices->addWidget(print_);
    choices->addWidget(screen_);
    (proposed.printStyle ? print_ : screen_)->setChecked(true);
    status_->setChecked(proposed.statusLine);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(colours);
    layout->addWidget(status_);
    layout->addWidget(buttons);
}

// Print colours are read from print_ alone, since screen_ is its exclusive partner.
PlotExport PlotExportDialog::choice() const {
    return PlotExport{print_->isChecked(), status_->isChecked()};
}
