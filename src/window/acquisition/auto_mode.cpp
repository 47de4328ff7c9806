/*
 * Runs an automatic acquisition sequence. CAutoModeWindow validates the dialog's text fields and
 * warns about existing result files. Then, on each 640 ms tick, it inspects the window's state and
 * posts start, save and abort messages to it. SequencePart owns the dialog and handles those
 * messages on the window's side. It also feeds the sequence the window's run-started and run-ended
 * events and a startHandled call, which together let a tick tell a refused start or an interrupted
 * run from a finished measurement. Any backup switch-off made at start is undone in endSequence,
 * the only place running_ is cleared.
 */
#include "window/acquisition/auto_mode.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <cstdlib>

#include "platform/messages.h"
#include "spectrum/formatted.h"
#include "window/acquisition/control_sets.h"
#include "window/acquisition/run_control.h"
#include "window/spectrum/atomic_file.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// A field that holds an unsigned number and nothing else (blanks around it allowed).
bool parseUnsigned(const std::string& text, std::uint32_t& value) {
    // Only spaces are skipped. The first character left must be a digit, so signs, tabs and empty
    // text such as "-1", "+5" or "" are rejected before strtoull sees them.
    const char* p = text.c_str();
    while (*p == ' ') {
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return false;
    }
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 10);
    while (*end == ' ') {
        ++end;
    }
    // Trailing spaces are allowed: " 12 " gives 12, "12a" fails. Values past 32 bits such as
    // "4294967296" fail, as does strtoull's saturated result on overflow.
    if (*end != '\0' || v > 0xFFFFFFFFull) {
        return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

std::string resultName(std::uint32_t n, bool raw, const std::string& extension) {
    // %.4u pads to at least four digits: 7 gives "auto0007.TXT" in raw mode, and 12345 gives
    // "auto12345.<ext>". Raw results always use TXT.
    return raw ? formatted("auto%.4u.TXT", n) : formatted("auto%.4u.%s", n, extension.c_str());
}

std::string resultPathIn(const std::string& base, const std::string& name) {
    return QDir::toNativeSeparators(
               QDir(QString::fromStdString(base)).filePath(QString::fromStdString(name)))
        .toStdString();
}

}  // namespace

// The ticker is configured here but only started by OnStart. It is owned by this object, so its
// callback cannot outlive it.
CAutoModeWindow::CAutoModeWindow(CSpectrumwnd& window, std::function<std::int64_t()> monotonicMs)
    : w_(window), clock_(std::move(monotonicMs)), ticker_(std::make_unique<QTimer>()) {
    ticker_->setInterval(kTickMs);
    QObject::connect(ticker_.get(), &QTimer::timeout, [this] { OnTick(); });
}

CAutoModeWindow::~CAutoModeWindow() = default;

std::string CAutoModeWindow::resultPath(std::uint32_t n) const {
    return resultPathIn(w_.setup().directories().baseDirectory,
                        resultName(n, fields_.raw, w_.settings().fileStructure.defaultExt));
}

void CAutoModeWindow::notify() {
    if (changed) {
        changed();
    }
}

bool CAutoModeWindow::readFields() {
    std::uint32_t n = 0, c = 0, wait = 0, s = 0;
    // Rejected when any field fails to parse, when there are zero measurements or zero cycles, or
    // when the last file number s + n - 1 passes 32 bits. That last sum is computed in 64 bits, so
    // s = 4294967295 with n = 2 is rejected. A wait of 0 is allowed.
    if (!parseUnsigned(fields_.measurements, n) || !parseUnsigned(fields_.cycles, c) ||
        !parseUnsigned(fields_.wait, wait) || !parseUnsigned(fields_.startNumber, s) || n == 0 ||
        c == 0 || std::uint64_t{s} + n - 1 > 0xFFFFFFFFull) {
        w_.prompter().tell(kWrongParameters, PromptIcon::Exclamation);
        return false;
    }
    // The members change only when every check passes, so a rejected entry leaves the previous
    // sequence's values.
    n_ = n;
    c_ = c;
    w_seconds_ = wait;
    s_ = s;
    return true;
}

// A sequence never silently replaces earlier results: the operator hears of them first.
bool CAutoModeWindow::confirmOverwrites() {
    std::uint32_t existing = 0;
    std::string first;
    // Every number from s_ to s_ + n_ - 1 is checked under the current raw flag and extension. The
    // count and the first existing path feed the question.
    for (std::uint32_t k = 0; k < n_; ++k) {
        const std::string path = resultPath(s_ + k);
        if (QFileInfo::exists(QString::fromStdString(path))) {
            if (existing++ == 0) {
                first = path;
            }
        }
    }
    if (existing == 0) {
        return true;
    }
    return w_.prompter().confirmDiscard(
        formatted("%u of the files this sequence will write already exist%s, the first one "
                  "being\n%s\nDo you want to overwrite them ?",
                  existing, existing == 1 ? "s" : "", first.c_str()),
        PromptIcon::Exclamation);
}

