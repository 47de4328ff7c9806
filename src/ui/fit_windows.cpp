/*
 * Provides the Qt views of the fit analysis windows (the detailed fit, its progress, the zoom on
 * the fit and the export of fit data), plus a factory and a small modal that asks for a value to
 * append. Each dialog keeps a pointer to its presenter and forwards every operator action to it.
 * refresh rebuilds the widgets from the presenter's getters. The factory wraps each dialog in a
 * Handle that implements the presenter's view interface. Destroying the handle detaches the
 * dialog, which sets p_ to null, so each slot and refresh checks p_ before using it.
 */
#include "ui/fit_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/canvas/qpainter_canvas.h"
#include "window/analysis/fit_export.h"
#include "window/analysis/graph_file.h"
#include "window/analysis/zoom_on_fit.h"

namespace {

QString q(const std::string& s) {
    // Strings are read as UTF-8.
    return QString::fromStdString(s);
}

void setText(QLineEdit* edit, const std::string& text) {
    const QString t = q(text);
    // The text is written only when it differs, because setText moves the cursor to the end and
    // clears the modified flag. This way, a refresh during typing leaves the operator's edit
    // undisturbed.
    if (edit->text() != t) {
        edit->setText(t);
    }
}

QPushButton* button(const QString& text, const char* name) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    // With autoDefault off, Enter in an edit does not press one of these buttons.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* edit(const char* name, int characters) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    // Only a minimum width is set, wide enough for `characters` zero digits; the layout may widen
    // the edit.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(characters, '0')));
    return e;
}

// The widgets go when their window no longer wants them; they are deleted once the call that
// closed them has returned.
template <class View, class Dialog>
class Handle final : public View {
public:
    // QPointer becomes null if the dialog is deleted some other way, for example along with its
    // parent.
    explicit Handle(Dialog* dialog) : dialog_(dialog) {}
    ~Handle() override {
        if (dialog_) {
            // The dialog is detached first, so no later slot or paint reaches the presenter. It is
            // then hidden at once and deleted later.
            dialog_->detach();
            dialog_->hide();
            dialog_->deleteLater();
        }
    }
    // The presenter's refresh requests reach the dialog through the view interface.
    void refresh() override {
        if (dialog_) {
            dialog_->refresh();
        }
    }

private:
    QPointer<Dialog> dialog_;
};

}  // namespace

// ---- detailed fit window

