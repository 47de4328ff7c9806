/*
 * Checks the menu rule table directly, without a window. menuItemState maps a command id and a set
 * of OperatingFlags to an enabled state, a checked state and a text. The tests vary the flags,
 * starting from an idle primary station. One test ties the table to spectrumMenus, so every menu
 * item either has a rule or belongs to a small always-available set.
 */
#include <gtest/gtest.h>

#include <set>

#include "window/acquisition/menu_table.h"
#include "window/window_ids.h"

namespace {

// Only the primary flag is set; this idle baseline is where each case starts.
OperatingFlags idle() {
    OperatingFlags f;
    f.primary = true;
    return f;
}

bool enabled(int id, const OperatingFlags& f) {
    return menuItemState(id, f).enabled;
}

}  // namespace

TEST(MenuRules, EveryMenuItemHasARuleOrIsAlwaysAvailable) {
    const std::set<int> alwaysAvailable{cmd::kZoomIn, cmd::kZoomOut, cmd::kSavePlotImage,
                                        cmd::kWholeScan};
    std::set<int> ruled;
    for (int id : commandsWithRules()) {
        ruled.insert(id);
    }
    for (const Menu& menu : spectrumMenus()) {
        for (const MenuItem& item : menu.items) {
            // Items with id 0 carry no command and are skipped.
            if (item.id != 0) {
                EXPECT_TRUE(ruled.count(item.id) || alwaysAvailable.count(item.id)) << item.text;
            }
        }
    }
}

TEST(MenuRules, RunCommandsFollowTheModes) {
    OperatingFlags f = idle();
    EXPECT_EQ(menuItemState(cmd::kStartAcquisition, f).text, "Start acquisition");
    f.acquiring = true;
    // The menu keeps the older stations' spelling while the button reads "Stop acquisition".
    EXPECT_EQ(menuItemState(cmd::kStartAcquisition, f).text, "Stop aquisition");
    EXPECT_TRUE(enabled(cmd::kStartAcquisition, f));
    EXPECT_FALSE(enabled(cmd::kStartObservation, f));
    // While acquiring, all of these file and setup commands are disabled, but visualisation stays
    // available.
    for (int id : {cmd::kNewSpectrum, cmd::kLoadSpectrum, cmd::kSaveAs, cmd::kExit,
                   cmd::kGeneralSetup, cmd::kMeasurementInformation}) {
        EXPECT_FALSE(enabled(id, f)) << id;
    }
    EXPECT_TRUE(enabled(cmd::kVisualisation, f));

    f = idle();
    f.observing = true;
    EXPECT_EQ(menuItemState(cmd::kStartObservation, f).text, "Stop observation");
    f.alignment = true;  // measurement mode
    EXPECT_FALSE(enabled(cmd::kLinearity, f));
    f.alignment = false;  // the controller switched to alignment during the observation
    // Linearity is enabled only while observing with the alignment flag false.
    EXPECT_TRUE(enabled(cmd::kLinearity, f));
    f.observing = false;
    EXPECT_FALSE(enabled(cmd::kLinearity, f));

    f = idle();
    // A station that is not primary can neither start an acquisition nor run the network server.
    f.primary = false;
    EXPECT_FALSE(enabled(cmd::kStartAcquisition, f));
    EXPECT_FALSE(enabled(cmd::kNetworkServer, f));
}

