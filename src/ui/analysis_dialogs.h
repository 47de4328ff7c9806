#pragma once

#include <QDialog>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class CQuickfit;
class CAppend;
class CQuickCalibration;
class Prompter;

// Dialog 185, modeless: the quick fit's results and its buttons, forwarded to CQuickfit.
class QuickFitDialog final : public QDialog {
    Q_OBJECT
public:
    QuickFitDialog(CQuickfit& results, QWidget* parent);
    ~QuickFitDialog() override;

    void reject() override;  // Escape and the close box are Close

protected:
    void closeEvent(class QCloseEvent* event) override;

private:
    void showTexts();
    void detach();

    CQuickfit* results_;
    QLabel* cycles_ = nullptr;
    QLabel* chiSquare_ = nullptr;
    QLabel* parameters_ = nullptr;
    QPushButton* add_ = nullptr;
};

// Dialog 174 "Please confirm", modal: the parameter of the GRAPH.TXT row.
class AppendDialog final : public QDialog {
    Q_OBJECT
public:
    AppendDialog(CAppend& append, Prompter& prompter, QWidget* parent);
    QLineEdit* field() const { return field_; }
    void accept() override;

private:
    CAppend& append_;
    Prompter& prompter_;
    QLineEdit* field_ = nullptr;
};

// Two stacked arrows that step a position, as an up-down control beside an edit.
class UpDown final : public QWidget {
    Q_OBJECT
public:
    UpDown(int highest, QWidget* parent = nullptr);
    int position() const { return position_; }
    void setPosition(int position);
    void step(int delta);

Q_SIGNALS:
    void positionChanged(int position);

private:
    int highest_;
    int position_ = 0;
};

// Dialog 208 "Quick calibration", modal: fields and arrows forwarded to CQuickCalibration.
class QuickCalibrationDialog final : public QDialog {
    Q_OBJECT
public:
    QuickCalibrationDialog(CQuickCalibration& calibration, Prompter& prompter, QWidget* parent);
    QLineEdit* field(int control) const;
    UpDown* upDown(int control) const;
    QLabel* result() const { return result_; }
    void accept() override;

private:
    void showResult();

    CQuickCalibration& calibration_;
    Prompter& prompter_;
    QLineEdit* spacing_ = nullptr;
    QLineEdit* scan_ = nullptr;
    QLineEdit* wavelength_ = nullptr;
    UpDown* spacingArrows_ = nullptr;
    UpDown* scanArrows_ = nullptr;
    QLabel* result_ = nullptr;
};
