/*
 * Runs the spectrum window's plot: its view state (y maximum, scale type, draw style, visible
 * frequency fraction), the two markers with their read-outs, and image export. The constructor
 * registers commands and state listeners with the window. On each paint, inputs() gathers status
 * from window state, run control, the client part and the overlay lists, scene() turns that into a
 * PlotScene, and the renderer draws it with style() and view_. Marker moves go through
 * markersMoved, which refreshes the captions, tells the fit worker when the detailed fit is open,
 * and redraws. Geometry is rebuilt from the current size and channel count whenever needed;
 * markers are recomputed, rescaled or repositioned against it after size, scale or frequency-view
 * changes.
 */
#include "window/display/plot_part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/message.h"
#include "platform/messages.h"
#include "window/acquisition/operating_flags.h"
#include "window/acquisition/run_control.h"
#include "window/network/client_part.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// Indexed by marker number, 0 and 1, so showMarkers can loop over both buttons.
constexpr int kMarkButtons[2] = {ctl::kMark1, ctl::kMark2};

// Sixteen characters hold any int printed with %d, sign included.
std::string wholeNumber(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

}  // namespace

PlotPart::PlotPart(CSpectrumwnd& window) : w_(window) {
    const Settings& s = w_.settings();
    // The scale type comes from the saved setting, and the y maximum from its start setting.
    view_.scale = ScaleTypeFromSetting(s.scale_type);
    view_.ymax = InitialYmax(s.ymaxstart);

    w_.addCommand(cmd::kZoomIn, [this] { zoomIn(); });
    w_.addCommand(ctl::kZoomIn, [this] { zoomIn(); });
    w_.addCommand(cmd::kZoomOut, [this] { zoomOut(); });
    w_.addCommand(ctl::kZoomOut, [this] { zoomOut(); });
    w_.addCommand(cmd::kZoomAuto, [this] { zoomAuto(); });
    w_.addCommand(ctl::kScale, [this] { scaleFieldEdited(); });
    w_.addCommand(ctl::kLinear, [this] { setScaleType(ScaleType::Linear); });
    w_.addCommand(ctl::kLogarithmic, [this] { setScaleType(ScaleType::Logarithmic); });
    w_.addCommand(ctl::kLineStyle, [this] { setDrawStyle(DrawStyle::Line); });
    w_.addCommand(ctl::kDotsStyle, [this] { setDrawStyle(DrawStyle::Dots); });
    w_.addCommand(ctl::kMark1, [this] { markButtonsChanged(); });
    w_.addCommand(ctl::kMark2, [this] { markButtonsChanged(); });
    // Each lambda captures its own command id, which moveMarker hands to markers_.moveByKey to
    // choose the marker and the direction.
    for (int command :
         {cmd::kMarker1Back, cmd::kMarker1Forward, cmd::kMarker2Back, cmd::kMarker2Forward}) {
        w_.addCommand(command, [this, command] { moveMarker(command); });
    }
    // The detailed fit window forwards the same four keys.
    w_.addMessageHandler(msg::WM_FIT_MARKER_KEY,
                         [this](Message& m) { moveMarker(static_cast<int>(m.wParam)); });
    w_.addCommand(cmd::kSavePlotImage, [this] { savePlotImage(); });
    w_.addCommand(cmd::kZoomToMarkers, [this] { zoomToMarkers(); });
    w_.addCommand(cmd::kWholeScan, [this] { showWholeScan(); });

    // Only an observation run switches the markers off and unchecks their buttons; other runs keep
    // them.
    w_.state().onRunStarted([this](RunKind kind) {
        if (kind == RunKind::Observation) {
            switchOffMarkers();
        }
    });
    w_.state().onSpectrumReplaced([this](SpectrumSource source) {
        // A zoom is kept across spectra of one channel count, for comparing them.
        if (w_.state().displayedChannels() != zoomChannels_) {
            // When the channel count changes, the visible fraction resets to the whole scan, 0 to
            // 1.
            zoomChannels_ = w_.state().displayedChannels();
            view_.from = 0.0;
            view_.to = 1.0;
        }
        // Only a spectrum loaded from a file may reset the markers. Listeners are told only when
        // resetMarkersForChannels reports that a reset happened.
        if (source == SpectrumSource::File &&
            resetMarkersForChannels(w_.state().spectrum().channels)) {
            for (const auto& listener : markersResetListeners_) {
                listener();
            }
        }
        // The read-outs follow the new spectrum's frequencies (a load, a delete, an edit).
        if (markers_.enabled(0) || markers_.enabled(1)) {
            // Markers past the new channel count are pulled back and their positions recomputed,
            // so the read-outs follow the new spectrum.
            keepMarkersWithin(w_.state().spectrum().channels);
        }
    });

    // The title, scale field, scale buttons and marker captions start from the initial state.
    w_.view().setTitle(kInitialTitle);
    showScale();
    showScaleButtons();
    showMarkers();
}

