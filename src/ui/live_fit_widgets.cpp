/*
 * Provides the live-fit widgets. LiveFitDialog gathers livefit::Options, and LiveFitPanel shows
 * the latest result texts. LiveFitTrendPlot paints the shift and width history with error bars in
 * two stacked panels. LiveFitTrendWindow combines that plot with an axis switch, a hover read-out
 * and PNG or CSV saving. The plot shares state between painting and the mouse: paintEvent records
 * left_, right_, xMin_ and xMax_, and nearestIndex maps a mouse x back to data through them. Hover
 * results therefore match the most recent paint. The window keeps its own copy of the points and
 * the model so it can write the CSV.
 */
#include "ui/live_fit_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analysis/fit_models.h"
#include "core/file_dialogs.h"
#include "core/prompter.h"
#include "spectrum/formatted.h"
#include "window/spectrum/atomic_file.h"

namespace {

// Round tick steps (1, 2, 5 times a power of ten) giving about `wanted` intervals.
double tickStep(double span, int wanted) {
    // A zero, negative or NaN span fails this test and gets step 1, which avoids the log of a
    // non-positive number.
    if (!(span > 0)) {
        return 1;
    }
    // Example: span 0.9 with 4 wanted gives raw 0.225 and power 0.1; 0.1 and 0.2 are too small, so
    // the step is 0.5. Span 37 with 6 wanted gives raw about 6.17 and power 1, so the step is 10.
    const double raw = span / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10 * power;
}

// The range a series and its error bars need, widened a little so nothing sits on the frame.
std::pair<double, double> rangeOf(const std::vector<double>& lows,
                                  const std::vector<double>& highs) {
    // Only lows is checked for emptiness, so callers must pass highs with at least as many
    // entries.
    if (lows.empty()) {
        return {0, 1};
    }
    // Takes the lowest low and the highest high, so error bars are included in the range.
    double lo = *std::min_element(lows.begin(), lows.end());
    double hi = *std::max_element(highs.begin(), highs.end());
    // An equal or NaN range is padded by 1% of |lo| with a floor of 0.001, so lo = hi = 2 gives
    // [1.98, 2.02] and lo = hi = 0 gives [-0.001, 0.001].
    if (!(hi > lo)) {
        const double pad = std::max(std::fabs(lo) * 0.01, 1e-3);
        return {lo - pad, hi + pad};
    }
    // Otherwise 8% of the span is added on each side: lows down to 1 and highs up to 3 give [0.84,
    // 3.16].
    const double pad = (hi - lo) * 0.08;
    return {lo - pad, hi + pad};
}

QString number(double value, double step) {
    // The number of decimals follows the tick step: step 0.05 gives ceil(1.30) = 2 decimals, any
    // step of 1 or more gives none, and the count is capped at 6.
    const int decimals =
        step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step))));
    return QString::number(value, 'f', decimals);
}

const QColor kShiftColour(0, 90, 200);
const QColor kWidthColour(200, 60, 0);

}  // namespace