void CAutoModeWindow::OnStart() {
    // Validation runs before the overwrite check so that check uses the freshly parsed n_ and s_.
    // Any refusal leaves the sequence idle.
    if (running_ || !readFields() || !confirmOverwrites()) {
        return;
    }
    Settings& settings = w_.settings();
    // back_enable is saved and zeroed only when the box is checked. restoreBackup puts it back
    // once, at the sequence's end.
    backupTaken_ = fields_.disableBackup;
    if (backupTaken_) {
        savedBackup_ = settings.back_enable;
        settings.back_enable = 0;
    }
    running_ = true;
    waiting_ = false;
    w_.state().cycleFieldSet(c_);
    current_ = s_;
    activity_ = kIdle;
    startMeasurement();
    ticker_->start();
    notify();
}

void CAutoModeWindow::startMeasurement() {
    // The run count at this moment lets a later tick see whether the posted start actually
    // produced an acquisition run.
    runsAtStart_ = runsStarted_;
    startPending_ = true;
    w_.post(makeMessage(msg::WM_SEQ_START_RUN));
}

void CAutoModeWindow::OnTick() {
    if (!running_) {
        return;
    }
    const WindowState& state = w_.state();
    // A 1-based position within the sequence: with s_ = 5 and current_ = 7 this is measurement 3.
    const std::uint32_t measurement = current_ - s_ + 1;
    if (state.acquiring()) {
        CDataGatheringThread* gathering = w_.runControl().gathering();
        // While the window still reports acquiring but the receiver has stopped, the sequence ends
        // and keeps the last status text as its activity.
        if (gathering && gathering->receiverRunning()) {
            activity_ =
                formatted("status : performing cycle %d of %d, acquisition %d of %d",
                          static_cast<int>(w_.runControl().runCycles()), static_cast<int>(c_),
                          static_cast<int>(measurement), static_cast<int>(n_));
            notify();
        } else {
            endSequence(activity_);
        }
        return;
    }
    if (waiting_) {
        // Whole seconds, by integer division. The next measurement starts on the first tick where
        // elapsed reaches the wait, so the start can lag by up to one tick.
        const long long elapsed = (clock_() - waitStartMs_) / 1000;
        if (elapsed >= static_cast<long long>(w_seconds_)) {
            waiting_ = false;
            startMeasurement();
        }
        activity_ = formatted("Wait %lld seconds out of %lu", elapsed,
                              static_cast<unsigned long>(w_seconds_));
        notify();
        return;
    }
    // Order matters: acquiring, waiting and pending starts are handled first. A run that never
    // began or ended badly is only judged once the start has been handled.
    if (startPending_) {
        return;  // the window has not handled the start yet (it may be asking a question)
    }
    if (runsStarted_ == runsAtStart_) {
        // The window refused the start (no port, a channel count kept).
        endSequence(
            formatted("Sequence stopped : acquisition %u could not be started", measurement));
        return;
    }
    // Only a completed run or one stopped normally counts as a finished measurement worth saving.
    if (lastEnd_ != RunEnd::Completed && lastEnd_ != RunEnd::Stopped) {
        // A link failure or a channel change cut the measurement short: its spectrum stays in
        // the window, unsaved, instead of passing for a complete one.
        endSequence(
            formatted("Sequence stopped : acquisition %u was interrupted, its spectrum "
                      "is kept in the window",
                      measurement));
        return;
    }
    // The number goes in wParam and the raw flag as 1 or 0 in lParam. A failed save comes back
    // through saveFailed.
    w_.post(makeMessage(msg::WM_SEQ_SAVE_RUN, current_, fields_.raw ? 1 : 0));
    ++current_;
    // current_ - s_ is the number of measurements saved: with n_ = 3 and s_ = 1, the third save
    // makes current_ 4 and 3 >= 3 ends the sequence.
    if (current_ - s_ >= n_) {
        endSequence(kCompleted);
        return;
    }
    // With a wait of 0, the next measurement is posted on this same tick.
    if (w_seconds_ > 0) {
        waitStartMs_ = clock_();
        waiting_ = true;
    } else {
        startMeasurement();
    }
    notify();
}

void CAutoModeWindow::restoreBackup() {
    if (backupTaken_) {
        w_.settings().back_enable = savedBackup_;
        // Clearing the flag keeps a second endSequence from writing the saved value back again.
        backupTaken_ = false;
    }
}

void CAutoModeWindow::endSequence(const std::string& activity) {
    running_ = false;
    waiting_ = false;
    ticker_->stop();
    restoreBackup();
    activity_ = activity;
    notify();
}

void CAutoModeWindow::saveFailed(const std::string& path) {
    const std::string text =
        "Sequence stopped : " + QFileInfo(QString::fromStdString(path)).fileName().toStdString() +
        " could not be saved";
    // If the last measurement's save fails, the sequence has already ended as completed, so only
    // the activity text changes.
    if (running_) {
        endSequence(text);
    } else {
        activity_ = text;
        notify();
    }
}

void CAutoModeWindow::OnCloseOrAbort() {
    // This works in two stages: a running sequence is aborted but its dialog stays open; only a
    // call on an idle sequence asks for the dialog to close.
    if (running_) {
        endSequence("Sequence aborted");
        w_.post(makeMessage(msg::WM_SEQ_ABORT_RUN));
        return;
    }
    if (closeRequested) {
        closeRequested();
    }
}

