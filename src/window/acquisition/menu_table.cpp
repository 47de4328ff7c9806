/*
 * Holds the spectrum window's menu layout and the rules that enable, check and relabel its
 * commands from an OperatingFlags snapshot. spectrumMenus gives the menus and their items in
 * display order. The rule table pairs command ids with an enable test and an optional look.
 * menuItemState starts from the menu's text for an id, applies the matching rule's enable test and
 * then its look, so a look can read the enabled state just computed. commandsWithRules lists the
 * ids the table covers.
 */
#include "window/acquisition/menu_table.h"

#include <algorithm>
#include <functional>

#include "window/window_ids.h"

const std::vector<Menu>& spectrumMenus() {
    // Built once on the first call as a function-local static and returned by reference. Entries
    // with id 0 carry no command, and their text is either empty or null.
    static const std::vector<Menu> menus{
        {"File",
         {{cmd::kNewSpectrum, "New spectrum (delete)"},
          {cmd::kLoadSpectrum, "Load spectrum ..."},
          {cmd::kSaveOverwrite, "Save spectrum (overwrite)"},
          {cmd::kSaveAs, "Save spectrum as ..."},
          {0, ""},
          {cmd::kLoadRaw, "Load raw data ..."},
          {cmd::kSaveRaw, "Save raw data as ..."},
          {cmd::kExportHdf5, "Export to HDF5 (BLS format) ..."},
          {cmd::kConvertToRaw, "Convert multiple files to raw format ..."},
          {0, ""},
          {cmd::kExit, "Exit"}}},
        {"Spectrum",
         {{cmd::kStartAcquisition, "Start acquisition"},
          {cmd::kStartObservation, "Start observation"},
          {cmd::kAutomatedMode, "Automated mode acquisition ..."},
          {cmd::kReferenceMonitor, "Start reference intensity monitor ..."},
          {0, ""},
          {cmd::kMeasurementInformation, "View/edit measurement information ..."},
          {cmd::kSumSubtract, "Sum/subtract spectra..."},
          {cmd::kSaveZone, "Save zone"},
          {cmd::kResize, "Resize ..."}}},
        {"View",
         {{cmd::kZoomIn, "Zoom in"},
          {cmd::kZoomOut, "Zoom out"},
          {cmd::kZoomAuto, "Zoom auto"},
          {cmd::kMultipleViewer, "Multiple viewer ..."},
          {0, nullptr},
          {cmd::kZoomToMarkers, "Zoom to markers"},
          {cmd::kWholeScan, "Whole scan"},
          {0, nullptr},
          {cmd::kSavePlotImage, "Save plot as image ..."}}},
        {"Analysis",
         {{cmd::kTrim, "Trim spectrum "},
          {cmd::kInvert, "Invert spectrum"},
          {cmd::kCalibrate, "Calibrate"},
          {cmd::kQuickCalibration, "Quick calibration using scan range ..."},
          {0, ""},
          {cmd::kQuickFit, "DHO quick fit ..."},
          {cmd::kDetailedFit, "Detailed data fit ..."},
          {cmd::kLiveFit, "Live fit ..."},
          {cmd::kLiveFitTrend, "Live fit trend ..."},
          {0, ""},
          {cmd::kSelectResponse, "Select instrumental response"},
          {cmd::kLoadResponse, "Load instrumental response ..."},
          {cmd::kSaveResponse, "Save instrumental response ..."},
          {0, ""},
          {cmd::kStatistics, "Calculate spectrum statistics"},
          {cmd::kLinearity, "Linearity analisys ..."}}},
        {"Setup",
         {{cmd::kGeneralSetup, "General configuration ..."},
          {cmd::kFileFormat, "File format configuration ..."},
          {cmd::kVisualisation, "Visualisation configuration ..."},
          {0, ""},
          {cmd::kEraseBackups, "Erase all backup files"},
          {0, ""},
          {cmd::kNetworkServer, "Start network server"},
          {cmd::kServerStatus, "Network server status ..."},
          {cmd::kConnectToServer, "Connect to server ..."},
          {cmd::kChat, "Send chat message to server ..."},
          {0, ""},
          {cmd::kAbout, "About KAVRO ..."}}},
    };
    return menus;
}