// ---- what the plot reads

PlotInputs PlotPart::inputs() const {
    // The operating flags are read once and used for the viewer, client and detailed-fit fields
    // below.
    const OperatingFlags flags = w_.flags();
    PlotInputs in;
    LocalStatus& local = in.local;
    local.fileName = w_.state().fileName();
    local.modified = w_.state().modified();
    local.calibrated = w_.state().calibrated();
    local.acquiring = w_.state().acquiring();
    local.observing = w_.state().observing();
    local.multipleViewer = flags.viewerActive;
    local.clientMode = flags.clientMode;
    local.displayedChannels = w_.state().displayedChannels();
    // Observe stays disabled during a local acquisition (control set Acquiring).
    local.observeButtonEnabled = false;
    local.alignment = w_.state().alignment();
    local.alt16 = w_.state().alt16();
    local.x10 = w_.state().x10();
    local.cycleField = w_.state().cycleField();

    RunControl& run = w_.runControl();
    local.runCycles = run.runCycles();
    // The cycles-per-hour estimate is filled only while a gathering thread exists.
    if (CDataGatheringThread* gathering = run.gathering()) {
        local.cyclesPerHourEstimate = gathering->CyclesPerHourEstimate();
    }
    in.backupsEnabled = w_.settings().back_enable != 0;
    in.lastBackupFile = run.lastBackupName();
    in.cyclesAtLastBackup = run.cyclesAtLastBackup();

    // Scan counts, channels and shutter map are filled only when a last scan exists.
    if (const GatheredScan* scan = w_.state().lastScan().get()) {
        in.scanCounts = scan->scan.counts;
        in.scanChannels = scan->scan.channels;
        in.shutterMap = scan->ShutterMap;
    }

    // Client mode fills in.client and in.clientRecord; the quick fit fills in.extraSpectra.
    in.client.control = flags.clientControl;
    w_.client().fillPlotInputs(in);
    in.detailedFitOpen = flags.detailedFitOpen;
    // combinedOverlay_ is rebuilt on every call in the order quick fit, live fit, then viewer.
    // Only a viewer overlay decides whether the main spectrum is shown. extraSpectra is set only
    // when something was collected.
    combinedOverlay_.assign(quickFitOverlay_.begin(), quickFitOverlay_.end());
    combinedOverlay_.insert(combinedOverlay_.end(), liveFitOverlay_.begin(), liveFitOverlay_.end());
    if (!viewerOverlay_.empty()) {
        combinedOverlay_.insert(combinedOverlay_.end(), viewerOverlay_.begin(),
                                viewerOverlay_.end());
        in.showMainSpectrum = viewerShowsMain_;
    }
    if (!combinedOverlay_.empty()) {
        in.extraSpectra = combinedOverlay_;
    }

    // Precedence: client mode with a record, then acquisition, then observation, then overlays.
    // Otherwise the mode keeps PlotInputs' own initial value.
    if (flags.clientMode && in.clientRecord) {
        in.mode = PlotMode::Client;
    } else if (w_.state().acquiring()) {
        in.mode = PlotMode::Acquiring;
    } else if (w_.state().observing()) {
        in.mode = PlotMode::Observing;
    } else if (!in.extraSpectra.empty()) {
        in.mode = PlotMode::ExtraSpectra;
    }
    return in;
}

PlotScene PlotPart::scene(const PlotInputs& in) const {
    PlotScene s;
    s.mode = in.mode;
    // Width and height are the ones stored by the last resize.
    s.width = width_;
    s.height = height_;
    s.displayedChannels = w_.state().displayedChannels();
    s.spectrum = &w_.state().spectrum();
    s.scanCounts = in.scanCounts;
    s.scanChannels = in.scanChannels;
    s.shutterMap = in.shutterMap;
    s.extraSpectra = in.extraSpectra;
    s.showMainSpectrum = in.showMainSpectrum;
    s.client = in.clientRecord;
    // The painter recomputes the markers while acquiring; only paint() may hand them over.
    s.markers = nullptr;
    s.statusLine = statusLine(in);
    s.backupLine = backupLine(in);
    return s;
}