DetailedFitDialog::DetailedFitDialog(CDetailed_fit& window, QWidget* parent)
    : QDialog(parent), p_(&window) {
    setObjectName(QString::number(CDetailed_fit::kDialogId));
    setModal(false);
    setWindowTitle(q(window.title()));

    auto* layout = new QVBoxLayout(this);
    auto* parameters = new QGroupBox("Parameters (tick to fix)");
    auto* grid = new QGridLayout(parameters);
    // Builds four parameter rows. kFitParameters maps each row index to the parameter id the
    // presenter expects.
    for (std::size_t i = 0; i < 4; ++i) {
        Row& r = rows_[i];
        const auto p = kFitParameters[i];
        r.fixed = new QCheckBox(CDetailed_fit::kLabels[i]);
        r.fixed->setObjectName(fitctl::kFixed[i]);
        r.value = edit(fitctl::kValue[i], 12);
        r.up = new QToolButton;
        r.up->setArrowType(Qt::UpArrow);
        r.up->setObjectName(fitctl::kSpinUp[i]);
        r.down = new QToolButton;
        r.down->setArrowType(Qt::DownArrow);
        r.down->setObjectName(fitctl::kSpinDown[i]);
        r.error = new QLabel;
        r.error->setObjectName(fitctl::kError[i]);
        // The error label reserves the width of a text such as "± 0.000E-000".
        r.error->setMinimumWidth(r.error->fontMetrics().horizontalAdvance("± 0.000E-000"));
        const int row = static_cast<int>(i);
        grid->addWidget(r.fixed, row, 0);
        grid->addWidget(r.value, row, 1);
        grid->addWidget(r.down, row, 2);
        grid->addWidget(r.up, row, 3);
        grid->addWidget(r.error, row, 4);
        connect(r.fixed, &QCheckBox::clicked, this, [this, p](bool on) {
            if (p_) {
                p_->ClickFixed(p, on);
            }
        });
        // textEdited fires only when the operator types, not on refresh's setText, so the
        // presenter is not sent its own text back.
        connect(r.value, &QLineEdit::textEdited, this, [this, p](const QString& t) {
            if (p_) {
                p_->TypeParameter(p, t.toStdString());
            }
        });
        // editingFinished fires on Enter or on focus loss. isModified limits LeaveParameter to
        // edits the operator actually made, and clearing the flag makes it fire once for each
        // edit.
        connect(r.value, &QLineEdit::editingFinished, this, [this, p, e = r.value] {
            if (p_ && e->isModified()) {
                e->setModified(false);
                p_->LeaveParameter(p);
            }
        });
        // The arrows step a parameter by +1 or -1 through the presenter; the step size is the
        // presenter's.
        connect(r.up, &QToolButton::clicked, this, [this, p] {
            if (p_) {
                p_->Spin(p, 1);
            }
        });
        connect(r.down, &QToolButton::clicked, this, [this, p] {
            if (p_) {
                p_->Spin(p, -1);
            }
        });
    }
    grid->setColumnStretch(4, 1);
    layout->addWidget(parameters);

    range_ = new QLabel;
    range_->setObjectName(fitctl::kRange);
    chiSquare_ = new QLabel;
    chiSquare_->setObjectName(fitctl::kChiSquare);
    failure_ = new QLabel;
    failure_->setObjectName(fitctl::kFailure);
    failure_->setWordWrap(true);
    layout->addWidget(range_);
    layout->addWidget(chiSquare_);
    layout->addWidget(failure_);

    auto* options = new QGridLayout;
    options->addWidget(new QLabel("Fitting model : "), 0, 0);
    model_ = new QComboBox;
    model_->setObjectName(fitctl::kModel);
    for (const char* m : CDetailed_fit::kModels) {
        model_->addItem(m);
    }
    options->addWidget(model_, 0, 1);
    convolution_ = new QCheckBox("Apply convolution");
    convolution_->setObjectName(fitctl::kConvolution);
    options->addWidget(convolution_, 0, 2);
    options->addWidget(new QLabel("Ch. subdivision :"), 1, 0);
    subdivision_ = edit(fitctl::kSubdivision, 4);
    options->addWidget(subdivision_, 1, 1);
    zeroOn_ = new QCheckBox("Zero frequency position : ");
    zeroOn_->setObjectName(fitctl::kZeroOn);
    options->addWidget(zeroOn_, 2, 0);
    zero_ = edit(fitctl::kZero, 8);
    options->addWidget(zero_, 2, 1);
    options->addWidget(new QLabel("GHz"), 2, 2);
    options->addWidget(new QLabel("Max iterations: "), 3, 0);
    iterations_ = edit(fitctl::kIterations, 5);
    options->addWidget(iterations_, 3, 1);
    options->setColumnStretch(3, 1);
    layout->addLayout(options);

    auto* buttons = new QHBoxLayout;
    fit_ = button("&FIT", fitctl::kFit);
    save_ = button("&Save to data file", fitctl::kSave);
    export_ = button("&Export ... ", fitctl::kExport);
    zoom_ = button("&Zoom on fit", fitctl::kZoom);
    close_ = button("&Close", fitctl::kClose);
    for (QPushButton* b : {fit_, save_, export_, zoom_, close_}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // activated fires only for the operator's choice, so setting the index in refresh calls
    // nothing.
    connect(model_, &QComboBox::activated, this, [this](int i) {
        if (p_) {
            p_->ChooseModel(i);
        }
    });
    connect(convolution_, &QCheckBox::clicked, this, [this](bool on) {
        if (p_) {
            p_->ClickConvolution(on);
        }
    });
    connect(subdivision_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (p_) {
            p_->TypeSubdivision(t.toStdString());
        }
    });
    connect(zeroOn_, &QCheckBox::clicked, this, [this](bool on) {
        if (p_) {
            p_->ClickZeroFrequency(on);
        }
    });
    connect(zero_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (p_) {
            p_->TypeZeroFrequency(t.toStdString());
        }
    });
    connect(zero_, &QLineEdit::editingFinished, this, [this] {
        if (p_ && zero_->isModified()) {
            zero_->setModified(false);
            p_->LeaveZeroFrequency();
        }
    });
    connect(iterations_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (p_) {
            p_->TypeMaxIterations(t.toStdString());
        }
    });
    connect(fit_, &QPushButton::clicked, this, [this] {
        if (p_) {
            p_->Fit();
        }
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (p_) {
            p_->Save();
        }
    });
    connect(export_, &QPushButton::clicked, this, [this] {
        if (p_) {
            p_->Export();
        }
    });
    connect(zoom_, &QPushButton::clicked, this, [this] {
        if (p_) {
            p_->Zoom();
        }
    });
    connect(close_, &QPushButton::clicked, this, [this] {
        if (p_) {
            p_->Close();
        }
    });
    // The first refresh fills every widget before the factory shows the window.
    refresh();
}

