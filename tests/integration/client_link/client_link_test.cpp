/*
 * Integration tests that drive a spectrum window's network client against a loopback fake server,
 * using fake widgets, dialogs and a scripted prompter in place of a real display and operator.
 * Each test builds a FakeServer first, then a ClientStation, and connects through the same menu
 * command and connection dialog an operator would use. Everything runs on the one QCoreApplication
 * event loop, advanced by pumpUntil and pumpFor, so server replies, timers and client reactions
 * happen in the order the test pumps them. The checks cover the lines sent to the server, the
 * window's flags and captions, the plot inputs, and the exact message boxes shown.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>

#include "core/profile_store.h"
#include "display/recording_canvas.h"
#include "fake_file_dialogs.h"
#include "fake_server.h"
#include "fake_spectrum_view.h"
#include "pump_events.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "window/acquisition/operating_flags.h"
#include "window/captions.h"
#include "window/display/plot_part.h"
#include "window/field_rules.h"
#include "window/network/client_part.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

using namespace std::string_literals;

// These have static storage because QCoreApplication keeps referring to argc and argv for as long
// as it lives, so they must outlive the instance below.
int argc = 1;
char arg0[] = "client_link_test";
char* argv[] = {arg0, nullptr};
// The function-local static is built once, on the first call, and every later call, including the
// one in each ClientStation constructor, returns that same instance; a process may hold only one
// QCoreApplication.
QCoreApplication& app() {
    static QCoreApplication instance(argc, argv);
    return instance;
}
// Before any socket of a test: sockets made earlier never hear from the event loop.
QCoreApplication& application = app();

// The predicate is never true, so pumpUntil runs the event loop for the full ms before returning,
// and its result is ignored.
void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

// Records what the client part hands to the chat sink, so tests can check the address given (the
// host without its port), the send function, how often the link was cleared, and each chat text
// received.
struct RecordingChat final : ClientChatSink {
    void setServerLink(std::function<bool(std::string_view)> s, std::string address) override {
        send = std::move(s);
        server = std::move(address);
    }
    // Emptying send makes st.chat.send test false once the link is gone; cleared counts the calls,
    // which should be exactly one after a link ends on bad input.
    void clearServerLink() override {
        send = nullptr;
        ++cleared;
    }
    void serverChatReceived(const std::string& text) override { messages.push_back(text); }
    std::function<bool(std::string_view)> send;
    std::string server;
    int cleared = 0;
    std::vector<std::string> messages;
};

// A station window with the fake widgets, ready to connect to the fake server.
struct ClientStation {
    // The order matters: the application exists before any socket, network use is switched on
    // before the window reads the setup, and posted events are flushed after OnInitDialog so the
    // window is settled before a test touches it.
    ClientStation() {
        app();
        setup = std::make_unique<CRegistersetup>(
            store, ProgramDirectories{temp.path().toStdString(), temp.path().toStdString() + "/b",
                                      "Kavro ver. 1.2"});
        setup->SetFailsafeDefaults();
        setup->values().enable_network = 1;
        window = std::make_unique<CSpectrumwnd>(*setup, prompter, dialogs, view, WindowContext{});
        window->OnInitDialog();
        QCoreApplication::sendPostedEvents();
        // Every station starts with this Cycles text; tests that need a count overwrite it, as the
        // run-button test does to get "start 25".
        view.setControlText(ctl::kCycles, "0");
        // Attached after OnInitDialog, so the chat sink is in place before any connection is made.
        client().setChatSink(&chat);
    }
    // The window goes first and its posted events are delivered while the prompter, view and chat
    // it refers to are still alive.
    ~ClientStation() {
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    ClientPart& client() { return window->client(); }

    // Through the menu command and the dialog, as the operator does.
    void connect(const std::string& target, bool wantControl, const std::string& refresh = "1") {
        view.onClientConnection = [=](ClientConnectionDialog& d) {
            return d.OnOK(target, wantControl, refresh);
        };
        window->OnCommand(cmd::kConnectToServer);
    }
    // Connected with the success message answered and the first record shown.
    void linked(FakeServer& server, bool wantControl, bool granted = true,
                const std::string& refresh = "1") {
        // The control sentence is appended only when control was both asked for and granted; with
        // a refused override the box ends right after the data link sentence.
        prompter.expect(
            "Success in connecting to 127.0.0.1 , port " + std::to_string(server.port()) +
            "\nData link extablished. " +
            (wantControl && granted ? "You have remote control of KAVRO operations" : ""));
        connect(server.target(), wantControl, refresh);
        // A failed ASSERT here returns only from linked, not from the calling test, so the caller
        // carries on after the failure is recorded.
        ASSERT_TRUE(pumpUntil([&] { return client().recordArrived(); }));
        ASSERT_TRUE(prompter.done());
    }
    // True once every box the prompter was told to expect has been shown, within pumpUntil's
    // default time limit.
    bool boxesDone() {
        return pumpUntil([&] { return prompter.done(); });
    }

    // The temporary directory must be declared before setup, which is given its path; members are
    // destroyed in reverse order, so it outlives the setup.
    QTemporaryDir temp;
    MemoryProfileStore store;
    std::unique_ptr<CRegistersetup> setup;
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    RecordingChat chat;
    std::unique_ptr<CSpectrumwnd> window;
};

// A count of 0xFFFFFFFF in channel 5 lets the test check that the largest possible count is
// clipped at the plot's top edge.
TEST(ClientLink, HandshakeWithControlThenTheServersRecordIsMirrored) {
    FakeServer server;
    server.fields.acquiring = true;
    server.fields.runCycle = 12;
    server.fields.cycleField = 0;
    server.fields.scanCount = 12;
    server.counts[5] = 0xFFFFFFFF;
    server.counts[6] = 77;
    ClientStation st;
    st.linked(server, true);
    // The handshake order is data, then override when control is wanted, then the first record
    // request.
    EXPECT_EQ(server.lines[0], "data\r\n");
    EXPECT_EQ(server.lines[1], "override\r\n");
    EXPECT_EQ(server.lines[2], "s\r\n");
    const OperatingFlags flags = st.window->flags();
    EXPECT_TRUE(flags.clientMode);
    EXPECT_TRUE(flags.clientControl);
    EXPECT_TRUE(st.window->state().modified());
    EXPECT_EQ(st.client().pendingRequest(), ClientPart::None);
    // The remote acquisition: the button stops it, Cycles and Observe wait.
    EXPECT_EQ(st.view.texts[ctl::kAcquisition], caption::kStopAcquisition);
    EXPECT_TRUE(st.view.isEnabled(ctl::kAcquisition));
    EXPECT_FALSE(st.view.isEnabled(ctl::kObserve));
    EXPECT_EQ(st.view.texts[ctl::kChannelsLabel], "Channels : 512");
    EXPECT_EQ(st.window->state().displayedChannels(), 512);
    // The plot draws the record, with the client status line.
    const PlotInputs in = st.window->plot().inputs();
    ASSERT_NE(in.clientRecord, nullptr);
    EXPECT_EQ(in.mode, PlotMode::Client);
    EXPECT_EQ(in.clientRecord->counts.size(), 512u);
    EXPECT_EQ(in.clientRecord->counts[5], 0xFFFFFFFFu);
    EXPECT_EQ(st.window->plot().statusLine(in),
              "Connected to 127.0.0.1 (control) - UNCHANGED - ACQUIRING cycles 12 of <infinite> "
              "@512 chns");
    // Counts at their limits are drawn cut at the top edge, never wrapped below it.
    RecordingCanvas canvas;
    PlotPart& plot = st.window->plot();
    PaintSpectrumPlot(canvas, plot.scene(in), plot.style(), plot.view());
    int cut = 0;
    for (const RecordingCanvas::Call& c : canvas.calls) {
        if (c.op == RecordingCanvas::Op::LineTo && c.colour == plot.style().colours[1]) {
            EXPECT_GE(c.y, 0);
            EXPECT_LE(c.y, plot.height());
            cut += c.y == 0;
        }
    }
    EXPECT_GT(cut, 0);
    EXPECT_EQ(st.chat.server, "127.0.0.1");
    // The address went into the history.
    EXPECT_EQ(st.setup->ReadServerList()[0], server.target());
}

// Each case gets a fresh server and station, so no failure can carry over into the next case.
TEST(ClientLink, ConnectAndHandshakeFailuresLeaveTheWindowLocal) {
    struct Case {
        const char* what;
        std::function<std::string(FakeServer&)> target;
        std::function<void(FakeServer&)> script;
        bool wantControl;
        std::string message;
    };
    const Case cases[] = {
        {"nobody listening",
         [](FakeServer& s) {
             const std::string t = s.target();
             s.server.close();
             return t;
         },
         {},
         false,
         "Connection failed : connection refused"},
        {"a fourth field the platform refuses",
         [](FakeServer&) { return "192.168.1.300"s; },
         {},
         false,
         "Connection failed : invalid network address"},
        {"no answer to data", [](FakeServer& s) { return s.target(); },
         [](FakeServer& s) { s.answerData = false; }, false,
         "Network error while requesting data mode connection.\n Please check network and try "
         "again."},
        {"control held by another console", [](FakeServer& s) { return s.target(); },
         [](FakeServer& s) {
             // A refusal reply to override is expected to end in the timeout notice, not in a link
             // without control.
             s.overrideReply = "Can't override : another user has already taken control.\r\n";
         },
         true, "No response from server - network timeout\n Please check network and try again."},
    };
    for (const Case& c : cases) {
        FakeServer server;
        if (c.script) {
            // The script changes the server before the station exists, so the handshake already
            // meets the scripted behaviour.
            c.script(server);
        }
        ClientStation st;
        st.prompter.expect(c.message);
        // c.target is called here, so in the first case the server is closed only just before the
        // connect.
        st.connect(c.target(server), c.wantControl);
        // While connecting, the run buttons start nothing here.
        st.window->OnCommand(ctl::kAcquisition);
        EXPECT_FALSE(st.window->state().running()) << c.what;
        EXPECT_TRUE(st.boxesDone()) << c.what;
        EXPECT_FALSE(st.window->flags().clientMode) << c.what;
        EXPECT_FALSE(st.client().linked()) << c.what;
    }
}

TEST(ClientLink, ARefusedOverrideLeavesTheLinkWithoutControl) {
    FakeServer server;
    server.overrideReply = "Can't override : operation not allowed.\r\n";
    // Even with the server acquiring, which unlocks the stop button when control is held, the
    // buttons here must stay locked.
    server.fields.acquiring = true;  // a remote run does not unlock the buttons
    ClientStation st;
    // With granted false, linked expects the success box without the control sentence.
    st.linked(server, true, false);
    EXPECT_TRUE(st.window->flags().clientMode);
    EXPECT_FALSE(st.window->flags().clientControl);
    // Locked: the run buttons and the spectrum's commands wait for control.
    for (int id : {ctl::kAcquisition, ctl::kObserve, ctl::kDelete, ctl::kCycles, ctl::kLoad}) {
        EXPECT_FALSE(st.view.isEnabled(id)) << id;
    }
}

TEST(ClientLink, AtIntervalOneOneRequestIsInFlightAndRequestsAreSpaced) {
    FakeServer server;
    // The server answers each request 60 ms late.
    server.onRequest = [&] {
        QTimer::singleShot(60, &server.server, [&] { server.send(server.recordBytes()); });
    };
    ClientStation st;
    int shown = 0;
    st.client().onRecordShown([&](const ReceivedRecord&) { ++shown; });
    st.linked(server, false);
    pumpFor(600);
    // Requests may run at most one ahead of shown records: at most one is outstanding at any time.
    EXPECT_LE(server.requests(), shown + 1);
    EXPECT_GE(shown, 4);
}

// The fake server answers at once by default, so any spacing between records comes from the
// client's own timing.
TEST(ClientLink, AtIntervalOneRequestsFromAQuickServerKeepTheirSpacing) {
    FakeServer quick;
    ClientStation second;
    std::vector<qint64> at;
    QElapsedTimer clock;
    clock.start();
    // Registered before linked, so at[0] is the time of the first record.
    second.client().onRecordShown([&](const ReceivedRecord&) { at.push_back(clock.elapsed()); });
    second.linked(quick, false);
    pumpFor(400);
    ASSERT_GE(at.size(), 5u);
    // Record k + 1 answers a request sent at least the spacing after the one of record k.
    for (std::size_t k = 1; k + 1 < at.size(); ++k) {
        EXPECT_GE(at[k + 1] - at[k], ClientPart::kMinRequestSpacingMs - 2) << k;
    }
}

TEST(ClientLink, ARecordThatRepeatsTheLastIsNotDrawnAgain) {
    FakeServer server;
    ClientStation st;
    st.linked(server, false);
    int shown = 0;
    st.client().onRecordShown([&](const ReceivedRecord&) { ++shown; });
    // onRecordShown still fires for repeated records, as shown reaching 5 proves, but the view's
    // redraw count must not move.
    const int before = st.view.redraws;
    pumpFor(300);
    ASSERT_GE(shown, 5);
    EXPECT_EQ(st.view.redraws, before);
    // Changing one count makes the next record differ, which should cause exactly one redraw.
    server.counts[7] = 42;  // the next frame
    ASSERT_TRUE(pumpUntil([&] { return st.client().record().counts[7] == 42; }));
    EXPECT_EQ(st.view.redraws, before + 1);
}

TEST(ClientLink, AtALongerIntervalTheRequestsFollowTheCycleTime) {
    FakeServer server;
    ClientStation st;
    // linked is not used here because it waits for a record, which this refresh interval delays by
    // more than a second.
    st.prompter.expect("Success in connecting to 127.0.0.1 , port " +
                       std::to_string(server.port()) + "\nData link extablished. ");
    st.connect(server.target(), false, "2");
    ASSERT_TRUE(st.boxesDone());
    // The first request goes out one period (2 x 640 ms) after the link is made.
    pumpFor(1000);
    // Nothing is requested in the first 1000 ms, which is less than the 1280 ms period.
    EXPECT_EQ(server.requests(), 0);
    ASSERT_TRUE(pumpUntil([&] { return server.requests() == 1; }, 3000));
}

TEST(ClientLink, BadInputFromTheServerEndsTheLinkWithItsNotice) {
    struct Case {
        const char* what;
        std::function<void(FakeServer&)> reply;
        std::string notice;
    };
    // The expected notice is the channel-count format filled in with 300, matching the count the
    // server will send.
    char channels[256];
    std::snprintf(channels, sizeof channels, client_stream::kBadChannels, 300u);
    const Case cases[] = {
        {"garbage before the marker", [](FakeServer& s) { s.send("junk" + s.recordBytes()); },
         client_stream::kGarbage},
        {"channels 300",
         [](FakeServer& s) {
             s.fields.channels = 300;
             s.counts.assign(300, 1);
             s.send(s.recordBytes());
         },
         channels},
        {"peer reset inside a record",
         [](FakeServer& s) {
             s.send(s.recordBytes().substr(0, 5000));
             QTimer::singleShot(50, &s.server, [&s] { s.peer->abort(); });
         },
         client_stream::kRecordCutShort},
        {"a record that never completes",
         [](FakeServer& s) { s.send(s.recordBytes().substr(0, 12000)); },
         client_stream::kRecordCutShort},
    };
    for (const Case& c : cases) {
        FakeServer server;
        bool first = true;
        // The first request gets a good record so linked succeeds; every later request gets the
        // case's bad reply.
        server.onRequest = [&] {
            if (first) {
                server.send(server.recordBytes());
                first = false;
            } else {
                c.reply(server);
            }
        };
        ClientStation st;
        st.linked(server, true);
        // A copy of the counts before the bad input, compared at the end to show the bad bytes
        // changed nothing.
        const auto shown = st.client().record().counts;
        st.prompter.expect(c.notice);
        ASSERT_TRUE(
            pumpUntil([&] { return st.prompter.done(); }, CClientsocket::kRecordLimitMs + 5000))
            << c.what;
        EXPECT_FALSE(st.window->flags().clientMode) << c.what;
        EXPECT_FALSE(st.window->flags().clientControl) << c.what;
        // The chat sink is cleared exactly once, however the link ends.
        EXPECT_EQ(st.chat.cleared, 1) << c.what;
        // Local operation again: the buttons work and say what they do here.
        EXPECT_TRUE(st.view.isEnabled(ctl::kAcquisition)) << c.what;
        EXPECT_EQ(st.view.texts[ctl::kAcquisition], caption::kStartAcquisition) << c.what;
        EXPECT_EQ(st.view.texts[ctl::kObserve], caption::kObserveSignal) << c.what;
        EXPECT_EQ(st.client().record().counts, shown) << c.what << ": no half-updated record";
    }
}

TEST(ClientLink, TheServerClosingTheConnectionReturnsToLocalOperation) {
    FakeServer server;
    ClientStation st;
    // The window's own spectrum, 256 channels with 42 in channel 3, is set before linking so the
    // test can see it come back afterwards.
    st.window->state().startedWith([] {
        CKavroSpectrum s;
        s.SetChannels(256);
        s.counts[3] = 42;
        return s;
    }());
    st.linked(server, true);
    st.prompter.expect("Network operation error : server seems to have been stopped unexpectedly")
        .expect("Socket error : the connection has been closed (server shutdown ?).");
    // The s suffix makes a std::string whose length includes the trailing NUL; a plain char
    // pointer would stop before it.
    server.send("\r\nYour session has been closed by server. Bye !\r\n\0"s);
    server.peer->disconnectFromHost();
    ASSERT_TRUE(st.boxesDone());
    EXPECT_FALSE(st.window->flags().clientMode);
    // The spectrum shown before connecting is the window's again.
    EXPECT_EQ(st.window->state().displayedChannels(), 256);
    EXPECT_EQ(st.window->state().spectrum().counts[3], 42u);
    EXPECT_EQ(st.window->plot().inputs().mode, PlotMode::Idle);
}

TEST(ClientLink, ServerLinesGiveTheirNoticesAndChat) {
    FakeServer server;
    ClientStation st;
    st.linked(server, true);
    st.prompter.expect("Network operation error : observe mode cannot be started")
        .expect("Network operation error : acquisition cannot be started")
        .expect("Network operation error : server restored local control");
    // Held, the server keeps record requests back so the lines below reach the client without
    // record bytes mixed in; pumpFor(50) lets any request already in flight be held too.
    server.hold = true;
    pumpFor(50);
    // Pieces of lines and a stray NUL, as a server may send them.
    server.send("Observe mode cannot be started - KAVRO is already active.\r\nAcquisi");
    pumpFor(50);
    server.send("tion cannot be started - KAVRO is already active.\r\nCHAT \"hi there\"\r\n");
    server.send(
        "\r\nYour override session has been terminated by server. Local commands "
        "restored.\r\n\0"s);
    ASSERT_TRUE(st.boxesDone());
    // Only the CHAT line becomes a chat message, with the surrounding quotes removed.
    EXPECT_EQ(st.chat.messages, std::vector<std::string>{"hi there"});
    EXPECT_FALSE(st.window->flags().clientControl);
    EXPECT_TRUE(st.window->flags().clientMode);
    EXPECT_FALSE(st.view.isEnabled(ctl::kAcquisition));
    // Records still come after the NUL.
    server.release();
    const int before = server.requests();
    ASSERT_TRUE(pumpUntil([&] { return server.requests() > before + 2; }));
    // The chat window writes to the server.
    ASSERT_TRUE(st.chat.send);
    EXPECT_TRUE(st.chat.send("CHAT \"back\"\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return server.commands().back() == "CHAT \"back\"\r\n"; }));
}

TEST(ClientLink, RunButtonsAskTheServerAndWaitForItsRecord) {
    FakeServer server;
    ClientStation st;
    st.linked(server, true);
    ASSERT_EQ(st.view.texts[ctl::kAcquisition], caption::kStartAcquisition);
    // Waits until a third non-request line exists after the two handshake lines and returns it, or
    // returns an empty string after 5000 ms.
    auto command = [&] {
        return pumpUntil([&] { return server.commands().size() > 2; }, 5000)
                   ? server.commands().back()
                   : std::string();
    };
    // Resets the log to the two handshake lines so the next command is again the third; record
    // requests are dropped too.
    auto clearCommands = [&] {
        server.lines.clear();
        server.lines.push_back("data\r\n");
        server.lines.push_back("override\r\n");
    };
    clearCommands();

    // Start while the server is idle: asked with the Cycles field, pending until a record
    // shows the acquisition.
    st.view.setControlText(ctl::kCycles, "25");
    st.window->OnCommand(ctl::kAcquisition);
    EXPECT_EQ(command(), "start 25\r\n");
    EXPECT_EQ(st.client().pendingRequest(), ClientPart::StartAsked);
    EXPECT_EQ(st.view.texts[ctl::kAcquisition], caption::kStopAcquisition);
    // The caption already shows stop, but the button stays disabled until a record confirms the
    // acquisition.
    EXPECT_FALSE(st.view.isEnabled(ctl::kAcquisition));
    pumpFor(100);
    EXPECT_EQ(st.client().pendingRequest(), ClientPart::StartAsked);  // still idle there
    server.fields.acquiring = true;
    server.fields.scanCount = 3;
    ASSERT_TRUE(pumpUntil([&] { return st.client().pendingRequest() == ClientPart::None; }));
    EXPECT_TRUE(st.view.isEnabled(ctl::kAcquisition));
    EXPECT_FALSE(st.view.isEnabled(ctl::kObserve));

    // Stop while it acquires.
    clearCommands();
    st.window->OnCommand(ctl::kAcquisition);
    EXPECT_EQ(command(), "stop\r\n");
    EXPECT_EQ(st.view.texts[ctl::kAcquisition], caption::kResumeAcquisition);
    server.fields.acquiring = false;
    ASSERT_TRUE(pumpUntil([&] { return st.client().pendingRequest() == ClientPart::None; }));
    // After a stop, the acquisition caption stays on resume while the server is idle.
    EXPECT_EQ(st.view.texts[ctl::kAcquisition], caption::kResumeAcquisition);  // scans held

    // Observe while idle, then stop it.
    clearCommands();
    st.window->OnCommand(ctl::kObserve);
    EXPECT_EQ(command(), "observe\r\n");
    EXPECT_EQ(st.view.texts[ctl::kObserve], caption::kStopObserving);
    server.fields.observing = true;
    ASSERT_TRUE(pumpUntil([&] { return st.client().pendingRequest() == ClientPart::None; }));
    EXPECT_FALSE(st.view.isEnabled(ctl::kAcquisition));
    clearCommands();
    st.window->OnCommand(ctl::kObserve);
    EXPECT_EQ(command(), "stop\r\n");

    // A refusal line releases the pending request and restores the caption.
    server.fields.observing = false;
    ASSERT_TRUE(pumpUntil([&] { return st.client().pendingRequest() == ClientPart::None; }));
    clearCommands();
    st.window->OnCommand(ctl::kObserve);
    EXPECT_EQ(command(), "observe\r\n");
    // A refusal line from the server ends the pending request without waiting for a record.
    st.prompter.expect("Network operation error : observe mode cannot be started");
    server.send("Observe mode cannot be started - KAVRO is already active.\r\n");
    ASSERT_TRUE(st.boxesDone());
    EXPECT_EQ(st.client().pendingRequest(), ClientPart::None);
    EXPECT_EQ(st.view.texts[ctl::kObserve], caption::kObserveSignal);
}

TEST(ClientLink, DeleteWithControlClearsTheServerToo) {
    FakeServer server;
    ClientStation st;
    st.linked(server, true);
    // Answering Yes to the discard box is what lets the delete go to the server.
    st.prompter.expect("Do you want to discard this spectrum ?", PromptAnswer::Yes);
    st.window->OnCommand(ctl::kDelete);
    ASSERT_TRUE(pumpUntil([&] { return server.commands().size() > 2; }));
    // The server's line log keeps a NUL that followed a line, so this checks that the client sends
    // one after DELETE.
    EXPECT_EQ(server.commands().back(), "DELETE\r\n\0"s);
}

// The server's fields are set to values unlike its defaults, so each check below shows which
// values were copied into the window's spectrum.
TEST(ClientLink, TerminateKeepsTheMirroredSpectrumAsTheWindowsOwn) {
    FakeServer server;
    server.fields.channels = 256;
    server.counts.assign(256, 0);
    server.counts[0] = 0xFFFFFFFF;
    server.counts[255] = 9;
    server.fields.channelTime = 2.5;
    server.fields.mirrorSpacing = 6.5;
    server.fields.extraComment1 = "extra one";
    server.fields.extraComment2 = "extra two";
    server.fields.freeComment1 = "not copied";
    server.fields.beamPower = 10;
    server.fields.polarization = "HH";
    server.fields.scanAmplitude = 40;
    server.fields.scanCount = 99;
    server.fields.wavelength = 514.5;
    ClientStation st;
    st.linked(server, false);
    st.prompter.expect("This will terminate the connection. Are you sure ?", PromptAnswer::Yes);
    // Choosing the connect command while already linked asks whether to end the connection.
    st.window->OnCommand(cmd::kConnectToServer);
    ASSERT_TRUE(st.boxesDone());
    EXPECT_FALSE(st.window->flags().clientMode);
    // After the window ends the link, the server's socket is either gone, which clears the
    // QPointer, or no longer connected.
    EXPECT_TRUE(pumpUntil(
        [&] { return !server.peer || server.peer->state() != QAbstractSocket::ConnectedState; }));
    const CKavroSpectrum& s = st.window->state().spectrum();
    ASSERT_EQ(s.channels, 256);
    EXPECT_EQ(s.counts[0], 0xFFFFFFFFu);
    EXPECT_EQ(s.counts[255], 9u);
    EXPECT_EQ(s.channelTime, 2.5);
    EXPECT_EQ(s.mirrorSpacing, 6.5);
    // The server's extra comments become the spectrum's free comments; the server's own free
    // comment is not copied.
    EXPECT_EQ(s.freeComment1, "extra one");
    EXPECT_EQ(s.freeComment2, "extra two");
    EXPECT_EQ(s.beamPower, 10);
    EXPECT_EQ(s.polarization, "HH");
    // The sample name is the FakeServer default set in its constructor.
    EXPECT_EQ(s.sampleName, "remote sample");
    EXPECT_EQ(s.scanAmplitude, 40);
    EXPECT_EQ(s.scanCount, 99);
    EXPECT_EQ(s.wavelength, 514.5);
    EXPECT_EQ(st.window->state().displayedChannels(), 256);
    EXPECT_TRUE(st.window->state().modified());
    EXPECT_EQ(st.view.texts[ctl::kAcquisition], caption::kResumeAcquisition);
}

// The first station stays linked while the second tries a different server in the same process.
TEST(ClientLink, OneLinkPerProcess) {
    FakeServer server;
    ClientStation first;
    first.linked(server, false);
    FakeServer other;
    ClientStation second;
    second.prompter.expect("This station is already connected to a KAVRO server.");
    second.connect(other.target(), false);
    EXPECT_TRUE(second.boxesDone());
    EXPECT_FALSE(second.client().linked());
}

}  // namespace

namespace {

// Each case builds a fresh dialog and prompter; a non-empty warning must be shown exactly once,
// the dialog must refuse to close, and focus must move to the field at fault.
TEST(ClientConnectionDialogRules, FieldsAreCheckedBeforeTheDialogCloses) {
    struct Case {
        const char* address;
        const char* refresh;
        std::string warning;  // empty: accepted
        int focus;
    };
    // The refresh interval must be an integer from 1 to 50, so 0, 51 and non-numbers all get this
    // message.
    const std::string refreshRule = FieldReader::integerMessage(1, 50);
    const Case cases[] = {
        {"127.0.0.1", "0", refreshRule, ClientConnectionDialog::kRefresh},
        {"127.0.0.1", "51", refreshRule, ClientConnectionDialog::kRefresh},
        {"127.0.0.1", "x", refreshRule, ClientConnectionDialog::kRefresh},
        {"10.0.255.1", "1", "The address is invalid. Please enter a valid IP address.",
         ClientConnectionDialog::kAddressList},
        {"10.0.0", "1", "The address is invalid. Please enter a valid IP address.",
         ClientConnectionDialog::kAddressList},
        {"127.0.0.1:0", "1",
         "The port is invalid. Please enter a port number from 1 to 65535 after the colon.",
         ClientConnectionDialog::kAddressList},
        {"127.0.0.1:4001", "50", "", 0},
    };
    for (const Case& c : cases) {
        ScriptedPrompter prompter;
        if (!c.warning.empty()) {
            prompter.expect(c.warning);
        }
        // The dialog starts with a four-entry address list.
        ClientConnectionDialog dialog(prompter, {"10.0.0.1", "", "", ""});
        EXPECT_EQ(dialog.OnOK(c.address, true, c.refresh), c.warning.empty()) << c.address;
        EXPECT_EQ(dialog.focusedControl(), c.focus) << c.address;
        EXPECT_TRUE(prompter.done()) << c.address;
        if (c.warning.empty()) {
            // An accepted target is split at the colon into address and port, while typedAddress
            // keeps the text as typed.
            EXPECT_EQ(dialog.target().address, "127.0.0.1");
            EXPECT_EQ(dialog.target().port, 4001);
            EXPECT_EQ(dialog.typedAddress(), "127.0.0.1:4001");
            EXPECT_TRUE(dialog.wantControl());
            EXPECT_EQ(dialog.refreshInterval(), 50);
        }
    }
}

}  // namespace