TEST(MenuRules, NetworkAndClientStates) {
    struct Case {
        const char* what;
        bool network, client, clientControl, server, consoleControl;
        bool load, acquisition, erase, fileFormat;
    };
    // As the table reads, backups can be erased only in local mode and the file format locks once
    // the server runs. Load and acquisition turn off while the console holds control, and turn off
    // in client mode unless the client has control.
    const Case cases[] = {
        {"local", false, false, false, false, false, true, true, true, true},
        {"network on", true, false, false, false, false, true, true, false, true},
        {"server running", true, false, false, true, false, true, true, false, false},
        {"console holds control", true, false, false, true, true, false, false, false, false},
        {"client without control", true, true, false, false, false, false, false, false, true},
        {"client with control", true, true, true, false, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        OperatingFlags f = idle();
        f.networkEnabled = c.network;
        f.clientMode = c.client;
        f.clientControl = c.clientControl;
        f.serverRunning = c.server;
        f.consoleHoldsControl = c.consoleControl;
        EXPECT_EQ(enabled(cmd::kLoadSpectrum, f), c.load) << c.what;
        // New spectrum, resize and sum-subtract all follow the same rule as load.
        EXPECT_EQ(enabled(cmd::kNewSpectrum, f), c.load) << c.what;
        EXPECT_EQ(enabled(cmd::kResize, f), c.load) << c.what;
        EXPECT_EQ(enabled(cmd::kSumSubtract, f), c.load) << c.what;
        EXPECT_EQ(enabled(cmd::kStartAcquisition, f), c.acquisition) << c.what;
        EXPECT_EQ(enabled(cmd::kEraseBackups, f), c.erase) << c.what;
        EXPECT_EQ(enabled(cmd::kFileFormat, f), c.fileFormat) << c.what;
    }

    OperatingFlags f = idle();
    f.networkEnabled = true;
    f.serverRunning = true;
    EXPECT_EQ(menuItemState(cmd::kNetworkServer, f).text, "Stop network server");
    // Connecting to a server is disabled while this station runs a server.
    EXPECT_FALSE(enabled(cmd::kConnectToServer, f));
    f.serverRunning = false;
    f.clientMode = true;
    EXPECT_EQ(menuItemState(cmd::kConnectToServer, f).text, "Terminate connection");
    EXPECT_TRUE(enabled(cmd::kConnectToServer, f));
    EXPECT_TRUE(enabled(cmd::kChat, f));
}

TEST(MenuRules, MarkerAndResponseCommands) {
    OperatingFlags f = idle();
    // Without markers shown, neither saving a zone nor selecting a response is possible.
    EXPECT_FALSE(enabled(cmd::kSaveZone, f));
    EXPECT_FALSE(enabled(cmd::kSelectResponse, f));
    f.marker1Shown = f.marker2Shown = true;
    f.marker1Channel = 0;
    f.marker2Channel = 300;
    EXPECT_TRUE(enabled(cmd::kSaveZone, f));
    // Showing both markers is not enough for calibration; a marker at channel 0 still disables it.
    EXPECT_FALSE(enabled(cmd::kCalibrate, f)) << "a marker at channel 0";
    f.marker1Channel = 100;
    EXPECT_TRUE(enabled(cmd::kCalibrate, f));
    f.channels = 256;
    // Marker 2 at channel 300 lies beyond the last channel of a 256-channel spectrum.
    EXPECT_FALSE(enabled(cmd::kTrim, f)) << "a marker beyond the spectrum";

    EXPECT_EQ(menuItemState(cmd::kSelectResponse, f).text, "Select instrumental response");
    f.responseSelected = true;
    MenuItemState s = menuItemState(cmd::kSelectResponse, f);
    EXPECT_TRUE(s.checked);
    // With a response selected, the text reads Replace while both markers are shown and Discard
    // once marker 2 is hidden.
    EXPECT_EQ(s.text, "Replace instrumental response");
    f.marker2Shown = false;
    EXPECT_EQ(menuItemState(cmd::kSelectResponse, f).text, "Discard instrumental response");
    f.acquiring = true;  // disabled: the plain text again, still checked
    s = menuItemState(cmd::kSelectResponse, f);
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.checked);
    EXPECT_EQ(s.text, "Select instrumental response");

    f = idle();
    // With the gathering thread running and the monitor on, the item is checked and offers to
    // stop.
    f.gatheringThread = true;
    f.referenceMonitorOn = true;
    s = menuItemState(cmd::kReferenceMonitor, f);
    EXPECT_TRUE(s.checked);
    EXPECT_EQ(s.text, "Stop reference intensity monitor");
}
