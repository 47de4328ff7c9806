#pragma once

#include <QDialog>

class ClientConnectionDialog;
class QCheckBox;
class QComboBox;
class QLineEdit;

// Dialog 169, the client connection dialog: its fields go to ClientConnectionDialog::OnOK,
// which keeps the dialog open while they break a rule.
class ClientConnectionWidget final : public QDialog {
    Q_OBJECT
public:
    ClientConnectionWidget(ClientConnectionDialog& dialog, QWidget* parent);

    void accept() override;

private:
    ClientConnectionDialog& dialog_;
    QComboBox* address_;
    QCheckBox* wantControl_;
    QLineEdit* refresh_;
};
