/*
 * Runs the real main window and its logic with the console server listening on loopback, and
 * connects ConsolePeer clients to it. The tests cover the modal server status window, its row
 * commands and the chat windows that it and the consoles open. The fixture starts the server in
 * its constructor. Each test then makes consoles, may take control with override, and drives the
 * status window through inStatusWindow, which acts on it from a zero-delay timer inside its modal
 * loop. Confirmations and warnings come from a ScriptedPrompter whose expected messages are queued
 * before the action that raises them, and the byte constants are compared exactly, including their
 * trailing NUL.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console_peer.h"
#include "core/profile_store.h"
#include "fake_file_dialogs.h"
#include "network/console_texts.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "ui/main_window.h"
#include "ui/network_dialogs.h"
#include "window/network/chat_part.h"
#include "window/network/console_host.h"
#include "window/network/server_status.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

using namespace std::string_literals;
using Status = CServerStatusWindow;

// QApplication holds on to argc and argv, so they must live as long as it does.
int argc = 1;
char arg0[] = "server_status_chat_test";
char* argv[] = {arg0, nullptr};

QApplication& app() {
    static QApplication* instance = new QApplication(argc, argv);  // outlives the tests
    return *instance;
}

// The s suffix builds each string with its full length, so the trailing \0 is kept, where a plain
// literal would end before it; kPrompt is eight bytes, seven characters and the NUL.
const std::string kPrompt = "KAVRO> \0"s;
const std::string kGranted = "Local commands overridden. Control is yours now.\r\n"s + kPrompt;
const std::string kClosedByServer = "\r\nYour session has been closed by server. Bye !\r\n\0"s;
const std::string kOverrideEnded =
    "\r\nYour override session has been terminated by server. Local commands restored.\r\n\0"s;
// The same goodbye as kClosedByServer without the leading CR LF: 50 − 2 = 48 bytes, as the stop
// test asserts.
const std::string kServerStopped = "Your session has been closed by server. Bye !\r\n\0"s;

// The real main window on its logic, running the console server on a free loopback port.
class ServerStatusChatTest : public ::testing::Test {
protected:
    ServerStatusChatTest() {
        // canonicalPath resolves symbolic links in the temporary path before it becomes the
        // program directories.
        base = QDir(temp.path()).canonicalPath().toStdString();
        setup = std::make_unique<CRegistersetup>(
            store, ProgramDirectories{base, base + "/backup", "Kavro ver. 1.2"});
        setup->SetFailsafeDefaults();
        setup->values().show_splashscreen = 0;
        // Set before the logic is built from this setup.
        setup->values().enable_network = 1;
        WindowContext context;
        // Port 0 lets the system pick a free port; the tests read it back through listeningPort().
        context.consolePort = 0;
        logic = std::make_unique<CSpectrumwnd>(*setup, prompter, choosers, window, context);
        window.attach(logic.get());
        logic->OnInitDialog();
        QCoreApplication::processEvents();
        // The beeper only counts, so tests can check how many incoming messages alerted the
        // operator.
        logic->chat().setBeeper([this] { ++beeps; });
        EXPECT_TRUE(logic->consoleHost().StartServer());
    }
    ~ServerStatusChatTest() override {
        window.attach(nullptr);
        // The logic goes first, while the window and the application still exist, and the events
        // left posted are then delivered.
        logic.reset();
        QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<ConsolePeer> console() {
        auto peer = std::make_unique<ConsolePeer>(logic->consoleHost().listeningPort());
        // Each peer must receive the server's greeting before a test uses it.
        EXPECT_TRUE(peer->greeted());
        return peer;
    }
    Serversocket& server() { return logic->consoleHost().server(); }

    // Opens the modal status window, runs `act` on it, and closes it if `act` left it open.
    void inStatusWindow(const std::function<void(ServerStatusDialog&)>& act) {
        // Read after OnCommand returns: if no modal dialog opened, the timer never fired inside
        // OnCommand and the check fails.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            // QPointer turns null if act deletes the dialog, so Escape is only sent to a dialog
            // that is still alive and visible.
            QPointer<ServerStatusDialog> dialog = window.findChild<ServerStatusDialog*>();
            ASSERT_TRUE(dialog);
            act(*dialog);
            ran = true;
            if (dialog && dialog->isVisible()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        // Blocks in the dialog's modal loop, where the queued timer runs act.
        logic->OnCommand(cmd::kServerStatus);
        EXPECT_TRUE(ran);
    }
    static void click(QWidget& dialog, int id) {
        auto* b = dialog.findChild<QPushButton*>(QString::number(id));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    static QTableWidget& list(QWidget& dialog) {
        return *dialog.findChild<QTableWidget*>(QString::number(Status::kList));
    }
    static std::vector<std::string> row(QWidget& dialog, int r) {
        std::vector<std::string> texts;
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* item = list(dialog).item(r, c);
            // Empty cells have no item and read as empty strings.
            texts.push_back(item ? item->text().toStdString() : "");
        }
        return texts;
    }
    std::vector<ChatDialog*> chatDialogs() const {
        std::vector<ChatDialog*> open;
        // Chat windows are top-level, so they are found among the application's top-level widgets;
        // hidden ones are left out.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<ChatDialog*>(w);
            if (d != nullptr && d->isVisible()) {
                open.push_back(d);
            }
        }
        return open;
    }
    static std::string label(QWidget& dialog, int id) {
        return dialog.findChild<QLabel*>(QString::number(id))->text().toStdString();
    }

    bool applicationMade = (app(), true);  // before the first widget
    QTemporaryDir temp;
    std::string base;
    MemoryProfileStore store;
    std::unique_ptr<CRegistersetup> setup;
    ScriptedPrompter prompter;
    FakeFileDialogs choosers;
    MainWindow window;
    std::unique_ptr<CSpectrumwnd> logic;
    int beeps = 0;
};

TEST_F(ServerStatusChatTest, ListShowsEachConsolesStatusAndKeepsTheSelectionAcrossRefreshes) {
    auto holder = console();
    EXPECT_EQ(holder->ask("override\r\n", kGranted.size()), kGranted);
    auto cleared = console();
    // A console that connects while override is not allowed is listed as inhibit; the setting is
    // then restored.
    setup->values().allow_command_override = 0;
    auto inhibited = console();
    setup->values().allow_command_override = 1;

    inStatusWindow([&](ServerStatusDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Network server status");
        EXPECT_EQ(list(d).horizontalHeaderItem(1)->text(), "Client IP");
        using R = std::vector<std::string>;
        EXPECT_EQ(row(d, 0), (R{"0", "127.0.0.1", "CONNECTED(override)"}));
        EXPECT_EQ(row(d, 1), (R{"1", "127.0.0.1", "CONNECTED(cleared)"}));
        EXPECT_EQ(row(d, 2), (R{"2", "127.0.0.1", "CONNECTED(inhibit)"}));
        // Rows past the connected consoles are empty slots with no address.
        EXPECT_EQ(row(d, 3), (R{"3", "<none>", "DISCONNECTED"}));
        EXPECT_EQ(row(d, 4), (R{"4", "<none>", "DISCONNECTED"}));
        EXPECT_EQ(list(d).horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

        // A console that comes while the window is open shows at the next refresh, and the
        // operator's selection stays where it was.
        list(d).selectRow(1);
        auto late = console();
        // The list refreshes by itself while open, and the new console takes the first free slot,
        // row 3.
        EXPECT_TRUE(pumpUntil([&] { return row(d, 3)[2] == "CONNECTED(cleared)"; }, 4000));
        EXPECT_EQ(d.selectedRow(), 1);
    });
}

TEST_F(ServerStatusChatTest, ServerThatStoppedListeningIsReportedInsteadOfTheWindow) {
    logic->consoleHost().StopServer();
    logic->state().serverStarted();  // the window still believes in a server that is gone
    prompter.expect(Status::kNotListening);
    logic->OnCommand(cmd::kServerStatus);
    EXPECT_TRUE(prompter.done());
    EXPECT_EQ(window.findChild<ServerStatusDialog*>(), nullptr);
    EXPECT_FALSE(logic->state().serverRunning());
}

TEST_F(ServerStatusChatTest, RowCommandsWarnWithoutASuitableConsoleAndChangeNothing) {
    auto holder = console();
    EXPECT_EQ(holder->ask("override\r\n", kGranted.size()), kGranted);
    auto plain = console();
    // Queued in click order. With no row selected, Disconnect and Terminate both give
    // kSelectToDisconnect and Send gives kSelectToChat. On empty row 3, each button gives its
    // not-connected warning. On row 1, a console without control, Terminate gives
    // kCannotTerminateNoControl. On row 0, the controlling console, both confirmations are
    // answered No.
    prompter.expect(Status::kSelectToDisconnect)
        .expect(Status::kSelectToDisconnect)
        .expect(Status::kSelectToChat)
        .expect(Status::kCannotDisconnect)
        .expect(Status::kCannotTerminateNotConnected)
        .expect(Status::kCannotChat)
        .expect(Status::kCannotTerminateNoControl)
        .expect(Status::kConfirmDisconnect, PromptAnswer::No)
        .expect(Status::kConfirmTerminate, PromptAnswer::No);
    inStatusWindow([&](ServerStatusDialog& d) {
        for (int id : {Status::kDisconnect, Status::kTerminateOverride, Status::kSendMessage}) {
            click(d, id);
        }
        list(d).selectRow(3);
        for (int id : {Status::kDisconnect, Status::kTerminateOverride, Status::kSendMessage}) {
            click(d, id);
        }
        list(d).selectRow(1);
        click(d, Status::kTerminateOverride);
        list(d).selectRow(0);
        click(d, Status::kDisconnect);
        click(d, Status::kTerminateOverride);
    });
    EXPECT_TRUE(prompter.done());
    // Nothing changed: both consoles stay, console 0 keeps control, and after a short pump the
    // holder has received no bytes.
    EXPECT_EQ(server().consoleCount(), 2);
    EXPECT_EQ(logic->consoleHost().controlOwner(), 0);
    pumpFor(50);
    EXPECT_EQ(holder->takeAll(), "");
}

TEST_F(ServerStatusChatTest, TerminateOverrideTellsTheConsoleWhichMayTakeControlAgain) {
    auto holder = console();
    EXPECT_EQ(holder->ask("override\r\n", kGranted.size()), kGranted);
    EXPECT_TRUE(logic->state().remoteControlled());
    prompter.expect(Status::kConfirmTerminate, PromptAnswer::Yes);
    inStatusWindow([&](ServerStatusDialog& d) {
        list(d).selectRow(0);
        click(d, Status::kTerminateOverride);
        // The row updates at once, while the dialog is still open.
        EXPECT_EQ(row(d, 0)[2], "CONNECTED(cleared)");
    });
    ASSERT_TRUE(holder->waitBytes(kOverrideEnded.size()));
    // 82 bytes: two CR LF pairs, the 77-character sentence and the NUL.
    EXPECT_EQ(kOverrideEnded.size(), 82u);
    EXPECT_EQ(holder->takeAll(), kOverrideEnded);
    EXPECT_FALSE(logic->state().remoteControlled());
    // -1 is what the host reports once no console holds control.
    EXPECT_EQ(logic->consoleHost().controlOwner(), -1);
    // Control is back with the local operator, so the acquisition button is enabled again.
    EXPECT_TRUE(window.control(ctl::kAcquisition)->isEnabled());
    EXPECT_EQ(holder->ask("override\r\n", kGranted.size()), kGranted);
}

TEST_F(ServerStatusChatTest, DisconnectEndsOneConsoleAndFreesControlAndItsChat) {
    auto holder = console();
    auto other = console();
    EXPECT_EQ(holder->ask("override\r\n", kGranted.size()), kGranted);
    holder->send("CHAT \"bye soon\"\r\n");
    ASSERT_TRUE(pumpUntil([&] { return chatDialogs().size() == 1; }));
    prompter.expect(Status::kConfirmDisconnect, PromptAnswer::Yes);
    inStatusWindow([&](ServerStatusDialog& d) {
        list(d).selectRow(0);
        click(d, Status::kDisconnect);
        EXPECT_EQ(row(d, 0)[2], "DISCONNECTED");
    });
    ASSERT_TRUE(holder->closedByServer());
    // 50 bytes: a leading CR LF, the 45-character goodbye, a CR LF and the NUL.
    EXPECT_EQ(kClosedByServer.size(), 50u);
    EXPECT_EQ(holder->takeAll(), kPrompt + kClosedByServer);  // the CHAT line's prompt first
    EXPECT_EQ(server().consoleCount(), 1);
    EXPECT_TRUE(pumpUntil([&] { return chatDialogs().empty(); }));
    // With the holder gone, control is free, so the remaining console can take it.
    EXPECT_EQ(other->ask("override\r\n", kGranted.size()), kGranted);
}

TEST_F(ServerStatusChatTest, DisconnectAllEndsEveryConsoleAndAnyMayTakeControlAfterwards) {
    auto a = console();
    auto b = console();
    EXPECT_EQ(b->ask("override\r\n", kGranted.size()), kGranted);
    prompter.expect(Status::kConfirmDisconnectAll, PromptAnswer::Yes);
    inStatusWindow([&](ServerStatusDialog& d) {
        click(d, Status::kDisconnectAll);
        EXPECT_EQ(row(d, 0)[2], "DISCONNECTED");
        EXPECT_EQ(row(d, 1)[2], "DISCONNECTED");
    });
    for (auto* peer : {a.get(), b.get()}) {
        ASSERT_TRUE(peer->closedByServer());
        // Neither peer sent a CHAT line, so each receives only the goodbye, with no prompt ahead
        // of it.
        EXPECT_EQ(peer->takeAll(), kClosedByServer);
    }
    EXPECT_EQ(server().consoleCount(), 0);
    EXPECT_FALSE(logic->state().remoteControlled());
    EXPECT_TRUE(window.control(ctl::kAcquisition)->isEnabled());
    auto next = console();
    EXPECT_EQ(next->ask("override\r\n", kGranted.size()), kGranted);
}

TEST_F(ServerStatusChatTest, StopServerSaysGoodbyeStopsListeningAndClosesTheWindow) {
    auto a = console();
    EXPECT_EQ(a->ask("override\r\n", kGranted.size()), kGranted);
    // The first confirmation is refused and the second accepted, matching the two clicks below.
    prompter.expect(Status::kConfirmStop, PromptAnswer::No)
        .expect(Status::kConfirmStop, PromptAnswer::Yes);
    QPointer<ServerStatusDialog> shown;
    inStatusWindow([&](ServerStatusDialog& d) {
        shown = &d;
        click(d, Status::kStopServer);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(logic->state().serverRunning());
        click(d, Status::kStopServer);
        // Accepting stops the server and closes the status window, so inStatusWindow sends no
        // Escape.
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_TRUE(a->closedByServer());
    EXPECT_EQ(kServerStopped.size(), 48u);
    EXPECT_EQ(a->takeAll(), kServerStopped);
    EXPECT_FALSE(logic->state().serverRunning());
    EXPECT_FALSE(server().running());
    EXPECT_TRUE(window.control(ctl::kAcquisition)->isEnabled());
    // With no server running, the status command is disabled in the menu.
    EXPECT_FALSE(logic->menuState(cmd::kServerStatus).enabled);
}

TEST_F(ServerStatusChatTest, ConsoleChatOpensItsWindowWhichSendsInTheConsolesMode) {
    auto peer = console();
    peer->send("CHAT \"hello operator\"\r\n");
    ASSERT_TRUE(pumpUntil([&] { return chatDialogs().size() == 1; }));
    ChatDialog* chat = chatDialogs().front();
    EXPECT_EQ(chat->windowTitle(), "KAVRO network message window");
    EXPECT_EQ(label(*chat, CChatWindow::kTitleText), "Incoming message from client at 127.0.0.1");
    EXPECT_EQ(label(*chat, CChatWindow::kIncoming), "hello operator");
    // The incoming message beeped once, and the console gets its prompt back in answer to the CHAT
    // line.
    EXPECT_EQ(beeps, 1);
    ASSERT_TRUE(peer->waitBytes(kPrompt.size()));
    EXPECT_EQ(peer->takeAll(), kPrompt);

    // The next message reuses the window.
    peer->send("CHAT \"still there?\"\r\n");
    ASSERT_TRUE(pumpUntil([&] { return beeps == 2; }));
    EXPECT_EQ(chatDialogs(), std::vector<ChatDialog*>{chat});
    EXPECT_EQ(label(*chat, CChatWindow::kIncoming), "still there?");
    ASSERT_TRUE(peer->waitBytes(kPrompt.size()));
    peer->takeAll();

    auto* edit = chat->findChild<QLineEdit*>(QString::number(CChatWindow::kOutgoing));
    QTest::keyClicks(edit, QString(85, 'y'));
    // The field takes at most 80 characters: of 85 key clicks, the last 5 are dropped.
    EXPECT_EQ(edit->text(), QString(80, 'y'));  // 80 characters fit, no more
    edit->setText("");
    QTest::keyClicks(edit, "yes, here");
    click(*chat, CChatWindow::kSend);
    EXPECT_EQ(edit->text(), "");
    // A console in its default text mode gets the reply framed for a person: a CHAT MESSAGE
    // header, the text, a hint and a new prompt.
    const std::string textMode =
        "\r\nCHAT MESSAGE:\r\nyes, here\r\n(use again \"CHAT\" to reply..)\r\nKAVRO> ";
    ASSERT_TRUE(peer->waitBytes(textMode.size()));
    EXPECT_EQ(peer->takeAll(), textMode);

    // The data command switches this console's mode; its 36-byte answer is read and not checked.
    peer->ask("data\r\n", 36);
    QTest::keyClicks(edit, "in data mode");
    QTest::keyClick(edit, Qt::Key_Return);
    // In data mode the reply goes out as a bare CHAT line, the same form the consoles send.
    const std::string dataMode = "CHAT \"in data mode\"\r\n";
    ASSERT_TRUE(peer->waitBytes(dataMode.size()));
    EXPECT_EQ(peer->takeAll(), dataMode);
}

TEST_F(ServerStatusChatTest, ClosedChatReopensOnTheNextMessageAndGoesWithItsConsole) {
    auto peer = console();
    peer->send("CHAT \"one\"\r\n");
    ASSERT_TRUE(pumpUntil([&] { return chatDialogs().size() == 1; }));
    QPointer<ChatDialog> first = chatDialogs().front();
    click(*first, CChatWindow::kClose);
    // Close deletes the window, so the QPointer turns null and the host no longer holds a chat for
    // console 0.
    EXPECT_TRUE(pumpUntil([&] { return !first; }));  // it deletes itself
    EXPECT_EQ(logic->chat().consoleChat(0), nullptr);

    peer->send("CHAT \"two\"\r\n");
    ASSERT_TRUE(pumpUntil([&] { return chatDialogs().size() == 1; }));
    ChatDialog* second = chatDialogs().front();
    EXPECT_EQ(label(*second, CChatWindow::kIncoming), "two");

    // The status window will not open a second one for the same console.
    prompter.expect(Status::kTwoChats);
    inStatusWindow([&](ServerStatusDialog& d) {
        list(d).selectRow(0);
        click(d, Status::kSendMessage);
    });
    EXPECT_TRUE(prompter.done());

    // close ends the session from the console's side, and the chat window goes with it.
    peer->send("close\r\n");
    ASSERT_TRUE(peer->closedByServer());
    EXPECT_TRUE(pumpUntil([&] { return chatDialogs().empty(); }));
}

TEST_F(ServerStatusChatTest, StatusWindowOpensAChatAndItsCloseButtonClosesThemAll) {
    auto a = console();
    auto b = console();
    inStatusWindow([&](ServerStatusDialog& d) {
        list(d).selectRow(0);
        click(d, Status::kSendMessage);
        ASSERT_EQ(chatDialogs().size(), 1u);
        ChatDialog* toA = chatDialogs().front();
        list(d).selectRow(1);
        click(d, Status::kSendMessage);
        ASSERT_EQ(chatDialogs().size(), 2u);
        EXPECT_EQ(beeps, 0);  // the operator opened them: nothing came in

        // A chat opened here sends while the status window stays open.
        QTest::keyClicks(toA->findChild<QLineEdit*>(QString::number(CChatWindow::kOutgoing)), "ok");
        QTest::mouseClick(toA->findChild<QPushButton*>(QString::number(CChatWindow::kSend)),
                          Qt::LeftButton);
        const std::string message =
            "\r\nCHAT MESSAGE:\r\nok\r\n(use again \"CHAT\" to reply..)\r\nKAVRO> ";
        ASSERT_TRUE(a->waitBytes(message.size(), 2000));
        EXPECT_EQ(a->takeAll(), message);
    });
    EXPECT_EQ(chatDialogs().size(), 2u);  // Escape leaves them open
    // Neither chat has had an incoming message, so each label shows the placeholder.
    EXPECT_EQ(label(*chatDialogs().front(), CChatWindow::kIncoming), "<Incoming message>");
    inStatusWindow([&](ServerStatusDialog& d) { click(d, CServerStatusWindow::kClose); });
    EXPECT_TRUE(pumpUntil([&] { return chatDialogs().empty(); }));
}

TEST_F(ServerStatusChatTest, ClientSideChatGoesThroughTheServerLink) {
    std::vector<std::string> sent;
    EXPECT_FALSE(logic->chat().hasServerLink());
    // No server link is set, so the chat command opens nothing.
    logic->OnCommand(cmd::kChat);  // no link: nothing opens
    EXPECT_TRUE(chatDialogs().empty());

    logic->consoleHost().StopServer();
    // The link is a callback that records each byte string the chat sends and reports success.
    logic->chat().setServerLink(
        [&](std::string_view bytes) {
            sent.emplace_back(bytes);
            return true;
        },
        "192.0.2.7");
    logic->OnCommand(cmd::kChatShortcut);
    ASSERT_EQ(chatDialogs().size(), 1u);
    ChatDialog* chat = chatDialogs().front();
    EXPECT_EQ(label(*chat, CChatWindow::kTitleText), "Incoming message from server at 192.0.2.7");
    QTest::keyClicks(chat->findChild<QLineEdit*>(QString::number(CChatWindow::kOutgoing)), "hi");
    click(*chat, CChatWindow::kSend);
    // On the client side, a message goes to the server as one CHAT line with the text in quotes.
    EXPECT_EQ(sent, std::vector<std::string>{"CHAT \"hi\"\r\n"});
    EXPECT_EQ(beeps, 0);

    logic->chat().serverChatReceived("hello client");
    EXPECT_EQ(chatDialogs(), std::vector<ChatDialog*>{chat});
    EXPECT_EQ(label(*chat, CChatWindow::kIncoming), "hello client");
    // A message from the server reuses the open window and beeps.
    EXPECT_EQ(beeps, 1);

    // Closed by the operator, a message from the server opens a new one.
    QPointer<ChatDialog> closed = chat;
    click(*chat, CChatWindow::kClose);
    ASSERT_TRUE(pumpUntil([&] { return !closed; }));
    logic->chat().serverChatReceived("again");
    ASSERT_EQ(chatDialogs().size(), 1u);
    EXPECT_EQ(beeps, 2);

    // Clearing the link closes the chat window, and messages that arrive after it are ignored.
    logic->chat().clearServerLink();  // the connection ended
    EXPECT_TRUE(pumpUntil([&] { return chatDialogs().empty(); }));
    logic->chat().serverChatReceived("late");
    EXPECT_TRUE(chatDialogs().empty());
}

}  // namespace