void DetailedFitDialog::refresh() {
    if (p_ == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const auto p = kFitParameters[i];
        Row& r = rows_[i];
        r.fixed->setChecked(p_->fixed(p));
        setText(r.value, p_->parameterText(p));
        r.error->setText(q(p_->errorText(p)));
    }
    range_->setText(q(p_->rangeText()));
    chiSquare_->setText(q(p_->chiSquareText()));
    // Failure text gets a "Fit stopped: " prefix, and the label is hidden when there is no
    // failure.
    failure_->setText(p_->failureText().empty() ? QString()
                                                : "Fit stopped: " + q(p_->failureText()));
    failure_->setVisible(!p_->failureText().empty());
    model_->setCurrentIndex(p_->modelIndex());
    convolution_->setChecked(p_->convolution());
    convolution_->setEnabled(p_->convolutionEnabled());
    setText(subdivision_, p_->subdivisionText());
    subdivision_->setEnabled(p_->subdivisionEnabled());
    zeroOn_->setChecked(p_->zeroFrequencyOn());
    setText(zero_, p_->zeroFrequencyText());
    // The zero frequency edit is usable only while its checkbox is on.
    zero_->setEnabled(p_->zeroFrequencyOn());
    setText(iterations_, p_->maxIterationsText());
    fit_->setEnabled(p_->fitEnabled());
    close_->setEnabled(p_->closeEnabled());
    save_->setEnabled(p_->saveEnabled());
    export_->setEnabled(p_->exportEnabled());
    zoom_->setEnabled(p_->zoomEnabled());
    // The presenter can disable the whole window.
    setEnabled(p_->windowEnabled());
}

void DetailedFitDialog::keyPressEvent(QKeyEvent* event) {
    // Keys the edits do not take move the markers of the spectrum window.
    const QString text = event->text();
    // Only a single plain character with no modifiers is offered. The character is converted to
    // Latin-1, and if MarkerKey takes the key, it goes no further.
    if (p_ && text.size() == 1 && event->modifiers() == Qt::NoModifier &&
        p_->MarkerKey(text.at(0).toLatin1())) {
        return;
    }
    QDialog::keyPressEvent(event);
}

void DetailedFitDialog::closeEvent(QCloseEvent* event) {
    // The close event is ignored, so the window stays open; reject decides instead.
    event->ignore();
    reject();
}

void DetailedFitDialog::reject() {
    // The close box is the Close button, and like it waits while a fit runs.
    if (p_ && p_->closeEnabled()) {
        // Escape arrives here too. While closing is disabled, nothing happens.
        p_->Close();
    }
}

// ---- progress window

