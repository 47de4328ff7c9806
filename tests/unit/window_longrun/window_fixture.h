/*
 * Builds a spectrum window with no controller, over an in-memory profile store whose data
 * directory is a fresh temporary folder. frame() posts a frame the way gathering delivers it and
 * handles it before returning. pumpUntil runs the event loop until a condition holds or a timeout
 * passes.
 */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "platform/messages.h"
#include "scripted_prompter.h"
#include "window/spectrum_window.h"

// A spectrum window without a controller: the test hands it frames itself.
struct LongRunWindow {
    LongRunWindow() {
        static int argc = 1;
        static char arg0[] = "window_longrun_test";
        static char* argv[] = {arg0, nullptr};
        // There is one QCoreApplication per process, and the static argc and argv outlive it as Qt
        // requires.
        static QCoreApplication app(argc, argv);
        setup.SetFailsafeDefaults();
        setup.values().data_directory = dir.path().toStdString();
        base = dir.path().toStdString();
        window = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, WindowContext{});
        window->OnInitDialog();
        QCoreApplication::sendPostedEvents();
    }
    ~LongRunWindow() {
        // Destroys the window before the collaborators it was given, then handles whatever its
        // teardown posted.
        window.reset();
        QCoreApplication::sendPostedEvents();
    }

    // A frame of `channels` channels whose channel i holds counts(i), delivered as the
    // gathering delivers it.
    void frame(std::uint16_t channels, const std::function<std::uint32_t(int)>& counts) {
        auto scan = std::make_shared<GatheredScan>();
        scan->scan.SetChannels(channels);
        for (int i = 0; i < channels; ++i) {
            scan->scan.counts[static_cast<std::size_t>(i)] = counts(i);
        }
        // The payload shares ownership of the scan, and sendPostedEvents handles the message
        // before frame returns.
        window->post(
            makeMessage(msg::WM_GATHER_SCAN_READY, 0, 0, ScanReadyPayload(std::move(scan))));
        QCoreApplication::sendPostedEvents();
    }

    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs) {
                return false;
            }
            // Each round waits at most 5 ms so the timeout is checked often; a false result means
            // the condition never held.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    QTemporaryDir dir;
    std::string base;
    // store is declared before setup because setup is constructed from it.
    MemoryProfileStore store;
    CRegistersetup setup{store, {"/tmp", "/tmp/backup", "Kavro ver. 1.2"}};
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    std::unique_ptr<CSpectrumwnd> window;
};
