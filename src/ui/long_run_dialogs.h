#pragma once

#include <QDialog>
#include <QWidget>

class CAutoModeWindow;
class CLinearityAnalysisWindow;
class CReferenceMonitorConfig;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Dialog 204: the sequence's fields, its activity line, start and close/abort.
class AutoModeDialog final : public QDialog {
    Q_OBJECT
public:
    AutoModeDialog(CAutoModeWindow& sequence, QWidget* parent);
    // The sequence is gone (its window closed it): the dialog closes without calling it again.
    void detach();
    void refresh();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Escape acts as the close/abort button

private:
    void takeFields();

    CAutoModeWindow* p_;
    QLineEdit* measurements_;
    QLineEdit* cycles_;
    QLineEdit* wait_;
    QLineEdit* startNumber_;
    QCheckBox* raw_;
    QCheckBox* disableBackup_;
    QLabel* activity_;
    QPushButton* start_;
    QPushButton* close_;
};

// Dialog 209, modal: Start checks the fields through the presenter.
class ReferenceMonitorDialog final : public QDialog {
    Q_OBJECT
public:
    ReferenceMonitorDialog(CReferenceMonitorConfig& config, QWidget* parent);
    void accept() override;

private:
    CReferenceMonitorConfig& p_;
    QLabel* file_;
    QCheckBox* timestamp_;
    QLineEdit* interval_;
    QLineEdit* channels_;
};

// The bars of dialog 207, painted by the station's own painter.
class LinearityPlot final : public QWidget {
    Q_OBJECT
public:
    LinearityPlot(const CLinearityAnalysisWindow*& results, QWidget* parent);
    QSize sizeHint() const override { return {420, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CLinearityAnalysisWindow*& results_;
};

// Dialog 207, modeless: peaks, calibration and the deviation bars of the latest frame.
class LinearityDialog final : public QDialog {
    Q_OBJECT
public:
    LinearityDialog(CLinearityAnalysisWindow& results, QWidget* parent);
    void detach();
    void refresh();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    const CLinearityAnalysisWindow* results_;
    CLinearityAnalysisWindow* p_;
    QLabel* peaks_;
    QLabel* calibration_;
    LinearityPlot* plot_;
};