FitProgressDialog::FitProgressDialog(FitProgressWindow& window, QWidget* parent)
    : QDialog(parent), p_(&window) {
    setObjectName(QString::number(FitProgressWindow::kDialogId));
    setWindowTitle(FitProgressWindow::kTitle);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    bar_ = new QProgressBar;
    bar_->setObjectName(fitctl::kProgressBar);
    // The bar is at least forty letters wide.
    bar_->setMinimumWidth(bar_->fontMetrics().horizontalAdvance(QString(40, 'x')));
    text_ = new QLabel;
    text_->setObjectName(fitctl::kProgressText);
    abort_ = button("&Abort", fitctl::kAbort);
    layout->addWidget(bar_);
    layout->addWidget(text_);
    layout->addWidget(abort_, 0, Qt::AlignHCenter);
    connect(abort_, &QPushButton::clicked, this, [this] {
        if (p_) {
            p_->Abort();
        }
    });
    refresh();
}

void FitProgressDialog::refresh() {
    if (p_ == nullptr) {
        return;
    }
    // The maximum is kept at 1 or more, because a 0-to-0 range would turn the bar into a busy
    // indicator.
    bar_->setRange(0, std::max(p_->maximum(), 1));
    bar_->setValue(p_->position());
    text_->setText(q(p_->text()));
    // Abort can be pressed only once.
    abort_->setEnabled(!p_->abortPressed());
    // Visibility follows the presenter. The factory never shows this window; refresh shows and
    // raises it when the presenter wants it visible, including the first refresh in the
    // constructor.
    if (p_->visible() && !isVisible()) {
        show();
        raise();
    } else if (!p_->visible() && isVisible()) {
        hide();
    }
}

void FitProgressDialog::reject() {
    if (p_) {
        // Escape or the close box aborts the fit rather than closing; the window goes when the
        // presenter hides it.
        p_->Abort();
    }
}

// ---- zoom window

class ZoomOnFitDialog::Plot final : public QWidget {
public:
    explicit Plot(ZoomOnFitDialog& owner) : owner_(owner) {
        setObjectName(fitctl::kZoomPlot);
        setMinimumSize(420, 300);
        // The paint event fills the whole widget, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (owner_.p_ == nullptr) {
            // After detaching, the plot is just painted black.
            painter.fillRect(rect(), Qt::black);
            return;
        }
        QPainterCanvas canvas(painter);
        // The presenter draws the whole plot through a canvas at the widget's current size.
        owner_.p_->Draw(canvas, width(), height());
    }

private:
    ZoomOnFitDialog& owner_;
};

ZoomOnFitDialog::ZoomOnFitDialog(CZoom_on_fit& window, QWidget* parent)
    : QDialog(parent), p_(&window) {
    setObjectName(QString::number(CZoom_on_fit::kDialogId));
    setWindowTitle(CZoom_on_fit::kTitle);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* plotRow = new QHBoxLayout;
    plot_ = new Plot(*this);
    vertical_ = new QScrollBar(Qt::Vertical);
    vertical_->setInvertedAppearance(true);  // higher counts at the top
    plotRow->addWidget(plot_, 1);
    plotRow->addWidget(vertical_);
    layout->addLayout(plotRow, 1);
    horizontal_ = new QScrollBar(Qt::Horizontal);
    layout->addWidget(horizontal_);
    auto* buttons = new QHBoxLayout;
    zoomIn_ = button("Zoom +", fitctl::kZoomIn);
    zoomOut_ = button("Zoom - ", fitctl::kZoomOut);
    buttons->addStretch(1);
    buttons->addWidget(zoomIn_);
    buttons->addWidget(zoomOut_);
    layout->addLayout(buttons);
    connect(zoomIn_, &QPushButton::clicked, this, [this] {
        if (p_) {
            p_->ZoomIn();
        }
    });
    connect(zoomOut_, &QPushButton::clicked, this, [this] {
        if (p_) {
            p_->ZoomOut();
        }
    });
    connect(horizontal_, &QScrollBar::valueChanged, this, [this](int v) {
        // updating_ is set while refresh positions the bars. Without it, those programmatic values
        // would feed back into the presenter as scrolls.
        if (p_ && !updating_) {
            p_->ScrollChannelsTo(v);
        }
    });
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int v) {
        if (p_ && !updating_) {
            // This is the inverse of refresh: lowCount = 1 + v × unit.
            const double unit = std::max(1.0, p_->fullCountTop() / CZoom_on_fit::kScrollRange);
            p_->ScrollCountsTo(1.0 + v * unit);
        }
    });
    resize(640, 440);
    refresh();
}

