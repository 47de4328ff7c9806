/*
 * Provides a gtest fixture that builds a spectrum window on a scripted prompter, fake file dialogs
 * and a fake view, with settings kept in memory and the program directory set to a temporary
 * folder. It also provides helpers that read a file back and make noisy synthetic spectra. The
 * constructor makes sure a Qt core application exists and sets failsafe defaults with the splash
 * screen and summary off. It then creates and initialises the window and flushes the events it
 * posted. Tests set a spectrum with setSpectrum, move markers with placeMarkers, send commands to
 * w, and call deliver to run the messages the window posts. The members are declared in the order
 * they need each other: folder comes before setup, which reads its path, and every fake comes
 * before w, which is built from them.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>

#include "core/profile_store.h"
#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "window/analysis/quick_fit_part.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"
#include "window_state_edit.h"

// A spectrum window on fakes whose base directory (GRAPH.TXT) is a temporary folder.
class AnalysisWindow : public ::testing::Test {
protected:
    AnalysisWindow() {
        // Only one QCoreApplication may exist, so it is created once and later fixtures reuse it.
        // Qt keeps argc and argv for the application's lifetime, which is why they are static.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "window_calibration_quick_fit_test";
            static char* argv[] = {arg0, nullptr};
            new QCoreApplication(argc, argv);
        }
        // These values are set before the window is constructed and initialised below, so the
        // window starts from them.
        setup.SetFailsafeDefaults();
        setup.values().show_splashscreen = 0;
        setup.values().show_summary = 0;
        w = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, WindowContext{});
        w->OnInitDialog();
        // Flushes whatever OnInitDialog posted, so each test starts from a settled window.
        QCoreApplication::sendPostedEvents();
    }
    // Destroys the window first, while the setup, fakes and folder it was built from still exist.
    ~AnalysisWindow() override { w.reset(); }

    std::string base() const { return folder.path().toStdString(); }
    std::string graphPath() const {
        return QDir(folder.path()).filePath("GRAPH.TXT").toStdString();
    }
    std::string file(const std::string& name) const {
        return QDir(folder.path()).filePath(QString::fromStdString(name)).toStdString();
    }

    // Switches both markers on and moves them by clicks to the two channels.
    void placeMarkers(std::uint16_t first, std::uint16_t second) {
        // Gives the plot more pixel columns than the 1024 channels, so that the column-by-column
        // search in place can land on any single channel.
        w->plot().resize(2200, 300);
        // When the markers are already on, the command is not sent again and only their positions
        // change.
        if (!view.controlChecked(ctl::kMark1)) {
            view.setControlChecked(ctl::kMark1, true);
            view.setControlChecked(ctl::kMark2, true);
            w->OnCommand(ctl::kMark1);
        }
        place(0, first);
        place(1, second);
    }

    void setSpectrum(const CKavroSpectrum& s) {
        editSpectrum(w->state(), [&](CKavroSpectrum& spectrum) { spectrum = s; });
    }

    // Runs the window's posted messages (the result window's buttons post them).
    static void deliver() { QCoreApplication::sendPostedEvents(); }

    QTemporaryDir folder;
    MemoryProfileStore store;
    CRegistersetup setup{store, ProgramDirectories{folder.path().toStdString(), {}, "Kavro"}};
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    std::unique_ptr<CSpectrumwnd> w;

private:
    // Clicks with the given marker at each column from the left and reads the marker's channel
    // back after every click. It stops at the first column that gives the wanted channel.
    void place(int marker, std::uint16_t channel) {
        for (int x = 0; x < w->plot().width(); ++x) {
            w->plot().click(marker, x, 100);
            const OperatingFlags f = w->flags();
            if ((marker == 0 ? f.marker1Channel : f.marker2Channel) == channel) {
                return;
            }
        }
        // FAIL returns from place only, so placeMarkers still goes on to the other marker.
        FAIL() << "no click reaches channel " << channel;
    }
};

inline std::string readAll(const std::string& path) {
    // Binary mode keeps the CR LF pairs that the tests compare byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Counts from a model at each channel's frequency, with Poisson noise of a fixed seed.
inline CKavroSpectrum Synthetic(double amplitude, const std::function<double(double)>& model,
                                unsigned seed, bool channelUnits = false) {
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = amplitude;
    std::mt19937 random(seed);
    for (std::uint16_t c = 0; c < 1024; ++c) {
        // With channelUnits the model takes the channel index; otherwise it takes the channel's
        // frequency.
        const double mean = model(channelUnits ? static_cast<double>(c) : s.ChannelFrequency(c));
        // poisson_distribution needs a positive mean, so a mean of zero or less gives zero counts.
        // The fixed seed makes the counts the same on every run.
        s.counts[c] =
            mean > 0 ? static_cast<std::uint32_t>(std::poisson_distribution<long>(mean)(random))
                     : 0u;
    }
    return s;
}