SequencePart::SequencePart(CSpectrumwnd& window)
    : clock([] {
          // steady_clock's milliseconds since its own epoch, which are unaffected by changes to
          // the time of day.
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }),
      w_(window) {
    w_.addCommand(cmd::kAutomatedMode, [this] { Open(); });
    w_.addMessageHandler(msg::WM_SEQ_START_RUN, [this](Message&) { onStartRun(); });
    w_.addMessageHandler(msg::WM_SEQ_SAVE_RUN, [this](Message& m) {
        onSaveRun(static_cast<std::uint32_t>(m.wParam), m.lParam == 1);
    });
    w_.addMessageHandler(msg::WM_SEQ_ABORT_RUN, [this](Message&) { onAbortRun(); });
    w_.addMessageHandler(msg::WM_SEQ_CLOSE, [this](Message&) { Close(); });
    // Only acquisition runs count toward runsStarted_; other run kinds cannot pass for a started
    // measurement.
    w_.state().onRunStarted([this](RunKind kind) {
        if (sequence_ && kind == RunKind::Acquisition) {
            sequence_->runStarted();
        }
    });
    w_.state().onRunEnded([this](RunKind, RunEnd reason) {
        if (sequence_) {
            sequence_->runEnded(reason);
        }
    });
}

SequencePart::~SequencePart() {
    if (sequence_) {
        w_.view().closeAutoMode();
    }
}

void SequencePart::Open() {
    if (sequence_) {
        return;
    }
    // While the dialog is open, the window shows its acquiring controls with the acquisition
    // control disabled.
    ApplyControlSet(Acquiring, w_.view());
    w_.view().setControlEnabled(ctl::kAcquisition, false);
    // Each opening builds a fresh sequence with the clock as it is now, so a test must replace
    // clock before Open.
    sequence_ = std::make_unique<CAutoModeWindow>(w_, clock);
    sequence_->closeRequested = [this] { dialogClosed(); };
    w_.view().showAutoMode(*sequence_);
}

void SequencePart::Close() {
    if (!sequence_) {
        return;
    }
    // When the first call only aborts, sequence_ is still set and the second call closes the
    // dialog. When the first call already closed it, dialogClosed has moved sequence_ out and the
    // guard skips the second call.
    sequence_->OnCloseOrAbort();  // a running sequence aborts
    if (sequence_) {
        sequence_->OnCloseOrAbort();  // and then the dialog closes
    }
}

void SequencePart::dialogClosed() {
    w_.view().closeAutoMode();
    // The idle controls come back only when the window has no run in progress.
    if (!w_.state().running()) {
        ApplyControlSet(Idle, w_.view());
    }
    // Not from inside the dialog's own call: it is deleted once that call has returned.
    closing_ = std::move(sequence_);
    // closing_ keeps the object alive until this zero-delay timer fires on the window's event
    // loop.
    QTimer::singleShot(0, &w_, [this] { closing_.reset(); });
}

void SequencePart::onStartRun() {
    // Nothing happens when the dialog has closed, the sequence has ended, or an acquisition is
    // already running.
    if (!sequence_ || !sequence_->running() || w_.state().acquiring()) {
        return;  // the sequence ended after it posted this
    }
    // Starting may ask the operator a question, during which the dialog can be closed. The pointer
    // comparison makes sure startHandled only reaches the sequence that is still owned.
    CAutoModeWindow* sequence = sequence_.get();
    w_.runControl().showFields();
    w_.runControl().StartOrStopAcquisition();
    w_.view().setControlEnabled(ctl::kAcquisition, false);
    if (sequence_.get() == sequence) {
        sequence->startHandled();
    }
}

void SequencePart::onSaveRun(std::uint32_t number, bool raw) {
    w_.returnToBaseDirectory();
    const std::string path =
        resultPathIn(w_.setup().directories().baseDirectory,
                     resultName(number, raw, w_.settings().fileStructure.defaultExt));
    std::string bytes;
    // The serialised data comes from a copy of the window's spectrum.
    CKavroSpectrum spectrum = w_.state().spectrum();
    if (raw) {
        spectrum.WriteRawToFile(bytes);
    } else {
        spectrum.WriteToFile(bytes, w_.settings().fileStructure);
    }
    if (const auto failure = writeFileAtomically(path, bytes, true)) {
        if (sequence_) {
            sequence_->saveFailed(path);
        }
        w_.prompter().tell(formatted(kSaveFailed, path.c_str(), failure->c_str()),
                           PromptIcon::Stop);
        return;
    }
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    // The state is marked saved before Delete so that Delete finds nothing unsaved.
    w_.state().saved({name, path});
    w_.fileCommands().Delete();  // unmodified now, so it asks nothing
}

void SequencePart::onAbortRun() {
    // StartOrStopAcquisition toggles, so it is only called while an acquisition runs; otherwise it
    // would start one.
    if (w_.state().acquiring()) {
        w_.runControl().StartOrStopAcquisition();
    }
    w_.view().setControlEnabled(ctl::kAcquisition, true);
}