void ZoomOnFitDialog::detach() {
    p_ = nullptr;
}

void ZoomOnFitDialog::refresh() {
    if (p_ == nullptr) {
        return;
    }
    updating_ = true;
    // The bar runs from the first channel to the last start that still fills the view. For
    // example, 1000 channels with a span of 200 give 0 to 800, with a page of 200.
    horizontal_->setRange(0, std::max(p_->channels() - p_->channelSpan(), 0));
    horizontal_->setPageStep(p_->channelSpan());
    horizontal_->setSingleStep(1);
    horizontal_->setValue(p_->firstChannel());
    // One unit of the bar stands for more than one count on a tall scale.
    const double unit = std::max(1.0, p_->fullCountTop() / CZoom_on_fit::kScrollRange);
    // The counts left above the view, never below 0.
    const double room = std::max(p_->fullCountTop() - p_->countSpan() - 1.0, 0.0);
    vertical_->setRange(0, static_cast<int>(room / unit));
    vertical_->setPageStep(std::max(1, static_cast<int>(p_->countSpan() / unit)));
    vertical_->setSingleStep(std::max(1, static_cast<int>(CZoom_on_fit::kCountScrollLine / unit)));
    vertical_->setValue(static_cast<int>((p_->lowCount() - 1.0) / unit));
    // Zoom in stops at kMaxLevel, and zoom out stops at level 1.
    zoomIn_->setEnabled(p_->level() < CZoom_on_fit::kMaxLevel);
    zoomOut_->setEnabled(p_->level() > 1);
    updating_ = false;
    plot_->update();
    // A refresh also shows the window if it is hidden.
    if (!isVisible()) {
        show();
    }
}

void ZoomOnFitDialog::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (p_ && text.size() == 1 && event->modifiers() == Qt::NoModifier &&
        p_->MarkerKey(text.at(0).toLatin1())) {
        return;
    }
    QDialog::keyPressEvent(event);
}

void ZoomOnFitDialog::reject() {
    if (p_) {
        // Closing is the presenter's decision. The window itself goes away only through its
        // handle.
        p_->Close();
    }
}

// ---- export dialog

ExportFitDataDialog::ExportFitDataDialog(CExportFitDataDialog& dialog, QWidget* parent)
    : QDialog(parent), p_(&dialog) {
    setObjectName(QString::number(CExportFitDataDialog::kDialogId));
    setWindowTitle(CExportFitDataDialog::kTitle);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* limits = new QHBoxLayout;
    limits->addWidget(new QLabel("Write from  : "));
    from_ = edit(fitctl::kFrom, 9);
    limits->addWidget(from_);
    limits->addWidget(new QLabel("GHz     to  : "));
    to_ = edit(fitctl::kTo, 9);
    limits->addWidget(to_);
    limits->addWidget(new QLabel("GHz"));
    layout->addLayout(limits);
    interval_ = new QRadioButton("Save within current fitting interval");
    interval_->setObjectName(fitctl::kInterval);
    full_ = new QRadioButton("Save in full spectrum range");
    full_->setObjectName(fitctl::kFull);
    custom_ = new QRadioButton("Set custom saving range");
    custom_->setObjectName(fitctl::kCustom);
    for (QRadioButton* b : {interval_, full_, custom_}) {
        layout->addWidget(b);
    }
    auto* over = new QHBoxLayout;
    over->addWidget(new QLabel("Oversampled points number : "));
    oversampled_ = edit(fitctl::kOversampled, 4);
    over->addWidget(oversampled_);
    over->addStretch(1);
    layout->addLayout(over);
    include_ = new QCheckBox("Include curve parameters ");
    include_->setObjectName(fitctl::kIncludeParameters);
    layout->addWidget(include_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(box);
    // accept and reject are overridden, so OK and Cancel reach the presenter, and the dialog does
    // not close by itself.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    using Range = CExportFitDataDialog::Range;
    // These are clicked signals, so the radio states that refresh sets do not call SetRange.
    connect(interval_, &QRadioButton::clicked, this, [this] {
        if (p_) {
            p_->SetRange(Range::FittingInterval);
        }
    });
    connect(full_, &QRadioButton::clicked, this, [this] {
        if (p_) {
            p_->SetRange(Range::FullSpectrum);
        }
    });
    connect(custom_, &QRadioButton::clicked, this, [this] {
        if (p_) {
            p_->SetRange(Range::Custom);
        }
    });
    connect(from_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (p_) {
            p_->TypeFrom(t.toStdString());
        }
    });
    connect(to_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (p_) {
            p_->TypeTo(t.toStdString());
        }
    });
    connect(oversampled_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (p_) {
            p_->TypeOversampled(t.toStdString());
        }
    });
    connect(include_, &QCheckBox::clicked, this, [this](bool on) {
        if (p_) {
            p_->SetIncludeParameters(on);
        }
    });
    refresh();
}

