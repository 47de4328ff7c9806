#pragma once

#include <QDialog>

class CSumspectra;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

// Dialog 199 "Sum spectra": shows the presenter's two spectra and choices and forwards the
// clicks; OK closes only when the presenter's checks pass.
class CSumspectraDialog final : public QDialog {
    Q_OBJECT
public:
    CSumspectraDialog(CSumspectra& presenter, QWidget* parent);
    void accept() override;

private:
    void load(int side);
    void refresh();

    CSumspectra& p_;
    QPushButton* loadA_ = nullptr;
    QPushButton* loadB_ = nullptr;
    QLabel* summaryA_ = nullptr;
    QLabel* summaryB_ = nullptr;
    QPushButton* operation_ = nullptr;
    QCheckBox* putOnMain_ = nullptr;
    QCheckBox* saveSpectrum_ = nullptr;
    QCheckBox* saveRaw_ = nullptr;
    QRadioButton* blank_ = nullptr;
    QRadioButton* fromA_ = nullptr;
    QRadioButton* fromB_ = nullptr;
};
