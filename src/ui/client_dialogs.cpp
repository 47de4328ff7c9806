/*
 * Builds the client connection dialog from the ids, texts and address history of a
 * ClientConnectionDialog. When Connect is pressed, it hands the typed address, the control
 * checkbox and the refresh text to that dialog's OnOK. The window closes only when OnOK returns
 * true. Otherwise the control the presenter names through focusedControl gets the focus with its
 * text selected, so the operator can type over it.
 */
#include "ui/client_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "window/network/client_connection.h"

ClientConnectionWidget::ClientConnectionWidget(ClientConnectionDialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog) {
    using D = ClientConnectionDialog;
    // Each widget's object name is its numeric id written in decimal.
    setObjectName(QString::number(D::kDialogId));
    setWindowTitle(D::kTitle);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;

    address_ = new QComboBox;
    address_->setObjectName(QString::number(D::kAddressList));
    address_->setEditable(true);
    // Typing a new address does not add it to the list; the entries come only from the history.
    address_->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& entry : dialog.history()) {
        address_->addItem(QString::fromStdString(entry));
    }
    // This selects the first history entry. With an empty history there is nothing to select and
    // the edit starts empty.
    address_->setCurrentIndex(0);
    // Room for an address with its port.
    address_->setMinimumContentsLength(21);
    form->addRow(D::kAddressPrompt, address_);

    wantControl_ = new QCheckBox(D::kWantControlText);
    wantControl_->setObjectName(QString::number(D::kWantControl));
    form->addRow(wantControl_);

    refresh_ = new QLineEdit("1");
    refresh_->setObjectName(QString::number(D::kRefresh));
    // The refresh field is capped at the width of eight zero digits.
    refresh_->setMaximumWidth(refresh_->fontMetrics().horizontalAdvance(QString(8, '0')));
    form->addRow(D::kRefreshPrompt, refresh_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox;
    QPushButton* connectButton = buttons->addButton(D::kConnect, QDialogButtonBox::AcceptRole);
    connectButton->setObjectName("1");
    connectButton->setDefault(true);
    QPushButton* abort = buttons->addButton(D::kAbort, QDialogButtonBox::RejectRole);
    abort->setObjectName("2");
    // Accepting goes to the overridden accept rather than QDialog::accept, so the presenter can
    // keep the window open.
    connect(buttons, &QDialogButtonBox::accepted, this, &ClientConnectionWidget::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    address_->setFocus();
}

void ClientConnectionWidget::accept() {
    // The address is trimmed of surrounding blanks; the refresh text is passed exactly as typed.
    if (dialog_.OnOK(address_->currentText().trimmed().toStdString(), wantControl_->isChecked(),
                     refresh_->text().toStdString())) {
        QDialog::accept();
        return;
    }
    // Any failed control other than kRefresh sends the focus back to the address.
    if (dialog_.focusedControl() == ClientConnectionDialog::kRefresh) {
        refresh_->setFocus();
        refresh_->selectAll();
    } else {
        address_->setFocus();
        address_->lineEdit()->selectAll();
    }
}
