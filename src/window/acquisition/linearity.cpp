/*
 * Runs a linearity analysis of observed scans on its own message thread and shows the results in a
 * results window that sets the pace. LinearityPart, on the spectrum window, creates the results
 * window and the thread on the menu command and forwards each frame while observing. The thread
 * copies one frame, analyses it and posts the results to the window. After handling a results
 * message the window posts WM_LIN_READY back, and only then does the thread accept another frame,
 * so at most one frame is being analysed at a time. Closing the window posts WM_LIN_CLOSED to the
 * spectrum window, which tears both down.
 */
#include "window/acquisition/linearity.h"

#include <QTimer>
#include <cstdio>

#include "platform/message_thread.h"
#include "platform/messages.h"
#include "window/spectrum_view.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

void CLinearityAnalisysThread::onMessage(Message& message) {
    switch (message.id) {
        case msg::WM_GATHER_SCAN_READY: {
            const GatheredScan* scan = gatheredScanOf(message);
            if (busy_ || !scan) {
                return;  // the display runs at the pace it can draw
            }
            // The frame is copied into the receiver's own members, so the analysis never reads the
            // window's scan while later frames arrive.
            frame_ = scan->scan.counts;
            channels_ = scan->scan.channels;
            busy_ = true;
            // The analysis runs as a separate WM_LIN_ANALYSE message, handled below, with busy_
            // already set so that frames arriving meanwhile are dropped.
            post(makeMessage(msg::WM_LIN_ANALYSE));
            break;
        }
        case msg::WM_LIN_ANALYSE:
            if (auto result = AnalyseLinearity(frame_, channels_)) {
                results_.post(makeMessage(msg::WM_LIN_RESULTS, 0, 0, std::move(*result)));
            } else {
                busy_ = false;  // too weak or too few dips: the display stays as it was
            }
            break;
        case msg::WM_LIN_READY:
            busy_ = false;
            break;
        default:
            break;
    }
}

CLinearityAnalysisWindow::CLinearityAnalysisWindow(MessageSink& spectrumWindow,
                                                   float halfWavelength, unsigned channels)
    : window_(spectrumWindow), halfWavelength_(halfWavelength), channels_(channels) {}

void CLinearityAnalysisWindow::onMessage(Message& message) {
    if (message.id != msg::WM_LIN_RESULTS) {
        return;
    }
    if (const LinearityResult* result = message.payloadAs<LinearityResult>()) {
        deviations_ = result->deviations;
        // The frame's own channel count: it follows the controller as the frames do.
        channels_ = result->channels;
        calibration_ = LinearityCalibration(halfWavelength_, result->meanSpacing, channels_);
        char peaks[32];
        // The peak count is one more than the number of deviations: three deviations give "4".
        std::snprintf(peaks, sizeof peaks, "%lu",
                      static_cast<unsigned long>(result->deviations.size() + 1));
        peaksText_ = peaks;
        ++resultsShown_;
        if (changed) {
            changed();
        }
    }
    // Posted even when the payload was missing, so the thread's busy_ is cleared either way.
    if (thread_) {
        thread_->post(makeMessage(msg::WM_LIN_READY));
    }
}

void CLinearityAnalysisWindow::OnClose() {
    window_.post(makeMessage(msg::WM_LIN_CLOSED));
}

LinearityPart::LinearityPart(CSpectrumwnd& window) : w_(window) {
    w_.addCommand(cmd::kLinearity, [this] { Toggle(); });
    w_.addMessageHandler(msg::WM_LIN_CLOSED, [this](Message&) { stop(); });
    w_.state().onFrame([this](const GatheredScan&) {
        if (thread_ && w_.state().observing()) {
            thread_->post(makeMessage(msg::WM_GATHER_SCAN_READY, 0, 0, w_.state().lastScan()));
        }
    });
}

LinearityPart::~LinearityPart() {
    if (results_) {
        w_.view().closeLinearity();
    }
}

void LinearityPart::Toggle() {
    if (results_) {
        stop();
        return;
    }
    const ScanReadyPayload& last = w_.state().lastScan();
    const unsigned channels = last ? last->scan.channels : w_.state().displayedChannels();
    results_ = std::make_unique<CLinearityAnalysisWindow>(
        w_, static_cast<float>(w_.state().spectrum().wavelength * 0.5), channels);
    // The receiver keeps a reference to *results_, which must therefore exist first. Members are
    // destroyed in reverse order of declaration, so thread_ also goes before results_ when the
    // part is destroyed.
    thread_ =
        std::make_unique<MessageThread>(std::make_unique<CLinearityAnalisysThread>(*results_));
    results_->setThread(thread_.get());
    thread_->start();
    w_.view().showLinearity(*results_);
}

void LinearityPart::stop() {
    if (!results_) {
        return;
    }
    // The window stops posting WM_LIN_READY before the thread it would post to is destroyed.
    results_->setThread(nullptr);
    thread_.reset();  // quits and waits: no result is posted after this
    w_.view().closeLinearity();
    // Results already posted to the window are dropped with it.
    results_.reset();
}