void ExportFitDataDialog::refresh() {
    if (p_ == nullptr) {
        return;
    }
    using Range = CExportFitDataDialog::Range;
    interval_->setEnabled(p_->intervalAvailable());
    interval_->setChecked(p_->range() == Range::FittingInterval);
    full_->setChecked(p_->range() == Range::FullSpectrum);
    custom_->setChecked(p_->range() == Range::Custom);
    setText(from_, p_->fromText());
    setText(to_, p_->toText());
    // Read-only limits are drawn on the dialog's background, so they do not look editable.
    for (QLineEdit* limit : {from_, to_}) {
        limit->setReadOnly(!p_->limitsEditable());
        // The palette starts from the style's standard palette each time, so limits switched back
        // to editable get the normal base colour again.
        QPalette palette = limit->style()->standardPalette();
        if (!p_->limitsEditable()) {
            palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        }
        limit->setPalette(palette);
    }
    setText(oversampled_, p_->oversampledText());
    include_->setChecked(p_->includeParameters());
}

void ExportFitDataDialog::accept() {
    if (p_) {
        // The presenter handles OK and also decides when this window goes.
        p_->OK();
    }
}

void ExportFitDataDialog::reject() {
    if (p_) {
        p_->Cancel();
    }
}

// ---- the factory

std::unique_ptr<DetailedFitView> QtFitWindowFactory::openDetailedFit(CDetailed_fit& window) {
    // The detailed fit window is shown at once; the handle owns its lifetime from now on.
    auto* dialog = new DetailedFitDialog(window, parent_);
    dialog->show();
    return std::make_unique<Handle<DetailedFitView, DetailedFitDialog>>(dialog);
}

std::unique_ptr<FitProgressView> QtFitWindowFactory::openProgress(FitProgressWindow& window) {
    auto* dialog = new FitProgressDialog(window, parent_);
    // The progress window is not shown here; its refresh shows it when the presenter asks.
    return std::make_unique<Handle<FitProgressView, FitProgressDialog>>(dialog);
}

std::unique_ptr<ZoomOnFitView> QtFitWindowFactory::openZoom(CZoom_on_fit& window) {
    auto* dialog = new ZoomOnFitDialog(window, parent_);
    dialog->show();
    return std::make_unique<Handle<ZoomOnFitView, ZoomOnFitDialog>>(dialog);
}

std::unique_ptr<ExportFitDataView> QtFitWindowFactory::openExport(CExportFitDataDialog& dialog) {
    auto* widget = new ExportFitDataDialog(dialog, parent_);
    widget->show();
    return std::make_unique<Handle<ExportFitDataView, ExportFitDataDialog>>(widget);
}

std::optional<std::string> QtFitWindowFactory::confirmAppend(const std::string& text,
                                                             const std::string& value) {
    // The dialog lives on the stack and runs modally. Its child widgets, the field included, stay
    // valid until this function returns.
    QDialog dialog(parent_);
    dialog.setObjectName("174");
    dialog.setWindowTitle(kAppendCaption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(q(text));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* field = edit(fitctl::kAppendValue, 12);
    field->setText(q(value));
    field->selectAll();
    layout->addWidget(field);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel, Escape or the close box gives no value. OK returns the text as edited, without
    // trimming.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return field->text().toStdString();
}