LiveFitDialog::LiveFitDialog(const livefit::Options& proposed, bool responseLoaded, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Live fit");
    auto* form = new QFormLayout;
    model_ = new QComboBox(this);
    model_->setObjectName("liveFitModel");
    model_->addItem("DHO", kModelDho);
    model_->addItem(responseLoaded ? "DHO convolved with the instrumental response"
                                   : "DHO convolved with the instrumental response (none loaded)",
                    kModelConvolvedDho);
    // Greys out the convolved entry when no instrumental response is loaded. This only works when
    // the combo's model is a QStandardItemModel, which is QComboBox's default.
    if (!responseLoaded) {
        if (auto* items = qobject_cast<QStandardItemModel*>(model_->model())) {
            items->item(1)->setEnabled(false);
        }
    }
    // The convolved model is preselected only when it was proposed and a response is loaded;
    // otherwise plain DHO is preselected.
    model_->setCurrentIndex(proposed.model == kModelConvolvedDho && responseLoaded ? 1 : 0);
    form->addRow("&Model (over the markers):", model_);

    every_ = new QSpinBox(this);
    every_->setObjectName("liveFitEvery");
    every_->setRange(livefit::kMinEvery, livefit::kMaxEvery);
    // An out-of-range proposal is clamped to the nearest limit instead of being rejected.
    every_->setValue(std::clamp(proposed.every, livefit::kMinEvery, livefit::kMaxEvery));
    every_->setSuffix(" cycles");
    form->addRow("&Refresh every:", every_);

    subdivision_ = new QSpinBox(this);
    subdivision_->setObjectName("liveFitSubdivision");
    subdivision_->setRange(1, 99);
    subdivision_->setValue(std::clamp(proposed.subdivision, 1, 99));
    form->addRow("&Subdivision (convolved):", subdivision_);

    auto* targetRow = new QHBoxLayout;
    useTarget_ = new QCheckBox("S&top the run when the error of the shift is below", this);
    useTarget_->setObjectName("liveFitUseTarget");
    useTarget_->setChecked(proposed.targetShiftError.has_value());
    target_ = new QDoubleSpinBox(this);
    target_->setObjectName("liveFitTarget");
    target_->setDecimals(4);
    target_->setRange(0.0001, 100);
    target_->setSingleStep(0.001);
    target_->setSuffix(" GHz");
    // With no proposed target, the spin box shows 0.01 GHz but stays disabled until the check box
    // is ticked.
    target_->setValue(proposed.targetShiftError.value_or(0.01));
    target_->setEnabled(useTarget_->isChecked());
    targetRow->addWidget(useTarget_);
    targetRow->addWidget(target_);
    connect(useTarget_, &QCheckBox::toggled, target_, &QWidget::setEnabled);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the current index was set, so modelChanged() is called once directly below
    // to set the subdivision box's initial enabled state.
    connect(model_, &QComboBox::currentIndexChanged, this, [this] { modelChanged(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(targetRow);
    layout->addWidget(buttons);
    modelChanged();
}

void LiveFitDialog::modelChanged() {
    // Subdivision only applies to the convolved model, so the box is enabled for that item's data
    // value alone.
    subdivision_->setEnabled(model_->currentData().toInt() == kModelConvolvedDho);
}

livefit::Options LiveFitDialog::options() const {
    livefit::Options o;
    // The model is read from the item data rather than the index, so it stays correct if the item
    // order changes.
    o.model = model_->currentData().toInt();
    o.every = every_->value();
    o.subdivision = subdivision_->value();
    // An unticked target leaves targetShiftError empty instead of sending the spin box value.
    if (useTarget_->isChecked()) {
        o.targetShiftError = target_->value();
    }
    return o;
}

// The panel starts hidden and only appears when show() receives texts with shown set.
LiveFitPanel::LiveFitPanel(QWidget* parent) : QGroupBox("Live fit", parent) {
    setObjectName("liveFitPanel");
    auto* layout = new QVBoxLayout(this);
    const auto label = [this, layout](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
        return l;
    };
    shift_ = label("liveFitShift");
    width_ = label("liveFitWidth");
    cycle_ = label("liveFitCycle");
    status_ = label("liveFitStatus");
    status_->setWordWrap(true);
    auto* trend = new QPushButton("&Trend ...", this);
    trend->setObjectName("liveFitTrendButton");
    layout->addWidget(trend);
    connect(trend, &QPushButton::clicked, this, [this] {
        // trendRequested is an optional callback, so a click does nothing until one is set.
        if (trendRequested) {
            trendRequested();
        }
    });
    setVisible(false);
}

void LiveFitPanel::show(const livefit::PanelTexts& t) {
    shift_->setText(QString::fromStdString(t.shift));
    width_->setText(QString::fromStdString(t.width));
    cycle_->setText(QString::fromStdString(t.cycle));
    status_->setText(QString::fromStdString(t.status));
    // Problem statuses are shown in dark red; an empty style sheet restores the default colour.
    status_->setStyleSheet(t.statusIsProblem ? "color: #b00000;" : "");
    setVisible(t.shown);
}

LiveFitTrendPlot::LiveFitTrendPlot(QWidget* parent) : QWidget(parent) {
    setObjectName("liveFitTrendPlot");
    setMouseTracking(true);
    setMinimumSize(360, 260);
}

void LiveFitTrendPlot::setHistory(std::vector<livefit::Point> points) {
    points_ = std::move(points);
    // Pulls the hover cursor back to the last remaining point. An empty history gives -1, and an
    // unset cursor stays -1.
    cursor_ = std::min(cursor_, static_cast<int>(points_.size()) - 1);
    update();
}

void LiveFitTrendPlot::setAgainstCycle(bool cycle) {
    againstCycle_ = cycle;
    update();
}

double LiveFitTrendPlot::xOf(const livefit::Point& p) const {
    return againstCycle_ ? static_cast<double>(p.cycle) : p.seconds;
}

void LiveFitTrendPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    const QFontMetrics fm = painter.fontMetrics();
    const int margin = fm.height();
    // The left margin leaves room for a tick label as wide as "00.00000" plus two line heights for
    // the rotated axis title.
    left_ = fm.horizontalAdvance("00.00000") + 2 * margin;
    right_ = width() - margin;
    const int top = margin / 2;
    // Three text lines stay free at the bottom for the x tick labels and the axis caption under
    // the lower panel.
    const int bottom = height() - 3 * fm.height();
    const int gap = 2 * fm.height();
    // The two panels share the height left after the gap, each at least 20 pixels.
    const int panelHeight = std::max(20, (bottom - top - gap) / 2);

    std::vector<double> xs;
    for (const auto& p : points_) {
        xs.push_back(xOf(p));
    }
    auto [x0, x1] = rangeOf(xs, xs);
    // With fewer than two points, rangeOf would return a tiny pad, so the x range becomes ±1
    // around the single point, or [0, 1] when there are none.
    if (points_.size() < 2) {
        x0 = xs.empty() ? 0 : xs.front() - 1;
        x1 = xs.empty() ? 1 : xs.front() + 1;
    }
    // Kept for nearestIndex, which inverts px using these values.
    xMin_ = x0;
    xMax_ = x1;
    const auto px = [&](double x) { return left_ + (x - x0) / (x1 - x0) * (right_ - left_); };
    const double xStep = tickStep(x1 - x0, 6);

    struct Series {
        const char* axis;
        const char* legend;
        QColor colour;
        // Pointers to members let one loop draw both panels, each reading its own value and error
        // fields of a Point.
        double livefit::Point::*value;
        double livefit::Point::*error;
    };
    const Series series[] = {
        {"Shift (GHz)", "shift \u00B1 error", kShiftColour, &livefit::Point::shift,
         &livefit::Point::shiftError},
        {"Width, HWHM (GHz)", "width \u00B1 error", kWidthColour, &livefit::Point::width,
         &livefit::Point::widthError},
    };
    for (int k = 0; k < 2; ++k) {
        const Series& s = series[k];
        // Panel k starts below the panels above it plus the gap, so k = 1 is the lower, width
        // panel.
        const int y0 = top + k * (panelHeight + gap);
        const int y1 = y0 + panelHeight;
        std::vector<double> lows, highs;
        for (const auto& p : points_) {
            lows.push_back(p.*s.value - p.*s.error);
            highs.push_back(p.*s.value + p.*s.error);
        }
        auto [v0, v1] = rangeOf(lows, highs);
        // Adds 15% above the data so the legend box in the upper corner does not cover the top
        // points.
        v1 += (v1 - v0) * 0.15;  // headroom for the legend
        // Maps v0 to the panel's bottom edge y1 and v1 to its top edge y0.
        const auto py = [&](double v) { return y1 - (v - v0) / (v1 - v0) * (y1 - y0); };
        const double vStep = tickStep(v1 - v0, 4);

        // The light grey grid is drawn first so the frame, labels and data paint over it.
        painter.setPen(QColor(225, 225, 225));
        for (double v = std::ceil(v0 / vStep) * vStep; v <= v1; v += vStep) {
            painter.drawLine(QPointF(left_, py(v)), QPointF(right_, py(v)));
        }
        for (double x = std::ceil(x0 / xStep) * xStep; x <= x1; x += xStep) {
            painter.drawLine(QPointF(px(x), y0), QPointF(px(x), y1));
        }
        painter.setPen(Qt::black);
        painter.drawRect(QRectF(left_, y0, right_ - left_, y1 - y0));
        for (double v = std::ceil(v0 / vStep) * vStep; v <= v1; v += vStep) {
            const QString text = number(v, vStep);
            painter.drawText(
                QPointF(left_ - 4 - fm.horizontalAdvance(text), py(v) + fm.ascent() / 2.0), text);
        }
        // X tick labels and the caption go only under the lower panel, since both panels share one
        // x axis.
        if (k == 1) {
            for (double x = std::ceil(x0 / xStep) * xStep; x <= x1; x += xStep) {
                const QString text = number(x, xStep);
                painter.drawText(
                    QPointF(px(x) - fm.horizontalAdvance(text) / 2.0, y1 + fm.height()), text);
            }
            const QString caption = againstCycle_ ? "Cycle" : "Time since the first fit (s)";
            painter.drawText(QPointF((left_ + right_ - fm.horizontalAdvance(caption)) / 2.0,
                                     y1 + 2 * fm.height()),
                             caption);
        }
        painter.save();
        // After the -90 degree rotation the text runs upward from the origin, so the origin is
        // moved down by half the text width to centre the title on the panel.
        painter.translate(margin, (y0 + y1) / 2.0 + fm.horizontalAdvance(s.axis) / 2.0);
        painter.rotate(-90);
        painter.drawText(0, 0, s.axis);
        painter.restore();

        // Clipping to the panel keeps points and error bars outside the value range from drawing
        // over the neighbouring panel or the labels.
        painter.setClipRect(QRectF(left_, y0, right_ - left_, y1 - y0));
        QPen pen(s.colour, 1.5);
        painter.setPen(pen);
        QPointF previous;
        // Points are joined in history order, each with a vertical error bar and 6-pixel caps at
        // both ends.
        for (std::size_t i = 0; i < points_.size(); ++i) {
            const auto& p = points_[i];
            const QPointF at(px(xOf(p)), py(p.*s.value));
            const double lo = py(p.*s.value - p.*s.error);
            const double hi = py(p.*s.value + p.*s.error);
            painter.drawLine(QPointF(at.x(), lo), QPointF(at.x(), hi));
            painter.drawLine(QPointF(at.x() - 3, lo), QPointF(at.x() + 3, lo));
            painter.drawLine(QPointF(at.x() - 3, hi), QPointF(at.x() + 3, hi));
            if (i > 0) {
                painter.drawLine(previous, at);
            }
            painter.setBrush(s.colour);
            painter.drawEllipse(at, 2.5, 2.5);
            previous = at;
        }
        if (cursor_ >= 0 && cursor_ < static_cast<int>(points_.size())) {
            painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            const double cx = px(xOf(points_[static_cast<std::size_t>(cursor_)]));
            painter.drawLine(QPointF(cx, y0), QPointF(cx, y1));
        }
        // Clipping is switched off before the legend so the legend can draw near the frame edge.
        painter.setClipping(false);

        // The legend, in the panel's upper right corner.
        const QString legend = s.legend;
        // The box is the text width plus 30 pixels: a line sample from 4 to 20 pixels with a dot
        // at 12, then the text from 24.
        const int lw = fm.horizontalAdvance(legend) + 30;
        const QRectF box(right_ - lw - 6, y0 + 6, lw, fm.height() + 6);
        painter.setPen(Qt::black);
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.drawRect(box);
        painter.setPen(QPen(s.colour, 1.5));
        painter.setBrush(s.colour);
        const double my = box.center().y();
        painter.drawLine(QPointF(box.left() + 4, my), QPointF(box.left() + 20, my));
        painter.drawEllipse(QPointF(box.left() + 12, my), 2.5, 2.5);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(box.left() + 24, my + fm.ascent() / 2.0 - 1), legend);
        painter.setBrush(Qt::NoBrush);
    }
    // The empty-history message is drawn last, over the empty panels.
    if (points_.empty()) {
        painter.setPen(Qt::gray);
        painter.drawText(rect(), Qt::AlignCenter, "No live-fit results yet");
    }
}

int LiveFitTrendPlot::nearestIndex(int pixelX) const {
    // Returns -1 when there is no data or when the last paint left no plot width to map through.
    if (points_.empty() || right_ <= left_) {
        return -1;
    }
    // Inverts px: the mouse pixel becomes a data x, using the range and edges recorded by the last
    // paint.
    const double x = xMin_ + (pixelX - left_) * (xMax_ - xMin_) / (right_ - left_);
    int best = 0;
    // A linear scan keeps the first point among equally close ones.
    for (int i = 1; i < static_cast<int>(points_.size()); ++i) {
        if (std::fabs(xOf(points_[static_cast<std::size_t>(i)]) - x) <
            std::fabs(xOf(points_[static_cast<std::size_t>(best)]) - x)) {
            best = i;
        }
    }
    return best;
}

void LiveFitTrendPlot::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking was enabled in the constructor, so this runs on plain movement without a
    // pressed button.
    cursor_ = nearestIndex(static_cast<int>(event->position().x()));
    if (readOut) {
        if (cursor_ < 0) {
            // An empty string clears the read-out when there is no point under the cursor.
            readOut({});
        } else {
            const auto& p = points_[static_cast<std::size_t>(cursor_)];
            readOut(formatted(
                "Cycle %u, %.1f s: shift %.4f \xC2\xB1 %.4f GHz, width %.4f "
                "\xC2\xB1 %.4f GHz, reduced chi square %.3g",
                p.cycle, p.seconds, p.shift, p.shiftError, p.width, p.widthError, p.reducedChisq));
        }
    }
    update();
}

