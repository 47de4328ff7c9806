/*
 * Tests ClientStream, which takes server bytes in chunks of any size and returns events: text
 * lines, whole data records each led by client_stream::kMarker, and an error that ends the stream.
 * A fixture stream mixes stray NULs, lines and two records of different channel counts, and it
 * must give the same event list however it is split. Error cases check the notice text and that a
 * failed stream takes no more input. Further tests round-trip a built data record through
 * DecodeDataRecord, parse server addresses, word connection failures and classify server lines by
 * their first matching rule.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "network/client_protocol.h"
#include "network/client_stream.h"
#include "network/data_record.h"

namespace {

using namespace std::string_literals;
using Kind = ClientStreamEvent::Kind;

std::vector<std::uint32_t> countsAtLimits(std::uint16_t channels) {
    std::vector<std::uint32_t> counts(channels);
    for (std::uint32_t i = 0; i < channels; ++i) {
        // Counts cycle through 0, the largest uint32 and i*1000 (i = 2 gives 2000), so every
        // record holds both extremes.
        counts[i] = i % 3 == 0 ? 0u : i % 3 == 1 ? 0xFFFFFFFFu : i * 1000;
    }
    return counts;
}

// Only channels, counts and cycle vary, and cycle goes into both scanCount and runCycle.
DataRecordBytes record(std::uint16_t channels, std::int32_t cycle,
                       const std::vector<std::uint32_t>& counts) {
    DataRecordFields f;
    f.polarization = "VH";
    f.channels = channels;
    f.sampleName = "quartz";
    f.extraComment1 = "first";
    f.extraComment2 = "second";
    f.wavelength = 532;
    f.scanAmplitude = 50;
    f.counts = counts;
    f.scanCount = cycle;
    f.runCycle = cycle;
    f.acquiring = true;
    return BuildDataRecord(f);
}

std::string wire(const DataRecordBytes& r) {
    // The record bytes follow the marker unchanged, as a server would send them.
    return std::string(client_stream::kMarker) +
           std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

// The events of a whole feed, with records as their bytes, so runs can be compared.
struct Seen {
    Kind kind;
    std::string text;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> seen(const std::vector<ClientStreamEvent>& events) {
    std::vector<Seen> out;
    for (const ClientStreamEvent& e : events) {
        // A record is turned into its bytes, so operator== compares record content rather than
        // pointers.
        out.push_back({e.kind, e.kind == Kind::Record
                                   ? std::string(reinterpret_cast<const char*>(e.record->data()),
                                                 e.record->size())
                                   : e.text});
    }
    return out;
}

// Cuts are ascending absolute offsets, and appending the total size sends the rest as the last
// piece. For 20 bytes with cuts {5}, the pieces are [0,5) and [5,20). The same stream object gets
// every piece, so its state carries across feed calls.
std::vector<Seen> feedInPieces(const std::string& bytes, std::vector<std::size_t> cuts) {
    ClientStream stream;
    std::vector<Seen> all;
    std::size_t from = 0;
    cuts.push_back(bytes.size());
    for (std::size_t cut : cuts) {
        const auto part = seen(stream.feed(std::string_view(bytes).substr(from, cut - from)));
        all.insert(all.end(), part.begin(), part.end());
        from = cut;
    }
    return all;
}

class ClientStreamTest : public ::testing::Test {
protected:
    // 1024 and 256 channels are both accepted, unlike 100 and 0 in the error cases.
    const DataRecordBytes first = record(1024, 7, countsAtLimits(1024));
    const DataRecordBytes second = record(256, 8, countsAtLimits(256));
    const std::string override =
        "Your override session has been terminated by server. Local "
        "commands restored.\r\n";
    // What a data-mode server may send: stray NULs, lines, records back to back.
    const std::string stream = "\0Starting observe mode.\r\n"s + wire(first) + override + "\0"s +
                               wire(second) + "CHAT \"hello\"\r\n";
    const std::vector<Seen> expected = {
        {Kind::Line, "Starting observe mode.\r\n"},
        {Kind::Record, std::string(reinterpret_cast<const char*>(first.data()), first.size())},
        {Kind::Line, override},
        {Kind::Record, std::string(reinterpret_cast<const char*>(second.data()), second.size())},
        {Kind::Line, "CHAT \"hello\"\r\n"},
    };
};

TEST_F(ClientStreamTest, TakesRecordsAndLinesAcrossAnySplit) {
    EXPECT_EQ(feedInPieces(stream, {}), expected);
    // A single cut at every seventh offset, then a cut after every byte, which splits the marker
    // and each line end too.
    for (std::size_t cut = 1; cut < stream.size(); cut += 7) {
        ASSERT_EQ(feedInPieces(stream, {cut}), expected) << "cut at " << cut;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < stream.size(); ++i) {
        everyByte.push_back(i);
    }
    EXPECT_EQ(feedInPieces(stream, everyByte), expected);
}

TEST_F(ClientStreamTest, HandsARecordOverOnlyWhenAllOfItIsThere) {
    ClientStream s;
    const std::string bytes = wire(first);
    // Five bytes into a record, nothing is handed over yet and the stream reports being
    // mid-record.
    EXPECT_TRUE(s.feed(std::string_view(bytes).substr(0, 5)).empty());
    EXPECT_TRUE(s.midRecord());
    // This piece stops exactly one byte short of the record's end.
    EXPECT_TRUE(s.feed(std::string_view(bytes).substr(5, bytes.size() - 6)).empty());
    EXPECT_TRUE(s.midRecord());
    const auto events = s.feed(std::string_view(bytes).substr(bytes.size() - 1));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Record);
    EXPECT_FALSE(s.midRecord());
    // A text line waiting for its end is not a record begun.
    s.feed("Starting obs");
    // A partial text line is buffered without counting as a record in progress.
    EXPECT_FALSE(s.midRecord());
}

TEST_F(ClientStreamTest, BadInputEndsTheStreamWithItsNotice) {
    char badChannels[256];
    // kBadChannels is a printf format taking the unsigned channel count, so the expected notice is
    // built the same way.
    std::snprintf(badChannels, sizeof badChannels, client_stream::kBadChannels, 100u);
    const std::string whole = wire(first);
    struct Case {
        const char* what;
        std::string bytes;
        std::string notice;
    };
    const Case cases[] = {
        {"garbage before the marker", "xyz" + whole, client_stream::kGarbage},
        {"binary bytes", "\x01\x02\x03", client_stream::kGarbage},
        {"a line longer than any server sends", std::string(2000, 'a'), client_stream::kGarbage},
        {"channels 100", wire(record(100, 1, countsAtLimits(100))), badChannels},
        {"channels 0", wire(record(0, 1, {})),
         [] {
             char t[256];
             std::snprintf(t, sizeof t, client_stream::kBadChannels, 0u);
             return std::string(t);
         }()},
        // 100 bytes short: the next record's marker lands inside this one.
        {"a record shorter than expected", whole.substr(0, whole.size() - 100) + whole,
         client_stream::kMalformedRecord},
        // The record, then bytes that are neither a line nor a marker.
        {"a record longer than expected", whole + std::string(100, '\x07') + whole,
         client_stream::kGarbage},
    };
    for (const Case& c : cases) {
        // A fresh stream for each case, because a failed stream stays failed.
        ClientStream s;
        const auto events = s.feed(c.bytes);
        ASSERT_FALSE(events.empty()) << c.what;
        EXPECT_EQ(events.back().kind, Kind::Error) << c.what;
        EXPECT_EQ(events.back().text, c.notice) << c.what;
        EXPECT_TRUE(s.failed()) << c.what;
        // Once failed, the stream returns no events, even for a well-formed record.
        EXPECT_TRUE(s.feed(whole).empty()) << c.what << ": nothing is taken after an error";
    }
}

TEST(DataRecordDecoding, ReadsEveryFieldBackWithCountsAtTheirLimits) {
    const std::vector<std::uint32_t> counts = countsAtLimits(512);
    // 4000000000 exceeds the int32 range, and reading realtime back through a uint32 cast must
    // recover the same bits.
    std::vector<std::uint32_t> realtime(512, 4000000000u);
    std::vector<std::int32_t> shutter(512, 0);
    shutter[10] = 1;
    DataRecordFields f;
    f.polarization = "HV";
    f.channels = 512;
    f.sampleName = std::string(60, 's');  // cut to 40 by the server
    f.freeComment1 = "free";
    f.extraComment1 = "extra one";
    f.extraComment2 = "extra two";
    f.wavelength = 514.5;
    f.scanAmplitude = 62.5;
    f.beamPower = 12.5;
    f.mirrorSpacing = 6;
    f.channelTime = 1.5;
    f.counts = counts;
    f.realtime = realtime;
    f.shutterMap = shutter;
    f.scanCount = 0x7FFFFFFF;
    f.runCycle = -1;
    f.cycleField = 100;
    f.observing = true;
    f.x10 = true;
    f.calibrated = true;
    f.modified = true;
    const DataRecordBytes bytes = BuildDataRecord(f);
    // An empty string from CheckDataRecord means the built record passes its checks.
    EXPECT_EQ(CheckDataRecord(bytes), "");
    const ReceivedRecord r = DecodeDataRecord(bytes);
    EXPECT_EQ(r.polarization, "HV");
    EXPECT_EQ(r.channels, 512);
    EXPECT_EQ(r.sampleName, std::string(40, 's'));
    EXPECT_EQ(r.extraComment1, "extra one");
    EXPECT_EQ(r.extraComment2, "extra two");
    EXPECT_EQ(r.wavelength, 514.5);
    EXPECT_EQ(r.scanAmplitude, 62.5);
    EXPECT_EQ(r.beamPower, 12.5);
    EXPECT_EQ(r.mirrorSpacing, 6);
    EXPECT_EQ(r.channelTime, 1.5);
    EXPECT_TRUE(std::equal(counts.begin(), counts.end(), r.counts.begin()));
    // The decoded counts extend past the 512 channels, and the entry just after them reads 0.
    EXPECT_EQ(r.counts[512], 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(r.realtime[0]), 4000000000u);
    EXPECT_EQ(r.shutterMap[10], 1);
    EXPECT_EQ(r.scanCount, 0x7FFFFFFF);
    EXPECT_EQ(r.runCycle, -1);
    EXPECT_EQ(r.cycleField, 100);
    // The flags set above must come back as runBits() 1 and status 1|8.
    EXPECT_EQ(r.runBits(), 1);
    EXPECT_EQ(r.status, 1 | 8);
    EXPECT_EQ(r.calibrated, 1);
    EXPECT_EQ(r.modified, 1);
}

TEST(DataRecordDecoding, TextFieldsWithoutTheirNulStayWithinTheField) {
    DataRecordBytes bytes = record(256, 1, countsAtLimits(256));
    // The whole sample name field is overwritten with 'x' and no NUL, so decoding must stop at 41
    // characters instead of running into the following bytes.
    std::memset(bytes.data() + data_record::kSampleName, 'x', data_record::kTextField);
    EXPECT_EQ(DecodeDataRecord(bytes).sampleName, std::string(41, 'x'));
}

TEST(ClientProtocol, AddressRules) {
    struct Case {
        const char* text;
        TargetProblem problem;
        const char* address;
        int port;
    };
    const Case cases[] = {
        {"10.0.0.255", TargetProblem::None, "10.0.0.255", 4000},
        {"192.168.1.300", TargetProblem::None, "192.168.1.300", 4000},  // fourth not tested
        {"127.0.0.1:4001", TargetProblem::None, "127.0.0.1", 4001},
        {"127.0.0.1:65535", TargetProblem::None, "127.0.0.1", 65535},
        {"10.0.255.1", TargetProblem::Address, "", 0},
        {"10.0.0", TargetProblem::Address, "", 0},  // too short
        {"1.2.3.4.5.6.7.8", TargetProblem::None, "1.2.3.4.5.6.7.8",
         4000},  // the platform refuses it
        {"10..0.1", TargetProblem::Address, "", 0},
        {"10.0.0.1a", TargetProblem::Address, "", 0},
        {"1000.0.0.1", TargetProblem::Address, "", 0},
        {"127.0.0.1:", TargetProblem::Port, "", 0},
        {"127.0.0.1:0", TargetProblem::Port, "", 0},
        {"127.0.0.1:65536", TargetProblem::Port, "", 0},
        {"127.0.0.1:40x", TargetProblem::Port, "", 0},
        {"host.example:4000", TargetProblem::Address, "", 0},
    };
    for (const Case& c : cases) {
        ServerTarget target;
        EXPECT_EQ(ParseServerTarget(c.text, target), c.problem) << c.text;
        if (c.problem == TargetProblem::None) {
            EXPECT_EQ(target.address, c.address) << c.text;
            EXPECT_EQ(target.port, c.port) << c.text;
        }
    }
}

TEST(ClientProtocol, ConnectionFailureTexts) {
    // The codes listed here get their own wording, and any other code falls back to showing its
    // number, as 10054 does.
    EXPECT_EQ(ConnectionFailedText(10061), "Connection failed : connection refused");
    EXPECT_EQ(ConnectionFailedText(10060), "Connection failed : network time out");
    EXPECT_EQ(ConnectionFailedText(10051), "Connection failed : network unreachable");
    EXPECT_EQ(ConnectionFailedText(10022), "Connection failed : invalid network address");
    EXPECT_EQ(ConnectionFailedText(10054), "Connection failed : error code 10054");
}

TEST(ClientProtocol, ServerLinesByTheFirstMatchingRule) {
    using K = ServerLine::Kind;
    struct Case {
        const char* line;
        K kind;
        const char* chat;
    };
    const Case cases[] = {
        {"Observe mode cannot be started - KAVRO is already active.\r\n", K::ObserveRefused, ""},
        {"Acquisition cannot be started - you don't have remote control!\r\n",
         K::AcquisitionRefused, ""},
        {"Server has been shut down. Bye !\r\n", K::ShutDown, ""},
        {"Connection closed by server.\r\n", K::ClosedByServer, ""},
        {"Your override session has been terminated by server. Local commands restored.\r\n",
         K::OverrideEnded, ""},
        {"CHAT \"hello there\" and more\r\n", K::Chat, "hello there"},
        {"\"abc\"\r\n", K::Chat, "abc"},
        {"\"ab\"\r\n", K::Ignored, ""},  // a quote in a line of 6 characters or fewer
        {"Starting observe mode.\r\n", K::Ignored, ""},
    };
    for (const Case& c : cases) {
        const ServerLine line = ClassifyServerLine(c.line);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.chat, c.chat) << c.line;
    }
}

}  // namespace
