/*
 * Keeps, on the window thread, what the detailed fit dialog shows, and turns the user's edits into
 * option messages for the fit worker. Each of the four rows holds the typed text, the value last
 * read from it, a committed value to fall back to, the fixed flag and its spin state. User
 * handlers check the text, update the row, clear stale results, post to the worker and call
 * Refresh so the view reads every field again. Published and the other worker handlers overwrite
 * the fields the same way. Once Close has run nothing more is posted. The parsing helpers are also
 * used by the export dialog.
 */
#include "window/analysis/detailed_fit_window.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/prompter.h"
#include "platform/message.h"
#include "platform/messages.h"

namespace {

// Row names for the refusal message, in row order so index(p) picks the matching one.
constexpr std::array<const char*, 4> kNames{"the baseline", "the area", "the frequency",
                                            "the half width"};
// Worker option of each row.
constexpr std::array<fitmsg::FitOption, 4> kOptions{
    fitmsg::FitOption::Baseline, fitmsg::FitOption::Area, fitmsg::FitOption::Frequency,
    fitmsg::FitOption::HalfWidth};
// What a spin step takes a thousandth of when the value it started from was 0.
constexpr std::array<double, 4> kSpinBases{1.0, 1500.0, 10.0, 0.01};
// A spin step moves a nonzero value by this share of its spin base: from 2.0, one step up gives
// 2.002.
constexpr double kSpinFraction = 0.001;
// Worker model code for each entry of kModels, in the same order, so a combo index maps straight
// to a code.
constexpr std::array<int, 3> kModelCodes{kModelLorentzian, kModelDho, kModelGaussian};

std::size_t index(FitParameter p) {
    return static_cast<std::size_t>(p);
}

// Strips leading and trailing whitespace; the unsigned char cast keeps isspace defined for bytes
// above 127. "  1.5 " gives "1.5", and a text of only blanks gives an empty string.
std::string trimmed(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) {
        --e;
    }
    return text.substr(b, e - b);
}