void LiveFitTrendPlot::leaveEvent(QEvent*) {
    // Leaving the widget removes the dashed cursor line and clears the read-out.
    cursor_ = -1;
    if (readOut) {
        readOut({});
    }
    update();
}

LiveFitTrendWindow::LiveFitTrendWindow(FileDialogs& dialogs, Prompter& prompter, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs), prompter_(prompter) {
    setObjectName("liveFitTrendWindow");
    setWindowTitle("Live fit trend");
    plot_ = new LiveFitTrendPlot(this);
    readOut_ = new QLabel(this);
    readOut_->setObjectName("liveFitReadOut");
    readOut_->setMinimumHeight(fontMetrics().height());
    plot_->readOut = [this](const std::string& text) {
        readOut_->setText(QString::fromStdString(text));
    };
    auto* axis = new QComboBox(this);
    axis->setObjectName("liveFitTrendAxis");
    axis->addItems({"Against time", "Against cycle"});
    // Index 1 is "Against cycle"; any other index plots against time.
    connect(axis, &QComboBox::currentIndexChanged, this,
            [this](int index) { plot_->setAgainstCycle(index == 1); });
    auto* png = new QPushButton("Save as &PNG ...", this);
    auto* csv = new QPushButton("Save as &CSV ...", this);
    connect(png, &QPushButton::clicked, this, [this] { save(true); });
    connect(csv, &QPushButton::clicked, this, [this] { save(false); });
    auto* bar = new QHBoxLayout;
    bar->addWidget(axis);
    bar->addStretch(1);
    bar->addWidget(png);
    bar->addWidget(csv);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(plot_, 1);
    layout->addWidget(readOut_);
}