PlotStyle PlotPart::style() const {
    const Settings& s = w_.settings();
    PlotStyle style;
    // Each colour slot of the style takes the setting entry with the same index.
    for (std::size_t i = 0; i < style.colours.size(); ++i) {
        style.colours[i] = static_cast<Colour>(s.color[i]);
    }
    style.fontPoints = s.spcwin_fnt_weigth;
    style.bold = s.use_bold_on_screen != 0;
    style.enableX = s.enable_x != 0;
    style.enableY = s.enable_y != 0;
    style.xTicks = s.xthick;
    style.yTicks = s.ythick;
    style.enableCurrent = s.enable_current != 0;
    return style;
}

std::string PlotPart::statusLine(const PlotInputs& in) const {
    return in.mode == PlotMode::Client ? ClientStatusLine(in.client) : LocalStatusLine(in.local);
}

std::string PlotPart::backupLine(const PlotInputs& in) const {
    return BackupLine(in.backupsEnabled, in.lastBackupFile, in.cyclesAtLastBackup);
}

// Only size and displayed channel count are filled, which is all ScenePlotGeometry is given
// besides view_.
PlotGeometry PlotPart::geometry() const {
    PlotScene s;
    s.width = width_;
    s.height = height_;
    s.displayedChannels = w_.state().displayedChannels();
    return ScenePlotGeometry(s, view_);
}

MarkerContext PlotPart::markerContext(const PlotGeometry& geometry) const {
    return MarkerContext{geometry, w_.state().spectrum()};
}

// Publishes the markers' visibility and channels into the window's operating flags.
void PlotPart::fillFlags(OperatingFlags& flags) const {
    flags.marker1Shown = markers_.enabled(0);
    flags.marker2Shown = markers_.enabled(1);
    flags.marker1Channel = markers_.marker(0).channel;
    flags.marker2Channel = markers_.marker(1).channel;
}

// ---- repaint, size, clicks

void PlotPart::paint(const Renderer& render) {
    // A paint call that arrives while one is running returns at once, so rendering never nests.
    if (painting_) {
        return;
    }
    painting_ = true;
    const PlotInputs in = inputs();
    PlotScene s = scene(in);
    // Markers are handed over only in idle, acquiring and overlay modes; observing and client
    // scenes are drawn without them.
    if (in.mode == PlotMode::Idle || in.mode == PlotMode::Acquiring ||
        in.mode == PlotMode::ExtraSpectra) {
        s.markers = &markers_;
    }
    render(s, style(), view_);
    // The renderer recomputes the markers while acquiring, so their captions are refreshed
    // afterwards.
    if (in.mode == PlotMode::Acquiring) {
        showMarkers();  // recomputed on the way
    }
    // An idle repaint also asks the fit worker, when there is one, to refresh.
    if (in.mode == PlotMode::Idle && fitWorker_) {
        fitWorker_->post(makeMessage(msg::WM_FIT_REFRESH));
    }
    painting_ = false;
}

void PlotPart::resize(int width, int height) {
    // The size is stored first, because geometry() reads width_ and height_.
    width_ = width;
    height_ = height;
    const PlotGeometry g = geometry();
    markers_.recompute(markerContext(g));
    showMarkers();
    w_.view().redraw();
}