template <typename... Args>
std::string formatted(const char* format, Args... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

// Fifteen significant digits with no trailing zeros: 0.1 shows as "0.1", 1e20 as "1e+20".
std::string FitFieldText(double value) {
    return formatted("%.15g", value);
}

bool ReadFiniteNumber(const std::string& text, double& value) {
    const std::string t = trimmed(text);
    if (t.empty()) {
        return false;
    }
    char* end = nullptr;
    // errno is cleared first so a stale ERANGE from an earlier call is not taken for this one.
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    // strtod also reads "nan" and "inf", and saturates on overflow: none is a value to fit.
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

bool ReadWholeNumber(const std::string& text, long low, long high, long& value) {
    const std::string t = trimmed(text);
    if (t.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Base 10 and an inclusive range: "0x10" stops after the 0 and is refused, while "100" passes
    // when high is 100.
    if (end != t.c_str() + t.size() || errno == ERANGE || v < low || v > high) {
        return false;
    }
    value = v;
    return true;
}

CDetailed_fit::CDetailed_fit(MessageSink& worker, Prompter& prompter, std::string fileName)
    : worker_(worker), prompter_(prompter), fileName_(std::move(fileName)) {}

std::string CDetailed_fit::title() const {
    return formatted(kTitleFormat, fileName_.c_str());
}

void CDetailed_fit::Post(Message message) {
    // Once the window is closed nothing more goes to the worker.
    if (!closed_) {
        worker_.post(std::move(message));
    }
}

void CDetailed_fit::Refresh() {
    if (view_ != nullptr) {
        view_->refresh();
    }
}

// Only the error texts, chi square and failure text go; parameter values stay as they are.
void CDetailed_fit::ClearResults() {
    for (Row& r : rows_) {
        r.errorText.clear();
    }
    chiSquareText_.clear();
    failureText_.clear();
}

// ---- from the worker

void CDetailed_fit::Published(const FitPublication& p, bool responsePresent, bool resultsPresent) {
    // A publication replaces every row: value, committed fallback and text all take the worker's
    // number, so a half-typed text is overwritten.
    const double values[4] = {p.baseline, p.area, p.frequency, p.halfWidth};
    for (std::size_t i = 0; i < 4; ++i) {
        rows_[i].value = values[i];
        rows_[i].committed = values[i];
        rows_[i].text = FitFieldText(values[i]);
    }
    // The worker's order is baseline, area, frequency, half width, as the rows.
    for (std::size_t i = 0; i < 4; ++i) {
        rows_[i].errorText = p.errorTexts[i];
    }
    maxIterationsText_ = std::to_string(p.maxIterations);
    rangeText_ = p.rangeText;
    chiSquareText_ = p.chiSquareText;
    failureText_ = p.failureText;
    responsePresent_ = responsePresent;
    saveEnabled_ = resultsPresent;
    exportEnabled_ = resultsPresent;
    fitEnabled_ = true;
    closeEnabled_ = true;
    Refresh();
    // Listeners hear only runs that produced results marked valid.
    if (resultsPresent && p.resultsValid && resultListener_) {
        resultListener_(p);
    }
}

void CDetailed_fit::ResponseReplaced(bool present) {
    // Convolution is offered only with the DHO, so other models just record whether a response is
    // present.
    if (modelIndex_ != kDhoIndex) {
        responsePresent_ = present;
        Refresh();
        return;
    }
    responsePresent_ = present;
    // With the DHO, a new response switches convolution off on both sides and drops the row
    // errors; chi square and failure text stay.
    convolution_ = false;
    Post(fitmsg::MakeFitOptionMessage(fitmsg::FitOption::Convolution, 0));
    for (Row& r : rows_) {
        r.errorText.clear();
    }
    Refresh();
}

void CDetailed_fit::ConvolutionCleared() {
    convolution_ = false;
    Refresh();
}

void CDetailed_fit::SetWindowEnabled(bool enabled) {
    windowEnabled_ = enabled;
    Refresh();
}

void CDetailed_fit::ZoomClosed() {
    zoomEnabled_ = true;
    Refresh();
}

// ---- from the user

void CDetailed_fit::ChooseModel(int index) {
    if (index < 0 || index >= static_cast<int>(kModels.size())) {
        return;
    }
    modelIndex_ = index;
    convolution_ = false;
    ClearResults();
    // A new model also turns convolution off at the worker, since only the DHO with a response
    // offers it.
    Post(fitmsg::MakeFitOptionMessage(fitmsg::FitOption::Model,
                                      kModelCodes[static_cast<std::size_t>(index)]));
    Post(fitmsg::MakeFitOptionMessage(fitmsg::FitOption::Convolution, 0));
    if (index != kDhoIndex) {
        // Only the DHO offers sub-points; the field shows what the worker now uses.
        subdivisionText_ = std::to_string(1);
        Post(fitmsg::MakeFitOptionMessage(fitmsg::FitOption::Subdivision, 1));
    }
    Refresh();
}

void CDetailed_fit::ClickConvolution(bool on) {
    if (!convolutionEnabled()) {
        return;
    }
    convolution_ = on;
    ClearResults();
    Post(fitmsg::MakeFitOptionMessage(fitmsg::FitOption::Convolution, on ? 1 : 0));
    Refresh();
}

void CDetailed_fit::PostParameter(FitParameter p, bool fixedFlag) {
    // Sends the row's current value with the fixed flag; kOptions maps the row to its worker
    // option.
    Post(fitmsg::MakeFitOptionMessage(kOptions[index(p)], fixedFlag ? 1 : 0, row(p).value));
}

void CDetailed_fit::ClickFixed(FitParameter p, bool fixedFlag) {
    row(p).fixed = fixedFlag;
    ClearResults();
    PostParameter(p, fixedFlag);
    Refresh();
}

void CDetailed_fit::TypeParameter(FitParameter p, const std::string& text) {
    Row& r = row(p);
    r.text = text;
    // Typing fixes the parameter and resets the spin, so the next spin takes its base from the
    // typed value.
    r.fixed = true;
    r.spinPosition = 0;
    ClearResults();
    double value = 0;
    // A half-typed number ("-", "1e") waits for the rest.
    if (ReadFiniteNumber(text, value)) {
        r.value = value;
        PostParameter(p, true);
    }
    Refresh();
}

bool CDetailed_fit::LeaveParameter(FitParameter p) {
    Row& r = row(p);
    double value = 0;
    // On a refused text the row returns to its committed value and keeps its fixed flag; the
    // message names the row and the kept text.
    if (!ReadFiniteNumber(r.text, value)) {
        // The half-typed values the worker saw on the way are taken back too.
        const std::string kept = FitFieldText(r.committed);
        prompter_.tell(
            formatted(kNotANumber, trimmed(r.text).c_str(), kNames[index(p)], kept.c_str()),
            PromptIcon::Exclamation);
        r.text = kept;
        r.value = r.committed;
        PostParameter(p, r.fixed);
        Refresh();
        return false;
    }
    r.value = value;
    r.committed = value;
    PostParameter(p, r.fixed);
    return true;
}

void CDetailed_fit::Spin(FitParameter p, int delta) {
    Row& r = row(p);
    const int position = r.spinPosition + delta;
    // The position counts steps since the text was last typed; a zero delta or a step past plus or
    // minus kSpinLimit changes nothing.
    if (delta == 0 || position < -kSpinLimit || position > kSpinLimit) {
        return;
    }
    if (r.spinPosition == 0) {
        // The base is taken at the first step only, so later steps keep the same size: from 50,
        // each step is 0.05. A zero value takes the row's base from kSpinBases.
        r.spinBase = r.value != 0.0 ? r.value : kSpinBases[index(p)];
    }
    r.spinPosition = position;
    // A value of exactly 0 moves by delta itself rather than by a share of the base.
    r.value = r.value == 0.0 ? r.value + delta : r.value + delta * r.spinBase * kSpinFraction;
    r.text = FitFieldText(r.value);
    r.committed = r.value;
    r.fixed = true;
    ClearResults();
    PostParameter(p, true);
    Refresh();
}

void CDetailed_fit::TypeSubdivision(const std::string& text) {
    subdivisionText_ = text;
    long value = 0;
    // Only a whole number from 0 to kSubdivisionLimit reaches the worker; other text stays in the
    // field until Fit checks it.
    if (ReadWholeNumber(text, 0, kSubdivisionLimit, value)) {
        Post(fitmsg::MakeFitOptionMessage(fitmsg::FitOption::Subdivision, value));
    }
}

void CDetailed_fit::PostZeroFrequency() {
    Post(fitmsg::MakeFitOptionMessage(fitmsg::FitOption::ZeroFrequency, zeroOn_ ? 1 : 0,
                                      zeroValue_));
}

void CDetailed_fit::ClickZeroFrequency(bool on) {
    zeroOn_ = on;
    ClearResults();
    PostZeroFrequency();
    Refresh();
}

bool CDetailed_fit::LeaveZeroFrequency() {
    double value = 0;
    // Unreadable or out-of-range text is refused and the field shows the last accepted value
    // again.
    if (!ReadFiniteNumber(zeroText_, value) || std::fabs(value) > kZeroFrequencyLimit) {
        prompter_.tell(kBadZeroFrequency, PromptIcon::Exclamation);
        zeroText_ = FitFieldText(zeroValue_);
        Refresh();
        return false;
    }
    zeroValue_ = value;
    ClearResults();
    PostZeroFrequency();
    Refresh();
    return true;
}

bool CDetailed_fit::Fit() {
    long iterations = 0;
    long subdivision = 0;
    double zero = 0;
    // Checks stop at the first bad field; the fields before the parameter rows are only read here,
    // not changed.
    if (!ReadWholeNumber(maxIterationsText_, 0, kMaxIterationsLimit, iterations)) {
        prompter_.tell(kBadIterations, PromptIcon::Exclamation);
        return false;
    }
    if (!ReadFiniteNumber(zeroText_, zero) || std::fabs(zero) > kZeroFrequencyLimit) {
        prompter_.tell(kBadZeroFrequency, PromptIcon::Exclamation);
        return false;
    }
    // Subdivision is checked only for the DHO, the one model where its field is enabled.
    if (subdivisionEnabled() &&
        !ReadWholeNumber(subdivisionText_, 0, kSubdivisionLimit, subdivision)) {
        prompter_.tell(kBadSubdivision, PromptIcon::Exclamation);
        return false;
    }
    for (FitParameter p : kFitParameters) {
        double value = 0;
        // A bad parameter text goes through LeaveParameter, which warns and restores the committed
        // value, and no fit starts.
        if (!ReadFiniteNumber(row(p).text, value)) {
            LeaveParameter(p);
            return false;
        }
    }
    // The zero frequency may have been typed without leaving the field, so a changed value is
    // posted before the run.
    if (zero != zeroValue_) {
        zeroValue_ = zero;
        PostZeroFrequency();
    }
    // Fit and Close stay off until the worker publishes the run's outcome.
    fitEnabled_ = false;
    closeEnabled_ = false;
    // The iteration limit travels as the message parameter; the other options were posted as they
    // changed.
    Post(makeMessage(msg::WM_FIT_RUN, static_cast<std::uintptr_t>(iterations)));
    Refresh();
    return true;
}

void CDetailed_fit::Save() {
    saveEnabled_ = false;
    Post(makeMessage(msg::WM_FIT_SAVE));
    Refresh();
}

void CDetailed_fit::Export() {
    Post(makeMessage(msg::WM_FIT_EXPORT));
}

void CDetailed_fit::Zoom() {
    if (!zoomEnabled_) {
        return;
    }
    // Stays off until ZoomClosed, so one click opens one zoom.
    zoomEnabled_ = false;
    Post(makeMessage(msg::WM_FIT_ZOOM));
    Refresh();
}

void CDetailed_fit::Close() {
    if (closed_) {
        return;
    }
    // The close message is posted before closed_ is set, because Post drops everything once it is.
    Post(makeMessage(msg::WM_FIT_CLOSE));
    closed_ = true;
    if (closedListener_) {
        closedListener_();
    }
}

bool CDetailed_fit::MarkerKey(char key) {
    std::uintptr_t command = 0;
    // Lowercased, so either case gives the same marker command.
    switch (std::tolower(static_cast<unsigned char>(key))) {
        case 'a':
            command = fitmsg::kFirstMarkerDown;
            break;
        case 'd':
            command = fitmsg::kFirstMarkerUp;
            break;
        case 'j':
            command = fitmsg::kSecondMarkerDown;
            break;
        case 'l':
            command = fitmsg::kSecondMarkerUp;
            break;
        default:
            return false;
    }
    Post(makeMessage(msg::WM_FIT_MARKER_KEY, command));
    return true;
}
