/*
 * Exercises InterpretConsoleLine, which takes one CRLF-ended console line, the session it belongs
 * to and a station, and returns the bytes to send plus a close flag. FakeStation records every
 * side effect the interpreter asks for: station calls, saves, chats and the cycle field. It also
 * arbitrates control through a single owner slot. FakeDirectories resolves WDIR targets over a
 * fixed set of backslash paths. Console starts a session already connected in slot 2, with control
 * allowed but not taken, so controlled commands are refused until OVERRIDE is sent. Each check
 * covers both the reply bytes, which in text mode end with the prompt, and the state left in the
 * session and station.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "network/console_interpreter.h"

namespace {

using namespace std::string_literals;
// The explicit length of 8 keeps the trailing NUL byte inside the string. Built from the literal
// alone, the string would stop at the NUL and every expected reply would be one byte short.
const std::string kPrompt("KAVRO> \0", 8);

// Directories as a set of paths with '\' separators, like the older stations' drives.
class FakeDirectories final : public WorkingDirectories {
public:
    // Resolves a WDIR argument in three ways. ".." cuts the last backslash component of `from`,
    // keeping `from` whole when it has no backslash. A path with a colon is taken as it is.
    // Anything else is appended to `from` after a backslash. Denial is checked before existence.
    // Example: from "D:\data\run1", the path "locked" becomes "D:\data\run1\locked", which is in
    // `denied`, so the reply is OtherError rather than NoSuchDirectory.
    Entered enter(const std::string& from, const std::string& path) override {
        std::string target = path;
        if (path == "..") {
            const auto cut = from.rfind('\\');
            target = cut == std::string::npos ? from : from.substr(0, cut);
        } else if (!isAbsolute(path)) {
            target = from + "\\" + path;
        }
        if (denied.count(target)) {
            return {Change::OtherError, {}};
        }
        if (!existing.count(target)) {
            return {Change::NoSuchDirectory, {}};
        }
        return {Change::Done, target};
    }
    // Any colon makes a path absolute, so "D:" and "D:\base" qualify while "..", "run1" and "sub"
    // are joined to the current directory.
    bool isAbsolute(const std::string& path) const override {
        return path.find(':') != std::string::npos;
    }
    bool isDirectory(const std::string& path) override { return existing.count(path) != 0; }

    // The directories the WDIR steps walk through. "D:\gone", used by the save test, is
    // deliberately absent so the directory check fails for it.
    std::set<std::string> existing{"D:",       "D:\\data",      "D:\\data\\run1",
                                   "D:\\base", "D:\\base\\sub", "D:\\locked"};
    std::set<std::string> denied{"D:\\data\\run1\\locked"};
};

// Station double whose status and instrument link come from public fields the tests set directly.
// Commands append a string to `calls`, so their order can be compared as one vector.
class FakeStation final : public ConsoleStation {
public:
    StationStatus status() const override { return st; }
    bool hasInstrumentLink() const override { return link; }
    // Allows one owner at a time. A free station (owner -1) goes to the asking slot, the owner
    // asking again releases it, and any other slot gets HeldByAnother. Tests set `owner` to 4 to
    // stand for another console.
    ArbiterAnswer arbitrateControl(int slot) override {
        if (owner < 0) {
            owner = slot;
            return ArbiterAnswer::Granted;
        }
        if (owner == slot) {
            owner = -1;
            return ArbiterAnswer::Released;
        }
        return ArbiterAnswer::HeldByAnother;
    }
    void setCycleField(std::int32_t c) override { cycleField = c; }
    void startOrStopAcquisition() override { calls.push_back("acquisition"); }
    void startOrStopObservation() override { calls.push_back("observation"); }
    void deleteSpectrum() override { calls.push_back("delete"); }
    // Flips the flag and returns its new value, so the first SET SHOW_CURRENT reports the spectrum
    // will be shown and the second reports it will not.
    bool toggleShowCurrent() override { return showCurrent = !showCurrent; }
    void setChannels(std::uint16_t n) override { st.channels = n; }
    std::string spectrumText() override { return "SPECTRUM\r\n"; }
    // Records directory, name and a "|raw" suffix for raw saves. Only the name "unwritable" makes
    // the save fail, which triggers the write-error reply.
    bool saveSpectrum(const std::string& dir, const std::string& name, bool raw) override {
        saved.push_back(dir + "|" + name + (raw ? "|raw" : ""));
        return name != "unwritable";
    }
    DataRecordBytes dataRecord() override { return {}; }
    void requestRealtime(int slot) override { calls.push_back("realtime " + std::to_string(slot)); }
    void requestShutterMap(int slot) override {
        calls.push_back("shutter " + std::to_string(slot));
    }
    void chatReceived(const ConsoleSession& c) override { chats.push_back(c.chatText); }
    std::optional<FitResult> lastFit() const override { return fit; }
    std::string baseDirectory() const override { return "D:\\base"; }
    WorkingDirectories& directories() override { return dirs; }

    StationStatus st;
    bool link = false;
    int owner = -1;
    // Starts at -99 so a test can tell whether START wrote the field at all.
    std::int32_t cycleField = -99;
    bool showCurrent = false;
    std::vector<std::string> calls, saved, chats;
    std::optional<FitResult> fit;
    FakeDirectories dirs;
};

struct Console {
    ConsoleSession session;
    FakeStation station;
    // Slot 2 shows up in the recorded realtime and shutter calls. The working directory starts
    // equal to the station's base directory.
    Console() {
        session.slot = 2;
        session.connected = true;
        session.controlAllowed = true;
        session.workingDirectory = "D:\\base";
    }
    // Keeps only the reply bytes; tests that need the close flag call InterpretConsoleLine
    // directly.
    std::string say(const std::string& line) {
        return InterpretConsoleLine(line, session, station).bytes;
    }
};

// Steps run in order on one console, so each relative path is resolved from the directory the
// previous step left. Failed changes still report the unchanged directory.
TEST(ConsoleInterpreter, WdirMovesWithinDirectories) {
    Console c;
    struct Step {
        std::string line;
        std::string reply;
        std::string workingDirectory;
    };
    const Step steps[] = {
        {"WDIR\r\n", "Working directory now D:\\base\r\n", "D:\\base"},
        {"wdir D:\\data\\run1\r\n", "Working directory now D:\\data\\run1\r\n", "D:\\data\\run1"},
        {"WDIR ..\r\n", "Working directory now D:\\data\r\n", "D:\\data"},
        {"WDIR run1  \r\n", "Working directory now D:\\data\\run1\r\n", "D:\\data\\run1"},
        {"WDIR nothere\r\n",
         "Error : malformed directory name, or nonexisting directory.\r\n"
         "Working directory now D:\\data\\run1\r\n",
         "D:\\data\\run1"},
        {"WDIR locked\r\n",
         "Error while trying to change working directory.\r\nWorking directory now "
         "D:\\data\\run1\r\n",
         "D:\\data\\run1"},
        // Relative to the console's own directory, kept absolute.
        {"WDIR D:\\base\r\n", "Working directory now D:\\base\r\n", "D:\\base"},
        {"WDIR sub\r\n", "Working directory now D:\\base\\sub\r\n", "D:\\base\\sub"},
        {"wdir:x\r\n", "", "D:\\base\\sub"},  // no blank: nothing
    };
    // The sent line is streamed into the failure message so a failing step can be identified.
    for (const auto& s : steps) {
        EXPECT_EQ(c.say(s.line), s.reply + kPrompt) << s.line;
        EXPECT_EQ(c.session.workingDirectory, s.workingDirectory) << s.line;
    }
}

TEST(ConsoleInterpreter, SaveNeedsControlAndStaysInWorkingDirectory) {
    Console c;
    c.session.workingDirectory = "D:\\data";
    // Without control the save is refused before the station is called, so `saved` ends up holding
    // only the later attempts.
    EXPECT_EQ(c.say("save a.dat\r\n"),
              "You don't have remote control. Save not allowed.\r\n" + kPrompt);
    EXPECT_EQ(c.say("override\r\n"),
              "Local commands overridden. Control is yours now.\r\n" + kPrompt);
    EXPECT_EQ(c.say("save a.dat\r\n"), kPrompt);
    EXPECT_EQ(c.say("SAVERAW b.txt\r\n"), kPrompt);
    EXPECT_EQ(c.say("SAVE unwritable\r\n"), "Error while writing file!\r\n" + kPrompt);
    // A bare SAVERAW is recognised as SAVE without a file name. The error comes without any call
    // to the station, as the three entries of `saved` below show.
    EXPECT_EQ(c.say("SAVERAW\r\n"), "Error while writing file!\r\n" + kPrompt);  // no name
    EXPECT_EQ(c.station.saved, (std::vector<std::string>{"D:\\data|a.dat", "D:\\data|b.txt|raw",
                                                         "D:\\data|unwritable"}));
    // This path is missing from FakeDirectories, so the working-directory check fails before any
    // save is tried.
    c.session.workingDirectory = "D:\\gone";
    EXPECT_EQ(c.say("save x\r\n"), "Error: cannot open working directory !\r\n" + kPrompt);
}

TEST(ConsoleInterpreter, ControlAndRunCommands) {
    Console c;
    c.station.link = true;
    // The cycle count is written to the station even though the start itself is refused for lack
    // of control.
    EXPECT_EQ(c.say("START 20\r\n"),
              "Acquisition cannot be started - you don't have remote control!\r\n" + kPrompt);
    EXPECT_EQ(c.station.cycleField, 20);
    EXPECT_EQ(c.say("restore\r\n"), "Commands are not overridden. Can't restore!\r\n" + kPrompt);
    EXPECT_EQ(c.say("stop\r\n"), "Acquisition cannot be stopped - KAVRO is idle.\r\n" + kPrompt);
    c.station.owner = 4;
    EXPECT_EQ(c.say("OVERRIDE\r\n"),
              "Can't override : another user has already taken control.\r\n" + kPrompt);
    c.station.owner = -1;
    // With the slot freed, this OVERRIDE takes control for slot 2; the next one is refused as a
    // repeat.
    c.say("OVERRIDE\r\n");
    EXPECT_EQ(c.say("override\r\n"), "You have alredy taken control!\r\n" + kPrompt);
    // A START without a number sets the cycle field to 0.
    EXPECT_EQ(c.say("start\r\n"), kPrompt);
    EXPECT_EQ(c.station.cycleField, 0);
    EXPECT_EQ(c.say("start x\r\n"), kPrompt);  // no number: the field stays
    EXPECT_EQ(c.station.cycleField, 0);
    // While acquiring, start, observe, channel changes and deletion are refused, but STOP still
    // goes through.
    c.station.st.acquiring = true;
    EXPECT_EQ(c.say("start 5\r\n"),
              "Acquisition cannot be started - KAVRO is already active.\r\n" + kPrompt);
    EXPECT_EQ(c.say("OBSERVE\r\n"),
              "Observe mode cannot be started - KAVRO is already active.\r\n" + kPrompt);
    EXPECT_EQ(c.say("SET256\r\n"),
              "Acquisition/observation is to be stopped before changing the number of channels "
              "!\r\n" +
                  kPrompt);
    EXPECT_EQ(
        c.say("DELETE\r\n"),
        "Deletion is impossibile now. KAVRO is acquiring or observing the signal!\r\n" + kPrompt);
    EXPECT_EQ(c.say("STOP\r\n"), kPrompt);
    c.station.st.acquiring = false;
    EXPECT_EQ(c.say("observe\r\n"), "Starting observe mode.\r\n" + kPrompt);
    EXPECT_EQ(c.say("delete\r\n"), kPrompt);
    EXPECT_EQ(c.say("get_realtime\r\n"), kPrompt);
    EXPECT_EQ(c.say("get_shutter\r\n"), kPrompt);
    // "start", "start x" and "STOP" each add "acquisition" because they share one toggle call. The
    // refused commands add nothing.
    EXPECT_EQ(c.station.calls,
              (std::vector<std::string>{"acquisition", "acquisition", "acquisition", "observation",
                                        "delete", "realtime 2", "shutter 2"}));
    EXPECT_EQ(c.say("set show_current\r\n"),
              "Real-time spectrum will be shown during acquisition.\r\n" + kPrompt);
    EXPECT_EQ(c.say("set show_current\r\n"),
              "Real-time spectrum will not  be shown during acquisition.\r\n" + kPrompt);
    // RESTORE hands control back, which clears the session's hasControl.
    EXPECT_EQ(c.say("RESTORE\r\n"), "Local commands restored.\r\n" + kPrompt);
    EXPECT_FALSE(c.session.hasControl);
    // With controlAllowed cleared, OVERRIDE is refused before the station is asked.
    c.session.controlAllowed = false;
    EXPECT_EQ(c.say("override\r\n"), "Can't override : operation not allowed.\r\n" + kPrompt);
}

TEST(ConsoleInterpreter, RefusalsWithoutControl) {
    Console c;
    // Each refusal wording differs per command, and none of these calls reaches the station.
    EXPECT_EQ(c.say("observe\r\n"),
              "Observe mode cannot be started - You have not remote control!\r\n" + kPrompt);
    EXPECT_EQ(c.say("delete\r\n"),
              "This command is available only when commands are overridden\r\n" + kPrompt);
    EXPECT_EQ(c.say("SET SHOW_CURRENT\r\n"),
              "Operation not allowed: you have not remote control.\r\n" + kPrompt);
    const std::string noLink =
        "No connection to the instrument. Start acquisition or observation at least once.\r\n";
    // Without an instrument link both requests give the same refusal and record no call.
    EXPECT_EQ(c.say("GET_REALTIME\r\n"), noLink + kPrompt);
    EXPECT_EQ(c.say("GET_SHUTTER\r\n"), noLink + kPrompt);
    EXPECT_TRUE(c.station.calls.empty());
}

TEST(ConsoleInterpreter, DataModeSendsNoPromptAndKeepsItsReplies) {
    Console c;
    // The switch reply itself already carries no prompt.
    EXPECT_EQ(c.say("DATA\r\n"), "Switching to data mode connection.\r\n");
    EXPECT_TRUE(c.session.dataMode);
    // In data mode, help, chat and wdir are not recognised and produce no bytes at all, not even
    // an error.
    EXPECT_EQ(c.say("help\r\n"), "");
    EXPECT_EQ(c.say("chat\r\n"), "");
    EXPECT_EQ(c.say("wdir\r\n"), "");
    // OVERRIDE keeps its text reply in data mode, though without the prompt.
    EXPECT_EQ(c.say("override\r\n"), "Local commands overridden. Control is yours now.\r\n");
    // SET SHOW_CURRENT still takes effect in data mode but answers with nothing.
    EXPECT_EQ(c.say("set show_current\r\n"), "");
    EXPECT_TRUE(c.station.showCurrent);
    // "s" is recognised only in data mode. The record is checked by its length and leading marker,
    // not its content.
    const ConsoleReply record = InterpretConsoleLine("s\r\n", c.session, c.station);
    EXPECT_EQ(record.bytes.size(), 12575u);
    EXPECT_EQ(record.bytes.substr(0, 15), "KAVRODATABEGIN\0"s);
    // TEXT leaves data mode, and its reply is followed by the prompt again.
    EXPECT_EQ(c.say("TEXT\r\n"), "Console set to text mode.\r\n" + kPrompt);
    EXPECT_FALSE(c.session.dataMode);
}

TEST(ConsoleInterpreter, ChatAndClose) {
    Console c;
    // A bare CHAT gets an error followed by the prompt.
    EXPECT_EQ(c.say("CHAT\r\n"), "A message was expected after the CHAT command..\r\n" + kPrompt);
    // An unquoted message gets only the prompt and is not forwarded. Only the quoted one below
    // reaches `chatText` and the station.
    EXPECT_EQ(c.say("chat hello\r\n"), kPrompt);
    EXPECT_EQ(c.say("CHAT \"hello\"\r\n"), kPrompt);
    EXPECT_EQ(c.session.chatText, "hello");
    EXPECT_EQ(c.station.chats, (std::vector<std::string>{"hello"}));
    // GET_DATA matches in this mixed spelling and returns the station's spectrum text before the
    // prompt.
    EXPECT_EQ(c.say("Get_Data\r\n"), "SPECTRUM\r\n" + kPrompt);
    EXPECT_EQ(c.say("bogus\r\n"), "\n\rCommand not available\r\n" + kPrompt);
    // CLOSE answers without a prompt and sets closeConnection.
    const ConsoleReply bye = InterpretConsoleLine("CLOSE\r\n", c.session, c.station);
    EXPECT_EQ(bye.bytes, "Closing connection..Bye !\r\n");
    EXPECT_TRUE(bye.closeConnection);
}

}  // namespace

TEST(ConsoleInterpreter, GetFitReportsTheLastFitWithItsErrors) {
    Console c;
    // The same 8-byte prompt with its trailing NUL, built locally.
    const std::string prompt("KAVRO> \0", 8);
    EXPECT_EQ(c.say("get_fit\r\n"), "No fit has been made yet.\r\n" + prompt);

    // From the reply below, values and errors are ordered baseline, area, frequency, HWHM. Model 1
    // prints as "DHO".
    FitResult fit;
    fit.source = FitResult::Source::Quick;
    fit.model = 1;
    fit.values = {100.5, 3000, 5.00123, 0.301};
    fit.errors = {1.5, 12, 0.0021, 0.0034};
    fit.reducedChisq = 1.04;
    fit.iterations = 7;
    fit.points = 154;
    fit.fileName = "sample_25.5K.txt";
    c.station.fit = fit;
    EXPECT_EQ(c.say("GET_FIT\r\n"),
              "LAST FIT : quick fit, DHO, file sample_25.5K.txt\r\n"
              "Baseline : 100.5 +- 1.5\r\n"
              "Area : 3000 +- 12\r\n"
              "Frequency : 5.00123 +- 0.0021 GHz\r\n"
              "HWHM : 0.301 +- 0.0034 GHz\r\n"
              "Reduced chi square : 1.04\r\n"
              "Cycles : 7 on 154 points\r\n" +
                  prompt);

    fit.source = FitResult::Source::Detailed;
    fit.model = 4;
    fit.fileName.clear();
    c.station.fit = fit;
    EXPECT_EQ(c.say("get_fit\r\n").substr(0, 92),
              "LAST FIT : detailed fit, DHO convolved with the instrumental response, file "
              "<none>\r\nBaseline");
    // Data mode knows no GET_FIT: nothing is sent.
    c.session.dataMode = true;
    EXPECT_EQ(c.say("get_fit\r\n"), "");
}