void LiveFitTrendWindow::setHistory(const std::vector<livefit::Point>& points, int model) {
    // A copy of the points and the model is kept here because saveCsv writes from it instead of
    // asking the plot.
    points_ = points;
    model_ = model;
    plot_->setHistory(points);
}

std::optional<std::string> LiveFitTrendWindow::savePng(const std::string& path) {
    // Captures the plot at its current on-screen size. A null image or a failed write returns the
    // reason; std::nullopt means success.
    const QImage image = plot_->grab().toImage();
    if (image.isNull() || !image.save(QString::fromStdString(path), "PNG")) {
        return std::string("the image could not be written");
    }
    return std::nullopt;
}

std::optional<std::string> LiveFitTrendWindow::saveCsv(const std::string& path) const {
    // Returns whatever failure writeFileAtomically reports, or std::nullopt on success.
    return writeFileAtomically(path, livefit::HistoryCsv(points_, model_));
}

void LiveFitTrendWindow::save(bool png) {
    const auto path = dialogs_.saveFile(
        png ? "Save the trend as PNG" : "Save the trend as CSV",
        png ? "PNG image (*.png)|*.png||" : "CSV file (*.csv)|*.csv||", png ? "png" : "csv");
    // A cancelled file dialog returns silently, with no message.
    if (!path) {
        return;
    }
    // Only a failure is reported, with the path and the reason formatted into kNotSaved.
    if (const auto failure = png ? savePng(*path) : saveCsv(*path)) {
        prompter_.tell(formatted(kNotSaved, path->c_str(), failure->c_str()),
                       PromptIcon::Exclamation, "Live fit trend");
    }
}
