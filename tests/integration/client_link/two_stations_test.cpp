/*
 * Runs two stations on loopback and checks how they link. The server is either this program
 * started headless as a child process, or a second window in this process. The client is a real
 * window shown offscreen in this process. Tests drive the server through text consoles and the
 * client through its window commands. They move forward by pumping the event loop with pumpUntil
 * until a condition holds, such as a condition on the latest received record, on the recorded
 * prompt texts or on a control's state. ClientWindow builds its settings, logic and view in member
 * order and tears them down in a fixed order so no widget outlives the logic it calls.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../network/console_peer.h"
#include "core/profile_store.h"
#include "fake_file_dialogs.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "ui/main_window.h"
#include "window/acquisition/operating_flags.h"
#include "window/captions.h"
#include "window/display/plot_part.h"
#include "window/network/chat_part.h"
#include "window/network/chat_window.h"
#include "window/network/client_part.h"
#include "window/network/console_host.h"
#include "window/network/server_status.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

// Two real stations on loopback: a headless server on the simulated scan controller, and a
// client window (the real widgets, offscreen) in this process.
namespace {

using namespace std::string_literals;

// QApplication keeps references to argc and argv, so they are globals that live as long as the
// instance.
int argc = 1;
char arg0[] = "two_stations_test";
char* argv[] = {arg0, nullptr};
QApplication& application() {
    // A function-local static, so the application is built once, on the first call, and shared by
    // every station in every test.
    static QApplication* instance = new QApplication(argc, argv);  // outlives the tests
    return *instance;
}

// The console prompt ends in a NUL byte; the s suffix keeps it, where a plain literal would stop
// at the \0, so kPrompt.size() counts that byte.
const std::string kPrompt = "KAVRO> \0"s;

// Port 0 lets the system choose a free loopback port; the probe socket closes on return so the
// server can bind the number.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The server station, a process of its own.
struct ServerStation {
    // Made when first needed, not at start-up: the test list is read without a display.
    QApplication& app = application();

    // Members are built before this body runs, so dir already exists when its paths are handed to
    // the program. The body picks a port, starts the program with settings and base folders of its
    // own, then waits up to 15 s for stderr to announce the console server.
    explicit ServerStation(const QString& simulator = "--time-scale 8 --channels 512") {
        port = freePort();
        process.start(KAVRO_PROGRAM, {"--headless", "--simulate=" + simulator, "--console-port",
                                      QString::number(port), "--settings-dir", dir.path() + "/s",
                                      "--base-dir", dir.path() + "/b"});
        EXPECT_TRUE(process.waitForStarted());
        QByteArray err;
        EXPECT_TRUE(pumpUntil(
            [&] {
                // Standard error is gathered across reads, since the announcement may arrive split
                // over several of them.
                err += process.readAllStandardError();
                return err.contains("console server on port");
            },
            15000))
            << err.toStdString();
    }
    // The kill happens only if the program still runs; one test kills it itself.
    ~ServerStation() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The host:port form that ParseServerTarget and the client's connectAtStart accept.
    std::string target() const { return "127.0.0.1:" + std::to_string(port); }
    // A text console on the server.
    std::unique_ptr<ConsolePeer> console() {
        auto peer = std::make_unique<ConsolePeer>(port);
        EXPECT_TRUE(peer->greeted());
        return peer;
    }
    // Sends the status command and returns the reply text; callers search it for run-state words
    // such as IDLE or ACQUIRING.
    std::string status(ConsolePeer& peer) { return peer.ask("status\r\n", 150, 80); }

    QTemporaryDir dir;
    quint16 port = 0;
    QProcess process;
};

// Message boxes recorded and answered: Yes to questions, OK to the rest.
class RecordingPrompter final : public Prompter {
public:
    // Every text is kept in order of arrival. YesNo questions get Yes so confirmations go ahead,
    // and any other box gets Ok.
    PromptAnswer ask(const std::string& text, const std::string&, PromptButtons buttons, PromptIcon,
                     PromptDefault) override {
        texts.push_back(text);
        return buttons == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
    }
    // Needs an exact match of the whole text, not a substring.
    bool saw(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::vector<std::string> texts;
};

struct ClientWindow {
    QApplication& app = application();  // before the widgets below

    // Settings live in an in-memory store under a temporary folder. An empty target leaves the
    // tests that connect by hand to call Connect themselves.
    explicit ClientWindow(const std::string& connectAtStart = {}) {
        setup = std::make_unique<CRegistersetup>(
            store, ProgramDirectories{dir.path().toStdString(), dir.path().toStdString() + "/b",
                                      "Kavro ver. 1.2"});
        // Failsafe defaults come first, so the network flag set next is not reset by them.
        setup->SetFailsafeDefaults();
        setup->values().enable_network = 1;
        WindowContext context;
        context.connectAtStart = connectAtStart;
        logic = std::make_unique<CSpectrumwnd>(*setup, prompter, dialogs, view, context);
        // The view is attached and shown before OnInitDialog runs, so initialisation finds its
        // widgets.
        view.attach(logic.get());
        view.resize(900, 600);
        view.show();
        logic->OnInitDialog();
    }
    // Teardown order: close the link, detach the view so it no longer calls the logic, destroy the
    // logic, then deliver posted events while the view still exists.
    ~ClientWindow() {
        logic->client().CloseForExit();
        view.attach(nullptr);
        logic.reset();
        QCoreApplication::sendPostedEvents();
    }
    ClientPart& client() { return logic->client(); }
    // Waits for a record that satisfies `done`.
    bool recordWhere(const std::function<bool(const ReceivedRecord&)>& done, int ms = 15000) {
        // True only once a record has arrived and that record satisfies done; otherwise it keeps
        // pumping for up to ms milliseconds (15 s by default).
        return pumpUntil([&] { return client().recordArrived() && done(client().record()); }, ms);
    }

    QTemporaryDir dir;
    MemoryProfileStore store;
    // setup refers to store and dir, which are declared above it and so built first.
    std::unique_ptr<CRegistersetup> setup;
    RecordingPrompter prompter;
    FakeFileDialogs dialogs;
    MainWindow view;
    // logic refers to setup, prompter, dialogs and view, so it is declared last and destroyed
    // first.
    std::unique_ptr<CSpectrumwnd> logic;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(TwoStations, TheClientMirrorsTheServerAndSavesWhatItsGetDataShows) {
    ServerStation server;
    auto operatorConsole = server.console();
    const std::string granted = "Local commands overridden. Control is yours now.\r\n" + kPrompt;
    // The reply is compared whole, so the grant text must be followed directly by the prompt.
    ASSERT_EQ(operatorConsole->ask("override\r\n", granted.size()), granted);
    operatorConsole->ask("start 0\r\n", kPrompt.size());

    ClientWindow client(server.target());  // as --connect does
    // Waiting past cycle 2 means several records have come in since connecting.
    ASSERT_TRUE(client.recordWhere([](const ReceivedRecord& r) { return r.runCycle > 2; }));
    EXPECT_TRUE(client.prompter.saw("Success in connecting to 127.0.0.1 , port " +
                                    std::to_string(server.port) + "\nData link extablished. "));
    // Each refresh brings the server's progress, and the window shows it.
    const std::int32_t seen = client.client().record().runCycle;
    // A later cycle than the one just read shows that refreshes keep bringing the server's
    // progress.
    ASSERT_TRUE(client.recordWhere([&](const ReceivedRecord& r) { return r.runCycle > seen; }));
    EXPECT_EQ(client.client().record().channels, 512);
    EXPECT_EQ(client.view.controlText(ctl::kChannelsLabel), "Channels : 512");
    const PlotInputs in = client.logic->plot().inputs();
    EXPECT_EQ(in.mode, PlotMode::Client);
    // rfind with position 0 is a starts-with test; the cycle count after the prefix varies from
    // run to run.
    EXPECT_EQ(client.logic->plot().statusLine(in).rfind(
                  "Connected to 127.0.0.1 - MODIFIED - ACQUIRING cycles ", 0),
              0u)
        << client.logic->plot().statusLine(in);
    // Without control the run buttons wait.
    EXPECT_FALSE(client.view.control(ctl::kAcquisition)->isEnabled());

    // The server stops; once the client shows it idle, both hold the same spectrum.
    operatorConsole->ask("stop\r\n", kPrompt.size());
    // A record with no run bits set is the client's sign that the server has gone idle.
    ASSERT_TRUE(client.recordWhere([](const ReceivedRecord& r) { return r.runBits() == 0; }));
    pumpFor(300);  // a record or two more, of the stopped run
    // The reply ends with the prompt. The text before it is a spectrum file, parsed with the
    // client's own file structure.
    const std::string getData = operatorConsole->ask("get_data\r\n", 512 * 2, 300);
    ASSERT_GT(getData.size(), kPrompt.size());
    CKavroSpectrum serverSpectrum;
    serverSpectrum.ReadFromFile(getData.substr(0, getData.size() - kPrompt.size()),
                                client.setup->values().fileStructure);

    // Terminate keeps the mirrored spectrum; the File command saves it.
    client.logic->OnCommand(cmd::kConnectToServer);
    EXPECT_FALSE(client.logic->flags().clientMode);
    const std::string path = client.dir.path().toStdString() + "/mirrored.DAT";
    // The fake dialog returns this path to the next Save As.
    client.dialogs.answer(path);
    client.logic->OnCommand(cmd::kSaveAs);
    CKavroSpectrum saved;
    saved.ReadFromFile(readAll(path), client.setup->values().fileStructure);
    ASSERT_EQ(saved.channels, 512);
    EXPECT_EQ(saved.counts, serverSpectrum.counts);
    EXPECT_EQ(saved.sampleName, serverSpectrum.sampleName);
    EXPECT_EQ(saved.polarization, serverSpectrum.polarization);
    EXPECT_EQ(saved.scanCount, serverSpectrum.scanCount);
    EXPECT_EQ(saved.wavelength, serverSpectrum.wavelength);
    EXPECT_EQ(saved.scanAmplitude, serverSpectrum.scanAmplitude);
    EXPECT_EQ(saved.beamPower, serverSpectrum.beamPower);
    EXPECT_EQ(saved.mirrorSpacing, serverSpectrum.mirrorSpacing);
    EXPECT_EQ(saved.channelTime, serverSpectrum.channelTime);
    // A scan count above 2 shows the saved spectrum holds the accumulated run, not an empty one.
    EXPECT_GT(saved.scanCount, 2);
}

TEST(TwoStations, WithControlTheButtonsDriveTheServersRun) {
    ServerStation server;
    auto watcher = server.console();
    ClientWindow client;
    ServerTarget target;
    ParseServerTarget(server.target(), target);
    // The second argument true asks for control, as the refused case in the next test shows.
    client.client().Connect(target, true, 1);
    ASSERT_TRUE(client.recordWhere([](const ReceivedRecord&) { return true; }));
    // On failure the last prompt text is printed, which tells why control was not granted.
    ASSERT_TRUE(client.logic->flags().clientControl) << client.prompter.texts.back();
    // Each press first asserts that the control is enabled, so a disabled button fails the test
    // instead of being clicked for nothing.
    auto press = [&](int id) {
        ASSERT_TRUE(client.view.control(id)->isEnabled()) << id;
        client.logic->OnCommand(id);
    };
    // Polls the watcher console's status for up to 10 s until the state word appears.
    auto serverSays = [&](const std::string& state) {
        return pumpUntil([&] { return server.status(*watcher).find(state) != std::string::npos; },
                         10000);
    };

    client.view.setControlText(ctl::kCycles, "0");
    press(ctl::kAcquisition);
    ASSERT_TRUE(serverSays("ACQUIRING"));
    ASSERT_TRUE(client.recordWhere([](const ReceivedRecord& r) { return r.runCycle > 1; }));
    // Each press waits for the previous request to be answered, so the button has taken on its
    // next role before it is pressed again.
    ASSERT_TRUE(pumpUntil([&] { return client.client().pendingRequest() == ClientPart::None; }));
    press(ctl::kAcquisition);  // "Stop acquisition"
    ASSERT_TRUE(serverSays("IDLE"));
    // After a stop, Observe must also be enabled again before it is pressed.
    ASSERT_TRUE(pumpUntil([&] {
        return client.client().pendingRequest() == ClientPart::None &&
               client.view.control(ctl::kObserve)->isEnabled();
    }));
    press(ctl::kObserve);
    ASSERT_TRUE(serverSays("OBSERVING"));
    ASSERT_TRUE(pumpUntil([&] {
        return client.client().pendingRequest() == ClientPart::None &&
               client.view.control(ctl::kObserve)->isEnabled();
    }));
    press(ctl::kObserve);  // "Stop observing"
    ASSERT_TRUE(serverSays("IDLE"));
    ASSERT_TRUE(pumpUntil([&] { return client.client().pendingRequest() == ClientPart::None; }));

    // Delete clears the server's spectrum as well.
    ASSERT_TRUE(client.recordWhere([](const ReceivedRecord& r) { return r.scanCount > 0; }));
    press(ctl::kDelete);
    ASSERT_TRUE(client.recordWhere([](const ReceivedRecord& r) { return r.scanCount == 0; }));
    const std::string data = watcher->ask("get_data\r\n", 512 * 2, 300);
    EXPECT_EQ(data.find("\r\n1\r\n"), std::string::npos);  // no count left that reads 1
}

TEST(TwoStations, AnotherConsoleHoldingControlRefusesTheClient) {
    ServerStation server;
    auto holder = server.console();
    holder->ask("override\r\n", 50);
    ClientWindow client;
    ServerTarget target;
    ParseServerTarget(server.target(), target);

    // Asking for control while another console holds it: the handshake's 10 s time-out.
    client.client().Connect(target, true, 1);
    // Up to 20 s, which covers the 10 s handshake time-out.
    ASSERT_TRUE(pumpUntil([&] { return !client.client().linked(); }, 20000));
    ASSERT_TRUE(pumpUntil([&] { return !client.prompter.texts.empty(); }));
    EXPECT_EQ(client.prompter.texts.back(),
              "No response from server - network timeout\n Please check network and try again.");

    // Connected without control, a start request comes back refused.
    client.client().Connect(target, false, 1);
    ASSERT_TRUE(client.recordWhere([](const ReceivedRecord&) { return true; }));
    client.client().StartButton();
    ASSERT_TRUE(pumpUntil([&] {
        return client.prompter.saw("Network operation error : acquisition cannot be started");
    }));
    // After the refusal, no request is left pending, the button shows the start caption again and
    // the server is still idle.
    EXPECT_EQ(client.client().pendingRequest(), ClientPart::None);
    EXPECT_EQ(client.view.controlText(ctl::kAcquisition), caption::kStartAcquisition);
    EXPECT_NE(server.status(*holder).find("IDLE"), std::string::npos);
}

TEST(TwoStations, KillingTheServerLeavesTheClientResponsiveWithTheNotice) {
    // 1024 channels here, unlike the 512 of the default simulator.
    ServerStation server("--time-scale 8 --channels 1024");
    auto operatorConsole = server.console();
    operatorConsole->ask("override\r\n", 50);
    operatorConsole->ask("observe\r\n", 20);
    ClientWindow client(server.target());
    // Waits for a record whose run bits read 1, sent after the operator's observe command.
    ASSERT_TRUE(client.recordWhere([](const ReceivedRecord& r) { return r.runBits() == 1; }));
    server.process.kill();  // SIGKILL: no goodbye to the consoles
    ASSERT_TRUE(pumpUntil([&] { return !client.logic->flags().clientMode; }, 10000));
    // Two texts are expected: the connection success message and the notice about the lost link.
    ASSERT_TRUE(pumpUntil([&] { return client.prompter.texts.size() >= 2; }));
    const std::string notice = client.prompter.texts.back();
    // Either notice is accepted: the kill can land between records or in the middle of one.
    EXPECT_TRUE(notice == "Socket error : the connection has been closed (server shutdown ?)." ||
                notice == client_stream::kRecordCutShort)
        << notice;
    // Local operation: the window answers its commands.
    EXPECT_TRUE(client.view.control(ctl::kAcquisition)->isEnabled());
    // Zooming in must change the plot scale, which shows the window still acts on its commands
    // after the link is lost.
    const int ymax = client.logic->plot().scale();
    client.logic->OnCommand(ctl::kZoomIn);
    EXPECT_NE(client.logic->plot().scale(), ymax);
    EXPECT_EQ(client.logic->plot().inputs().mode, PlotMode::Idle);
}

// A windowed server in this process: its operator chats with the client station and ends its
// session from the status window.
TEST(TwoStations, ChatGoesBothWaysAndTheStatusWindowDisconnectsTheClient) {
    // The server here is a full window whose console host listens on a free loopback port.
    ClientWindow server;
    const quint16 port = freePort();
    server.logic->consoleHost().setPort(port);
    ASSERT_TRUE(server.logic->consoleHost().StartServer());
    int serverBeeps = 0;
    int clientBeeps = 0;
    // The beepers count incoming chat lines on each side; each side must beep exactly once.
    server.logic->chat().setBeeper([&] { ++serverBeeps; });

    ClientWindow client("127.0.0.1:" + std::to_string(port));
    client.logic->chat().setBeeper([&] { ++clientBeeps; });
    ASSERT_TRUE(client.recordWhere([](const ReceivedRecord&) { return true; }));

    // The chat command opens the chat window to the server, which serverChat then returns.
    client.logic->OnCommand(cmd::kChat);
    CChatWindow* toServer = client.logic->chat().serverChat();
    ASSERT_NE(toServer, nullptr);
    toServer->setOutgoingText("Cell at 20 C, starting the ramp");
    toServer->Send();
    ASSERT_TRUE(pumpUntil([&] {
        // consoleChat(0) is the chat window for the first console the server knows, here the
        // client station.
        const CChatWindow* w = server.logic->chat().consoleChat(0);
        return w != nullptr && w->incomingText() == "Cell at 20 C, starting the ramp";
    }));
    EXPECT_EQ(serverBeeps, 1);

    CChatWindow* toClient = server.logic->chat().consoleChat(0);
    toClient->setOutgoingText("Seen, go ahead");
    toClient->Send();
    ASSERT_TRUE(pumpUntil([&] { return toServer->incomingText() == "Seen, go ahead"; }));
    EXPECT_EQ(clientBeeps, 1);
    EXPECT_TRUE(client.logic->flags().clientMode);  // a chat line is no record and no notice

    // The status window reads the server's consoles; row 0 is the client, which must start out
    // CONNECTED.
    CServerStatusWindow status(*server.logic);
    ASSERT_EQ(status.rows()[0].status.rfind("CONNECTED", 0), 0u);
    // The confirmation is answered Yes by the RecordingPrompter, so the disconnect goes ahead.
    status.Disconnect(0);
    EXPECT_TRUE(server.prompter.saw(CServerStatusWindow::kConfirmDisconnect));
    ASSERT_TRUE(pumpUntil([&] { return !client.logic->flags().clientMode; }, 10000));
    EXPECT_TRUE(client.prompter.saw(
        "Network operation error : server seems to have been stopped unexpectedly"));
    EXPECT_EQ(client.logic->chat().serverChat(), nullptr);  // the chat goes with the link
    EXPECT_EQ(status.rows()[0].status, "DISCONNECTED");
}

}  // namespace