void PlotPart::click(int marker, int x, int y) {
    // Clicks are ignored while observing and outside the plot's stored size.
    if (w_.state().observing() || x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    const PlotGeometry g = geometry();
    if (!markers_.click(marker, x, markerContext(g))) {
        return;
    }
    // Marker 2 leaves the fields alone during a run.
    if (marker == 0 || (!w_.state().acquiring() && !w_.state().observing())) {
        showScale();
    }
    markersMoved();
}

void PlotPart::moveMarker(int command) {
    const PlotGeometry g = geometry();
    // When the key moves nothing, the scale field, captions and fit worker are left alone.
    if (!markers_.moveByKey(command, markerContext(g))) {
        return;
    }
    showScale();
    markersMoved();
}

void PlotPart::markersMoved() {
    showMarkers();
    // The fit worker gets the lower and higher channel only while the detailed fit is open.
    if (fitWorker_ && inputs().detailedFitOpen) {
        fitWorker_->post(
            makeMessage(msg::WM_FIT_MARKERS, markers_.lowerChannel(), markers_.higherChannel()));
    }
    w_.view().redraw();
}

void PlotPart::markButtonsChanged() {
    SpectrumView& view = w_.view();
    const bool fitOpen = inputs().detailedFitOpen;
    // The states before the change are kept, so only markers that have just been switched on are
    // brought into view below.
    const bool wasOn[2] = {markers_.enabled(0), markers_.enabled(1)};
    markers_.buttonsChanged(view.controlChecked(ctl::kMark1), view.controlChecked(ctl::kMark2),
                            fitOpen, w_.state().spectrum().channels);
    // While the detailed fit is open, both buttons are forced back to checked and nothing is
    // recomputed.
    if (fitOpen) {
        view.setControlChecked(ctl::kMark1, true);
        view.setControlChecked(ctl::kMark2, true);
        return;
    }
    const PlotGeometry g = geometry();
    for (int i = 0; i < 2; ++i) {
        if (!wasOn[i] && markers_.enabled(i)) {
            markers_.bringIntoView(i, markerContext(g));
        }
    }
    markers_.recompute(markerContext(g));
    showMarkers();
    view.redraw();
}

void PlotPart::switchOffMarkers() {
    markers_.switchOff();
    w_.view().setControlChecked(ctl::kMark1, false);
    w_.view().setControlChecked(ctl::kMark2, false);
    showMarkers();
}

bool PlotPart::resetMarkersForChannels(std::uint16_t channels) {
    // When markers_ declines the reset, the buttons and captions are left as they are.
    if (!markers_.resetForChannels(channels)) {
        return false;
    }
    w_.view().setControlChecked(ctl::kMark1, false);
    w_.view().setControlChecked(ctl::kMark2, false);
    showMarkers();
    w_.view().redraw();
    return true;
}

void PlotPart::keepMarkersWithin(std::uint16_t channels) {
    for (int i = 0; i < 2; ++i) {
        // A marker at or past the new count moves to the last channel: with 512 channels, 600
        // becomes 511. A zero count leaves both markers where they are.
        if (channels > 0 && markers_.marker(i).channel >= channels) {
            markers_.setChannel(i, static_cast<std::uint16_t>(channels - 1));
        }
    }
    markers_.recompute(markerContext(geometry()));
    showMarkers();
}

void PlotPart::showMarkers() {
    SpectrumView& view = w_.view();
    for (int i = 0; i < 2; ++i) {
        // Controls are written only when their text differs, so unchanged captions cause no
        // update.
        if (view.controlText(kMarkButtons[i]) != markers_.caption(i)) {
            view.setControlText(kMarkButtons[i], markers_.caption(i));
        }
    }
    const std::string span = markers_.spanText(w_.state().spectrum());
    if (view.controlText(ctl::kMarkerSpan) != span) {
        view.setControlText(ctl::kMarkerSpan, span);
    }
}

// ---- scale and style

void PlotPart::showScale() {
    w_.view().setControlText(ctl::kScale, wholeNumber(view_.ymax));
}

void PlotPart::showScaleButtons() {
    SpectrumView& view = w_.view();
    view.setControlChecked(ctl::kLinear, view_.scale == ScaleType::Linear);
    view.setControlChecked(ctl::kLogarithmic, view_.scale == ScaleType::Logarithmic);
    view.setControlChecked(ctl::kLineStyle, view_.style == DrawStyle::Line);
    view.setControlChecked(ctl::kDotsStyle, view_.style == DrawStyle::Dots);
}

void PlotPart::rescaleMarkers() {
    const PlotGeometry g = geometry();
    markers_.rescale(markerContext(g));
}

void PlotPart::setScale(int ymax) {
    // The field is updated first, then the markers are rescaled against the new scale, then the
    // plot is redrawn.
    view_.ymax = ymax;
    showScale();
    rescaleMarkers();
    w_.view().redraw();
}

void PlotPart::zoomIn() {
    setScale(ZoomIn(view_.ymax, w_.settings().zoom_factor));
}

void PlotPart::zoomOut() {
    setScale(ZoomOut(view_.ymax, w_.settings().zoom_factor));
}

void PlotPart::zoomAuto() {
    const CKavroSpectrum& spectrum = w_.state().spectrum();
    // Unzoomed, the spectrum's own autoscale level is used.
    if (!view_.zoomed()) {
        setScale(spectrum.AutoscaleLevel());
        return;
    }
    // Zoomed in: the highest count on show, with a tenth of headroom.
    const PlotGeometry g = geometry();
    // The visible channels run from the floor of the first one to the ceiling of its end plus one,
    // capped at the channel count. First 100.4 with span 50 gives channels 100 to 152.
    const auto first = static_cast<std::uint16_t>(std::max(0.0f, std::floor(g.first)));
    const auto end = static_cast<std::uint16_t>(
        std::min(static_cast<float>(spectrum.channels), std::ceil(g.first + g.span) + 1.0f));
    const std::uint32_t top = spectrum.MaxCount(first, end);
    // No counts give a scale of 10. Otherwise the top is 1.1 times the maximum, rounded up and
    // capped at kMaxScale: 200 gives 220.
    setScale(top == 0 ? 10 : static_cast<int>(std::min<double>(kMaxScale, std::ceil(top * 1.1))));
}

void PlotPart::zoomFrequencyAt(int x, double factor) {
    const PlotGeometry g = geometry();
    if (g.channels == 0) {
        return;
    }
    // The zoom centres on the channel under x, given as a fraction of all channels; nothing
    // happens without channels.
    ZoomFrequency(view_, g.channelAt(x) / static_cast<float>(g.channels), factor);
    frequencyViewChanged();
}

void PlotPart::panByPixels(int dx) {
    const PlotGeometry g = geometry();
    if (g.channels == 0 || !view_.zoomed()) {
        return;
    }
    // The shift is dx divided by g.sx and by the channel count, with its sign reversed. An
    // unzoomed view is not panned.
    PanFrequency(view_, -static_cast<double>(dx) / g.sx / g.channels);
    frequencyViewChanged();
}

void PlotPart::showWholeScan() {
    view_.from = 0.0;
    view_.to = 1.0;
    frequencyViewChanged();
}

void PlotPart::zoomToMarkers() {
    const std::uint16_t channels = w_.state().displayedChannels();
    if (channels == 0 || !markers_.bothEnabled()) {
        return;
    }
    // A channel beyond each marker, so that both stay in sight.
    const double low = (markers_.lowerChannel() - 1.0) / channels;
    const double high = (markers_.higherChannel() + 2.0) / channels;
    const double span = std::clamp(high - low, kNarrowestSpan, 1.0);
    view_.from = (low + high - span) / 2.0;
    view_.to = view_.from + span;
    PanFrequency(view_, 0.0);
    frequencyViewChanged();
}

bool PlotPart::onAxis(int x, int y) const {
    const PlotGeometry g = geometry();
    // A point counts as on an axis when it lies left of the plot margin or below the baseline.
    return x < g.marginX || y > g.baseline;
}

void PlotPart::frequencyViewChanged() {
    markers_.reposition(markerContext(geometry()));
    w_.view().redraw();
}

void PlotPart::scaleFieldEdited() {
    const std::optional<int> value = ReadScaleField(w_.view().controlText(ctl::kScale));
    // Outside the field's range the text is not taken, as with an unreadable one.
    if (!value || *value < 0 || *value > kMaxScale) {
        return;
    }
    view_.ymax = *value;
    // During acquisition the renderer recomputes the markers, so they are rescaled here only
    // outside it.
    if (!w_.state().acquiring()) {
        rescaleMarkers();
    }
    w_.view().redraw();
}

void PlotPart::setScaleType(ScaleType scale) {
    view_.scale = scale;
    // The setting stores 0 for linear and 1 for logarithmic.
    w_.settings().scale_type = scale == ScaleType::Linear ? 0 : 1;
    showScaleButtons();
    rescaleMarkers();
    w_.view().redraw();
}

void PlotPart::setDrawStyle(DrawStyle style) {
    view_.style = style;
    showScaleButtons();
    w_.view().redraw();
}

// ---- image export

void PlotPart::savePlotImage() {
    const std::optional<std::string> path = w_.dialogs().saveFile(
        "Save plot as image",
        "PNG image (*.png)|*.png|SVG drawing (*.svg)|*.svg|PDF document (*.pdf)|*.pdf||", "png");
    // Cancelling either dialog ends the export without writing anything.
    if (!path) {
        return;
    }
    const std::optional<PlotExport> options = w_.view().choosePlotExport(lastExport_);
    if (!options) {
        return;
    }
    // The chosen options become the defaults offered next time, even if writing fails.
    lastExport_ = *options;
    if (!w_.view().savePlotImage(*path, *options)) {
        w_.prompter().tell("Unable to write the image file " + *path);
    }
}
