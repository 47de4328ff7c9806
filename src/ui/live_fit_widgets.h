#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/live_fit.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class FileDialogs;
class Prompter;

// "Live fit": model, refresh period and the optional target of the shift's error.
class LiveFitDialog final : public QDialog {
    Q_OBJECT
public:
    LiveFitDialog(const livefit::Options& proposed, bool responseLoaded, QWidget* parent = nullptr);
    livefit::Options options() const;

private:
    void modelChanged();

    QComboBox* model_ = nullptr;
    QSpinBox* every_ = nullptr;
    QSpinBox* subdivision_ = nullptr;
    QCheckBox* useTarget_ = nullptr;
    QDoubleSpinBox* target_ = nullptr;
};

// The live panel beside the plot: shift and width with their errors, cycle, status.
class LiveFitPanel final : public QGroupBox {
    Q_OBJECT
public:
    explicit LiveFitPanel(QWidget* parent = nullptr);
    void show(const livefit::PanelTexts& texts);
    std::function<void()> trendRequested;

private:
    QLabel* shift_ = nullptr;
    QLabel* width_ = nullptr;
    QLabel* cycle_ = nullptr;
    QLabel* status_ = nullptr;
};

// Shift and width against time or cycle, with error bars, axes, a legend and the values
// under the pointer; painted with Qt's own painter like the spectrum plot.
class LiveFitTrendPlot final : public QWidget {
    Q_OBJECT
public:
    explicit LiveFitTrendPlot(QWidget* parent = nullptr);
    void setHistory(std::vector<livefit::Point> points);
    void setAgainstCycle(bool cycle);
    // The read-out of the point nearest the pointer column; empty when none.
    std::function<void(const std::string&)> readOut;
    QSize sizeHint() const override { return {640, 420}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    double xOf(const livefit::Point& p) const;
    int nearestIndex(int pixelX) const;

    std::vector<livefit::Point> points_;
    bool againstCycle_ = false;
    int cursor_ = -1;  // index of the point under the pointer
    // The plot area of the last paint, for the pointer.
    double xMin_ = 0, xMax_ = 1;
    int left_ = 0, right_ = 1;
};

class LiveFitTrendWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kNotSaved = "The trend could not be saved to %s:\n%s";

    // The file chooser and the message boxes are the window's own.
    LiveFitTrendWindow(FileDialogs& dialogs, Prompter& prompter, QWidget* parent = nullptr);
    void setHistory(const std::vector<livefit::Point>& points, int model);
    // Nothing on success, otherwise why not.
    std::optional<std::string> savePng(const std::string& path);
    std::optional<std::string> saveCsv(const std::string& path) const;
    LiveFitTrendPlot* plot() const { return plot_; }

private:
    void save(bool png);

    FileDialogs& dialogs_;
    Prompter& prompter_;
    LiveFitTrendPlot* plot_ = nullptr;
    QLabel* readOut_ = nullptr;
    std::vector<livefit::Point> points_;
    int model_ = 1;
};
