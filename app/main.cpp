/*
 * Starts the station. It chooses a display-less or a full Qt application from the raw arguments,
 * then parses the options. It builds the prompter, the settings store and CKavroApp, and calls
 * StartUp before anything reads the setup. When asked, it starts a simulated scan controller on a
 * pseudo-terminal, whose device path overrides the configured port. The collected values go into a
 * WindowContext: a HeadlessStation runs it directly, or a CSpectrumwnd drives it through the main
 * window and the Qt event loop. Both paths end with Finish and return 0 when the station ended
 * well, otherwise the run's or the loop's code.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

#include "network/client_protocol.h"
#include "platform/qsettings_profile_store.h"
#include "platform/window_thread_prompter.h"
#include "shell/kavro_app.h"
#include "simulator_on_pty.h"
#include "ui/main_window.h"
#include "ui/message_box_prompter.h"
#include "ui/qt_file_dialogs.h"
#include "window/shell/headless_station.h"
#include "window/shell/headless_view.h"
#include "window/spectrum_window.h"

namespace {

// Values of one run's command line; each field keeps its default when its option is absent.
struct Options {
    QString settingsDir;
    QString baseDir;
    QString file;
    bool simulate = false;
    bool simulateIfUnconfigured = false;
    bool headless = false;
    int consolePort = 4000;
    std::string connectTo;  // ADDRESS[:PORT] of a server to mirror from the start
    // Text after "--simulate=", handed unchanged to startSimulatorOnPty; it stays empty for a bare
    // --simulate.
    std::string simulatorOptions;
};

// --simulate takes an optional value, which QCommandLineParser cannot express: it is taken
// out of the arguments before they are parsed.
QStringList takeSimulateOption(QStringList args, Options& o) {
    QStringList rest;
    // The program name in the first place is kept, as the parser expects it. Any simulate form
    // turns simulation on, and the last one with a value supplies the options.
    for (const QString& a : args) {
        if (a == "--simulate") {
            o.simulate = true;
        } else if (a.startsWith("--simulate=")) {
            o.simulate = true;
            // For "--simulate=--channels 512" this keeps "--channels 512".
            o.simulatorOptions = a.mid(static_cast<int>(std::strlen("--simulate="))).toStdString();
        } else {
            rest << a;
        }
    }
    return rest;
}

Options parseCommandLine(const QCoreApplication& app) {
    Options o;
    const QStringList args = takeSimulateOption(app.arguments(), o);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "KAVRO: control and analysis station of a scanning multi-pass Fabry-Perot "
        "interferometer.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("file", "Spectrum file to open once the window is shown.",
                                 "[file]");
    QCommandLineOption settingsDir(
        "settings-dir", "Keep the settings in DIR/kavro.ini instead of the user's own.", "DIR");
    QCommandLineOption baseDir(
        "base-dir", "Use DIR as the base directory instead of the per-user data folder.", "DIR");
    QCommandLineOption simulateIfUnconfigured(
        "simulate-if-unconfigured",
        "Use the built-in simulated scan controller when no serial port is configured.");
    parser.addOption(settingsDir);
    parser.addOption(baseDir);
    parser.addOption(simulateIfUnconfigured);
    QCommandLineOption headless(
        "headless",
        "Run without a display; the console server is the way in (network support "
        "counts as on for this run).");
    QCommandLineOption consolePort("console-port", "Serve the console on port N instead of 4000.",
                                   "N");
    QCommandLineOption connectTo(
        "connect",
        "Connect to the KAVRO server at ADDRESS (port 4000, or the one after a colon) at start "
        "and mirror it, as Setup > Connect to server ... does with its other values at their "
        "defaults.",
        "ADDRESS[:PORT]");
    parser.addOption(headless);
    parser.addOption(consolePort);
    parser.addOption(connectTo);
    // Registered only so that --help lists it; takeSimulateOption has already removed every
    // occurrence from args.
    parser.addOption(QCommandLineOption(
        "simulate",
        "Use the built-in simulated scan controller on a pseudo-terminal for this run "
        "(written --simulate or --simulate=\"SIMULATOR OPTIONS\", for example "
        "--simulate=\"--time-scale 8 --channels 512\"; kavro-scanctl-sim --help "
        "lists them)."));
    // The parser handles --help and --version itself and ends the process for them and for unknown
    // options.
    parser.process(args);
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "kavro: only one spectrum file can be opened at start\n");
        // showHelp prints the help and exits with code 2, so parsing stops here.
        parser.showHelp(2);
    }
    o.simulateIfUnconfigured = parser.isSet(simulateIfUnconfigured);
    o.headless = parser.isSet(headless);
    if (parser.isSet(consolePort)) {
        bool ok = false;
        o.consolePort = parser.value(consolePort).toInt(&ok);
        // toInt clears ok for text such as "abc"; a number outside 0..65535 is rejected as well.
        if (!ok || o.consolePort < 0 || o.consolePort > 65535) {
            std::fprintf(stderr, "kavro: --console-port takes a port number from 0 to 65535\n");
            parser.showHelp(2);
        }
    }
    if (parser.isSet(connectTo)) {
        o.connectTo = parser.value(connectTo).toStdString();
        // The target is parsed only to reject bad text before start; the context receives the raw
        // text.
        ServerTarget target;
        if (const TargetProblem problem = ParseServerTarget(o.connectTo, target);
            problem != TargetProblem::None) {
            std::fprintf(stderr, "kavro: --connect %s: %s\n", o.connectTo.c_str(),
                         TargetProblemText(problem));
            parser.showHelp(2);
        }
    }
    o.settingsDir = parser.value(settingsDir);
    o.baseDir = parser.value(baseDir);
    if (!parser.positionalArguments().isEmpty()) {
        // Made absolute against the working directory at start.
        o.file = QFileInfo(parser.positionalArguments().front()).absoluteFilePath();
    }
    return o;
}

// The display is opened only when the station runs with its window: headless runs and the
// informative options need none.
bool wantsHeadless(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Only exact matches count, so any other spelling of these options still opens a display.
        for (const char* option : {"--headless", "--help", "-h", "--help-all", "--version", "-v"}) {
            if (std::strcmp(argv[i], option) == 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object must exist before the options are parsed, as the parser reads
    // app.arguments(). A QApplication needs a display, so it is built only for windowed runs.
    std::unique_ptr<QCoreApplication> application =
        wantsHeadless(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv)
                                  : std::make_unique<QApplication>(argc, argv);
    QCoreApplication& app = *application;
    QApplication::setApplicationName("kavro");
    QApplication::setOrganizationName("KAVRO");
    // Shown by --version through addVersionOption.
    QApplication::setApplicationVersion("1.2 build 742");
    // File and console bytes are formatted with printf in the classic locale.
    std::setlocale(LC_NUMERIC, "C");

    const Options options = parseCommandLine(app);

    // All prompters live until main returns, outliving kavro, the station and the window logic
    // that receive the chosen reference.
    LoggingPrompter headlessPrompter;
    MessageBoxPrompter boxes;
    WindowThreadPrompter windowPrompter(boxes);
    Prompter& prompter = options.headless ? static_cast<Prompter&>(headlessPrompter)
                                          : static_cast<Prompter&>(windowPrompter);
    // An empty settingsDir, the value when --settings-dir is absent, is passed as it is.
    QSettingsProfileStore store(options.settingsDir);
    CKavroApp kavro(store, prompter, computeProgramDirectories(options.baseDir.toStdString()));
    // StartUp runs before the simulator check, which reads the configured com_port from the setup.
    kavro.StartUp();

    std::unique_ptr<SimulatorOnPty> simulator;
    // --simulate always starts the simulator; --simulate-if-unconfigured starts it only when no
    // serial port is set.
    if (options.simulate ||
        (options.simulateIfUnconfigured && kavro.setup().values().com_port.empty())) {
        std::string error;
        simulator = startSimulatorOnPty(options.simulatorOptions, &error);
        if (!simulator) {
            std::fprintf(stderr, "kavro: the simulated scan controller did not start: %s\n",
                         error.c_str());
            // Exit code 2 matches the one used for bad options.
            return 2;
        }
        std::fprintf(stderr, "kavro: simulated scan controller on %s\n",
                     simulator->devicePath().c_str());
    }

    WindowContext context;
    context.executableDirectory =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();
    context.commandLineFile = QDir::toNativeSeparators(options.file).toStdString();
    // The port was checked to lie within 0..65535, so it fits the 16-bit field unchanged.
    context.consolePort = static_cast<std::uint16_t>(options.consolePort);
    context.connectAtStart = options.connectTo;
    if (simulator) {
        // The simulator is declared before the station and the window, so it is destroyed after
        // them and its pseudo-terminal stays open while they run.
        context.portOverride = simulator->devicePath();
    }
    if (options.headless) {
        HeadlessStation station(kavro.setup(), prompter, context);
        const int rc = station.run();
        kavro.Finish(station.endedOk());
        // A good end returns 0 whatever run returned.
        return station.endedOk() ? 0 : rc;
    }

    MainWindow window;
    // Message boxes and file dialogs are given the window only once it exists.
    boxes.setParent(&window);
    QtFileDialogs dialogs;
    dialogs.setParent(&window);
    CSpectrumwnd logic(kavro.setup(), prompter, dialogs, window, context);
    // The logic is attached before show, and OnInitDialog runs only after the window is shown.
    window.attach(&logic);
    window.show();
    logic.OnInitDialog();

    const int rc = app.exec();
    // Finish runs after the event loop returns, once the window logic knows how it ended.
    kavro.Finish(logic.endedOk());
    return logic.endedOk() ? 0 : rc;
}
