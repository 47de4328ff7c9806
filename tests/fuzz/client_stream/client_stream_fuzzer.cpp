/*
 * Fuzzes ClientStream by feeding one input twice, first in pieces whose size comes from the first
 * byte and then all at once, and aborts if the two event lists differ. Each run also aborts on any
 * event that breaks the stream's promises: a record that fails its checks or decodes out of range,
 * a line not ending in CRLF, anything after an error, or a buffer grown past kMessageSize between
 * pieces.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "network/client_protocol.h"
#include "network/client_stream.h"

namespace {

// One event reduced to what the two runs compare: its kind and its bytes, with record bytes copied
// raw.
struct Seen {
    ClientStreamEvent::Kind kind;
    std::string bytes;
    bool operator==(const Seen&) const = default;
};

// Feeds the input in pieces of one size and checks what every event promises.
std::vector<Seen> run(std::string_view input, std::size_t piece) {
    ClientStream stream;
    std::vector<Seen> seen;
    // Set by the first Error event; any event after it aborts, even one that arrives in a later
    // piece.
    bool ended = false;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        for (const ClientStreamEvent& e : stream.feed(input.substr(at, piece))) {
            if (ended) {
                std::abort();  // nothing after an error
            }
            switch (e.kind) {
                case ClientStreamEvent::Kind::Record: {
                    if (!e.record || !CheckDataRecord(*e.record).empty()) {
                        std::abort();
                    }
                    const ReceivedRecord r = DecodeDataRecord(*e.record);
                    // A record that passed CheckDataRecord must still decode within the field
                    // limits and to one of the three channel counts.
                    if (r.sampleName.size() > data_record::kTextField ||
                        r.polarization.size() > 3 ||
                        (r.channels != 256 && r.channels != 512 && r.channels != 1024)) {
                        std::abort();
                    }
                    seen.push_back(
                        {e.kind, std::string(reinterpret_cast<const char*>(e.record->data()),
                                             e.record->size())});
                    break;
                }
                case ClientStreamEvent::Kind::Line:
                    if (e.text.size() < 2 || e.text.substr(e.text.size() - 2) != "\r\n" ||
                        e.text.size() > client_stream::kMaxLine ||
                        e.text.find('\0') != std::string::npos) {
                        std::abort();
                    }
                    // Called only to exercise the classifier on every accepted line; its result is
                    // not checked.
                    ClassifyServerLine(e.text);
                    seen.push_back({e.kind, e.text});
                    break;
                case ClientStreamEvent::Kind::Error:
                    ended = true;
                    seen.push_back({e.kind, e.text});
                    break;
            }
        }
        // Checked after each piece, so the stream may never hold more than one message's worth of
        // unconsumed bytes between feeds.
        if (stream.buffered() > client_stream::kMessageSize) {
            std::abort();
        }
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Parsed as (data[0] % 64) * 97 + 1, so piece runs from 1 to 6112: byte 0 gives 1 (byte by
    // byte), byte 65 gives 98.
    const std::size_t piece = 1 + data[0] % 64 * 97;
    // The remaining bytes are the stream; the second run's piece of size + 1 hands all of them to
    // a single feed.
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    // The events never depend on how the stream was split.
    if (run(input, piece) != run(input, input.size() + 1)) {
        std::abort();
    }
    return 0;
}
