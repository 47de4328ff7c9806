#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "network/data_record.h"

// What a client station receives in data mode: data records behind their marker, and text
// lines (refusals, notices, chat). Bytes in, whole records and whole lines out, whatever way
// the stream was split; a record is handed over only once all its bytes are there.
namespace client_stream {
inline constexpr std::string_view kMarker{"KAVRODATABEGIN\0", 15};
inline constexpr std::size_t kMessageSize = kMarker.size() + data_record::kSize;  // 12575
// The longest line a server sends is well below this; more without CR LF is not a line.
inline constexpr std::size_t kMaxLine = 1024;

inline constexpr const char* kGarbage =
    "Network operation error : the server sent data that is neither a text line nor a data "
    "record. The connection has been closed.";
inline constexpr const char* kBadChannels =
    "Network operation error : the server sent a data record with %u channels (256, 512 or "
    "1024 expected). The connection has been closed.";
inline constexpr const char* kMalformedRecord =
    "Network operation error : the server sent a malformed data record. The connection has "
    "been closed.";
inline constexpr const char* kRecordCutShort =
    "Network operation error : the data record from the server was cut short. The connection "
    "has been closed.";
}  // namespace client_stream

// A received data record, decoded.
struct ReceivedRecord {
    std::string polarization;
    std::uint16_t channels = 0;
    std::string sampleName;
    std::string freeComment1;
    std::string freeComment2;
    std::string extraComment1;
    std::string extraComment2;
    double wavelength = 0;
    double scanAmplitude = 0;
    double beamPower = 0;
    double mirrorSpacing = 0;
    double channelTime = 0;
    std::array<std::uint32_t, data_record::kMaxChannels> counts{};
    std::int32_t scanCount = 0;
    std::array<std::int32_t, data_record::kMaxChannels> realtime{};
    std::array<std::int32_t, data_record::kMaxChannels> shutterMap{};
    std::int32_t runCycle = 0;
    std::int32_t cycleField = 0;
    std::uint8_t status = 0;
    std::uint8_t calibrated = 0;
    std::uint8_t modified = 0;

    std::uint8_t runBits() const { return status & 3; }
};

ReceivedRecord DecodeDataRecord(const DataRecordBytes& bytes);
// Empty when the record can be shown; otherwise the notice that ends the connection.
std::string CheckDataRecord(const DataRecordBytes& bytes);

struct ClientStreamEvent {
    enum class Kind { Record, Line, Error };
    Kind kind = Kind::Line;
    std::string text;                               // Line: with its CR LF; Error: the notice
    std::shared_ptr<const DataRecordBytes> record;  // Record
};

class ClientStream {
public:
    // Appends the bytes and returns what they completed, in stream order. After an error
    // nothing more is taken.
    std::vector<ClientStreamEvent> feed(std::span<const std::uint8_t> bytes);
    std::vector<ClientStreamEvent> feed(std::string_view bytes) {
        return feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    // A record has begun and is not complete yet.
    bool midRecord() const;
    bool failed() const { return failed_; }
    // Bytes held back: never more than one record with its marker.
    std::size_t buffered() const { return buffer_.size(); }
    void reset() {
        buffer_.clear();
        failed_ = false;
    }

private:
    void fail(std::vector<ClientStreamEvent>& events, std::string text);

    std::string buffer_;
    bool failed_ = false;
};