namespace {

using F = OperatingFlags;

// One row of the rule table: enabled decides whether the command can be chosen, and look, when
// set, then adjusts the text or the check mark.
struct Rule {
    int id;
    std::function<bool(const F&)> enabled;
    // Text and check mark where they change with the state; null keeps the menu's own text.
    std::function<void(const F&, MenuItemState&)> look = nullptr;
};

// Both marker channels must be other than 0; whether the markers are shown is tested separately by
// bothMarkers.
bool markersNonZero(const F& f) {
    return f.marker1Channel != 0 && f.marker2Channel != 0;
}

// Searched linearly by id in menuItemState, where the first matching row wins; built once as a
// static.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table{
        {cmd::kNewSpectrum,
         [](const F& f) { return !f.acquiring && !f.observing && !f.viewerActive && f.free(); }},
        {cmd::kLoadSpectrum,
         [](const F& f) { return !f.acquiring && !f.observing && !f.viewerActive && f.free(); }},
        {cmd::kSaveOverwrite,
         [](const F& f) { return !f.acquiring && !f.observing && !f.viewerActive; }},
        {cmd::kSaveAs, [](const F& f) { return !f.acquiring && !f.observing && !f.viewerActive; }},
        {cmd::kLoadRaw,
         [](const F& f) { return !f.acquiring && !f.observing && !f.viewerActive && f.free(); }},
        {cmd::kSaveRaw, [](const F& f) { return !f.acquiring && !f.observing && !f.viewerActive; }},
        {cmd::kExportHdf5,
         [](const F& f) { return !f.acquiring && !f.observing && !f.viewerActive; }},
        {cmd::kConvertToRaw, [](const F& f) { return !f.clientMode && !f.consoleHoldsControl; }},
        {cmd::kExit, [](const F& f) { return !f.acquiring && !f.observing && !f.viewerActive; }},
        {cmd::kStartAcquisition,
         [](const F& f) {
             // Not blocked by acquiring, so the item stays enabled during an acquisition, and the
             // look relabels it as the way to stop it.
             return f.primary && !f.observing && !f.viewerActive && !f.detailedFitOpen && f.free();
         },
         [](const F& f, MenuItemState& s) {
             s.text = f.acquiring ? "Stop aquisition" : "Start acquisition";
         }},
        {cmd::kStartObservation,
         [](const F& f) {
             // Not blocked by observing, so the same item stops an observation once the look has
             // relabelled it.
             return f.primary && !f.acquiring && !f.viewerActive && !f.detailedFitOpen && f.free();
         },
         [](const F& f, MenuItemState& s) {
             s.text = f.observing ? "Stop observation" : "Start observation";
         }},
        {cmd::kAutomatedMode,
         [](const F& f) {
             // Automated mode is refused while a sequence, any run or the network server is
             // active; the control flags are not consulted.
             return !f.sequenceRunning && !f.acquiring && !f.observing && !f.serverRunning;
         }},
        {cmd::kReferenceMonitor,
         [](const F& f) { return !f.viewerActive && f.free() && f.gatheringThread; },
         [](const F& f, MenuItemState& s) {
             // The check mark and the text both follow referenceMonitorOn, so a running monitor
             // reads as a checked stop item.
             s.checked = f.referenceMonitorOn;
             s.text = f.referenceMonitorOn ? "Stop reference intensity monitor"
                                           : "Start reference intensity monitor ...";
         }},
        {cmd::kMeasurementInformation,
         [](const F& f) {
             // Blocked only for a client with networking enabled; a station in clientMode without
             // networkEnabled still passes.
             return !f.acquiring && !f.observing && !f.viewerActive &&
                    !(f.networkEnabled && f.clientMode);
         }},
        {cmd::kSumSubtract,
         [](const F& f) { return !f.acquiring && !f.observing && !f.viewerActive && f.free(); }},
        {cmd::kSaveZone,
         [](const F& f) {
             // Save zone needs both markers shown, but it does not check that their channels are
             // non-zero.
             return !f.observing && !f.acquiring && !f.consoleHoldsControl && f.bothMarkers();
         }},
        {cmd::kResize,
         [](const F& f) { return !f.acquiring && !f.observing && !f.viewerActive && f.free(); }},
        {cmd::kZoomAuto, [](const F& f) { return !f.viewerActive; }},
        {cmd::kZoomToMarkers, [](const F& f) { return f.bothMarkers(); }},
        {cmd::kMultipleViewer,
         [](const F& f) {
             // With clientMode set and networkEnabled clear the viewer is disabled; any other
             // network combination passes this part of the test.
             return !f.acquiring && !f.observing && !f.viewerActive && !f.detailedFitOpen &&
                    (f.networkEnabled || !f.clientMode);
         }},
        {cmd::kTrim,
         [](const F& f) {
             // Both markers must be shown and lie within the channel count: with channels 1024, a
             // marker at 1024 passes and one at 1025 does not.
             return !f.clientMode && f.bothMarkers() && f.marker1Channel <= f.channels &&
                    f.marker2Channel <= f.channels;
         }},
        {cmd::kInvert,
         [](const F& f) {
             // While observing, inverting is allowed only when no console holds control; while
             // acquiring or in client mode it is off.
             return !f.clientMode && !f.acquiring && (!f.observing || !f.consoleHoldsControl);
         }},
        {cmd::kCalibrate,
         [](const F& f) {
             // Calibration needs markers that are both shown and both on non-zero channels, with
             // no run active.
             return !f.clientMode && !f.acquiring && !f.observing && f.bothMarkers() &&
                    markersNonZero(f);
         }},
        {cmd::kQuickCalibration,
         [](const F& f) { return !f.clientMode && !f.acquiring && !f.observing; }},
        {cmd::kQuickFit,
         [](const F& f) { return !f.clientMode && f.bothMarkers() && markersNonZero(f); }},
        {cmd::kDetailedFit,
         [](const F& f) {
             // Only one detailed fit can be open at a time, and none is opened during a run or
             // while a console holds control.
             return !f.clientMode && !f.acquiring && !f.observing && !f.consoleHoldsControl &&
                    !f.detailedFitOpen && f.bothMarkers();
         }},
        {cmd::kLiveFit, [](const F& f) { return !f.clientMode && !f.consoleHoldsControl; },
         [](const F& f, MenuItemState& s) { s.checked = f.liveFitOn; }},
        {cmd::kLiveFitTrend,
         [](const F& f) { return !f.clientMode && (f.liveFitOn || f.liveFitHistory); }},
        {cmd::kSelectResponse,
         [](const F& f) {
             return !f.clientMode && !f.acquiring && !f.observing && !f.consoleHoldsControl &&
                    (f.responseSelected || f.bothMarkers());
         },
         [](const F& f, MenuItemState& s) {
             s.checked = f.responseSelected;
             // The look runs after enabled has been set, so the replace or discard wording appears
             // only when the item can be chosen. A selected response on a disabled item reads
             // "Select instrumental response" but keeps its check mark.
             if (f.responseSelected && s.enabled) {
                 s.text = f.bothMarkers() ? "Replace instrumental response"
                                          : "Discard instrumental response";
             } else {
                 s.text = "Select instrumental response";
             }
         }},
        {cmd::kLoadResponse,
         [](const F& f) {
             return !f.clientMode && !f.acquiring && !f.observing && !f.consoleHoldsControl;
         }},
        {cmd::kSaveResponse,
         [](const F& f) {
             // Saving a response needs a selected one and free(), besides no run and no viewer.
             return !f.acquiring && !f.observing && !f.viewerActive && f.free() &&
                    f.responseSelected;
         }},
        {cmd::kStatistics,
         [](const F& f) {
             if (f.acquiring || f.observing) {
                 return false;
             }
             // With networking enabled, only a console holding control blocks statistics; without
             // it, only client mode does.
             return f.networkEnabled ? !f.consoleHoldsControl : !f.clientMode;
         }},
        {cmd::kLinearity, [](const F& f) { return f.observing && !f.alignment; }},
        {cmd::kGeneralSetup,
         [](const F& f) { return !f.acquiring && !f.observing && !f.generalSetupOpen; }},
        {cmd::kFileFormat,
         [](const F& f) { return !f.fileFormatOpen && !(f.networkEnabled && f.serverRunning); }},
        {cmd::kVisualisation, [](const F& f) { return !f.visualisationOpen; }},
        {cmd::kEraseBackups,
         [](const F& f) {
             return !f.acquiring && !f.observing && !f.networkEnabled && !f.clientMode;
         }},
        {cmd::kNetworkServer,
         [](const F& f) {
             // The server is offered only on a primary, networked, non-client station with no run;
             // the look turns it into a stop item while it runs.
             return !f.acquiring && !f.observing && f.networkEnabled && !f.clientMode && f.primary;
         },
         [](const F& f, MenuItemState& s) {
             s.text = f.serverRunning ? "Stop network server" : "Start network server";
         }},
        {cmd::kConnectToServer,
         [](const F& f) {
             // Always enabled in client mode, where the look makes it end the connection.
             // Otherwise it needs no run, networking enabled and no server running.
             return f.clientMode ||
                    (!f.acquiring && !f.observing && f.networkEnabled && !f.serverRunning);
         },
         [](const F& f, MenuItemState& s) {
             s.text = f.clientMode ? "Terminate connection" : "Connect to server ...";
         }},
        {cmd::kServerStatus, [](const F& f) { return f.networkEnabled && f.serverRunning; }},
        {cmd::kChat, [](const F& f) { return !f.serverRunning && f.clientMode; }},
        {cmd::kAbout, [](const F& f) { return !f.aboutOpen; }},
    };
    return table;
}

// Returns the text of the first item with this id, searching the menus in order, or an empty
// string when no item has the id.
const char* menuText(int id) {
    for (const Menu& menu : spectrumMenus()) {
        for (const MenuItem& item : menu.items) {
            if (item.id == id) {
                return item.text;
            }
        }
    }
    return "";
}

}  // namespace

MenuItemState menuItemState(int id, const OperatingFlags& flags) {
    MenuItemState state;
    state.text = menuText(id);
    auto it =
        std::find_if(rules().begin(), rules().end(), [id](const Rule& r) { return r.id == id; });
    // A command without a rule keeps the menu text and leaves the other fields at MenuItemState's
    // defaults.
    if (it == rules().end()) {
        return state;
    }
    // enabled is set before the look runs, and the kSelectResponse look reads it.
    state.enabled = it->enabled(flags);
    if (it->look) {
        it->look(flags, state);
    }
    return state;
}

// Ids come in table order, one for each rule row.
std::vector<int> commandsWithRules() {
    std::vector<int> ids;
    for (const Rule& r : rules()) {
        ids.push_back(r.id);
    }
    return ids;
}
