/*
 * Splits the byte stream from the server into text lines and fixed-size binary data records, and
 * decodes a record's little-endian fields. ClientStream::feed appends incoming bytes to buffer_
 * and returns, in arrival order, the lines and records completed so far. Each record must pass
 * CheckDataRecord before it is emitted. Any malformed record or unexpected bytes puts the stream
 * into a failed state: the buffer is dropped and every later feed returns no events.
 */
#include "network/client_stream.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace {

using namespace data_record;
using client_stream::kMarker;

// Little-endian: bytes 01 02 00 00 at `at` give 0x0201 = 513.
std::uint32_t u32(const DataRecordBytes& r, std::size_t at) {
    return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
           static_cast<std::uint32_t>(r[at + 2]) << 16 |
           static_cast<std::uint32_t>(r[at + 3]) << 24;
}

std::int32_t i32(const DataRecordBytes& r, std::size_t at) {
    return static_cast<std::int32_t>(u32(r, at));
}

std::uint16_t u16(const DataRecordBytes& r, std::size_t at) {
    return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}

// The loop starts at the highest byte, so r[at] ends up as the low byte of the little-endian
// double.
double f64(const DataRecordBytes& r, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = bits << 8 | r[at + i];
    }
    return std::bit_cast<double>(bits);
}

// Up to the first NUL, never past the field: a field without its NUL stays within bounds.
std::string text(const DataRecordBytes& r, std::size_t at, std::size_t capacity) {
    std::string s;
    for (std::size_t i = 0; i < capacity && r[at + i] != 0; ++i) {
        s += static_cast<char>(r[at + i]);
    }
    return s;
}

bool validChannels(std::uint16_t n) {
    return n == 256 || n == 512 || n == 1024;
}

// Bytes no server line holds: control characters other than tab, CR and LF. NULs are
// dropped before lines are examined, so they do not count.
bool controlByte(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != 0) || c == 0x7F;
}

}  // namespace

// Reads every field without validation, all kMaxChannels entries of each array whatever the
// channel count; feed emits only records that CheckDataRecord has accepted.
ReceivedRecord DecodeDataRecord(const DataRecordBytes& r) {
    ReceivedRecord d;
    d.polarization = text(r, kPolarization, 3);
    d.channels = u16(r, kChannels);
    d.sampleName = text(r, kSampleName, kTextField);
    d.freeComment1 = text(r, kFreeComment1, kTextField);
    d.freeComment2 = text(r, kFreeComment2, kTextField);
    d.extraComment1 = text(r, kExtraComment1, kTextField);
    d.extraComment2 = text(r, kExtraComment2, kTextField);
    d.wavelength = f64(r, kWavelength);
    d.scanAmplitude = f64(r, kScanAmplitude);
    d.beamPower = f64(r, kBeamPower);
    d.mirrorSpacing = f64(r, kMirrorSpacing);
    d.channelTime = f64(r, kChannelTime);
    for (std::size_t i = 0; i < kMaxChannels; ++i) {
        d.counts[i] = u32(r, kCounts + 4 * i);
        d.realtime[i] = i32(r, kRealtime + 4 * i);
        d.shutterMap[i] = i32(r, kShutterMap + 4 * i);
    }
    d.scanCount = i32(r, kScanCount);
    d.runCycle = i32(r, kRunCycle);
    d.cycleField = i32(r, kCycleField);
    d.status = r[kStatusBits];
    d.calibrated = r[kCalibrated];
    d.modified = r[kModified];
    return d;
}

// Returns an empty string for an acceptable record, otherwise the notice text that feed reports as
// its error.
std::string CheckDataRecord(const DataRecordBytes& r) {
    const std::uint16_t channels = u16(r, kChannels);
    if (!validChannels(channels)) {
        char notice[256];
        std::snprintf(notice, sizeof notice, client_stream::kBadChannels, unsigned{channels});
        return notice;
    }
    // A record that lost or gained bytes on the way shows it here: the fixed byte moves, and
    // counts appear beyond the channel count where a server always leaves zeros.
    bool zerosBeyond = true;
    // For 512 channels, counts 512 up to kMaxChannels - 1 must all be zero; the scan stops at the
    // first nonzero one.
    for (std::size_t i = channels; i < kMaxChannels && zerosBeyond; ++i) {
        zerosBeyond = u32(r, kCounts + 4 * i) == 0;
    }
    if (r[kAlwaysOne] != 1 || !zerosBeyond) {
        return client_stream::kMalformedRecord;
    }
    return {};
}

// True when the buffer, past leading NULs, starts with the marker or with the start of it, i.e. a
// record has begun but is not complete; a buffer of only NULs gives false.
bool ClientStream::midRecord() const {
    std::size_t start = buffer_.find_first_not_of('\0');
    if (start == std::string::npos) {
        return false;
    }
    const std::size_t n = std::min(buffer_.size() - start, kMarker.size());
    return buffer_.compare(start, n, kMarker.substr(0, n)) == 0;
}

// Clearing the buffer and setting failed_ drops everything after the bad data; no shown code
// clears failed_.
void ClientStream::fail(std::vector<ClientStreamEvent>& events, std::string text) {
    failed_ = true;
    buffer_.clear();
    events.push_back({ClientStreamEvent::Kind::Error, std::move(text), nullptr});
}

std::vector<ClientStreamEvent> ClientStream::feed(std::span<const std::uint8_t> bytes) {
    std::vector<ClientStreamEvent> events;
    if (failed_) {
        return events;
    }
    buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!buffer_.empty()) {
        // Stray NULs (after some of the server's notices) belong to nothing.
        const std::size_t start = buffer_.find_first_not_of('\0');
        // All NULs erases the whole buffer, which then ends the loop.
        buffer_.erase(0, start == std::string::npos ? buffer_.size() : start);
        if (buffer_.empty()) {
            break;
        }
        const std::size_t n = std::min(buffer_.size(), kMarker.size());
        // Comparing only the received length lets a marker cut off at the end of the buffer wait
        // for more bytes instead of being taken for garbage.
        if (buffer_.compare(0, n, kMarker.substr(0, n)) == 0) {
            if (buffer_.size() < client_stream::kMessageSize) {
                break;  // the rest of the record is still on its way
            }
            auto record = std::make_shared<DataRecordBytes>();
            // The record bytes start right after the marker; the whole message is removed from the
            // buffer before the check, so a rejected record does not stay buffered.
            std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(kMarker.size()),
                        data_record::kSize, record->begin());
            buffer_.erase(0, client_stream::kMessageSize);
            if (std::string problem = CheckDataRecord(*record); !problem.empty()) {
                fail(events, std::move(problem));
                break;
            }
            events.push_back({ClientStreamEvent::Kind::Record, {}, std::move(record)});
            continue;
        }
        const std::size_t lineEnd = buffer_.find("\r\n");
        const std::size_t marker = buffer_.find(kMarker);
        // The examined span runs through the CRLF, or over the whole buffer while no CRLF has
        // arrived yet.
        const std::size_t examined = lineEnd == std::string::npos ? buffer_.size() : lineEnd + 2;
        const bool binary =
            std::any_of(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(examined),
                        [](char c) { return controlByte(static_cast<unsigned char>(c)); });
        // A line without its end fails once it exceeds kMaxLine, so the buffer cannot grow without
        // bound while waiting for a CRLF; a full marker inside the text also fails.
        if (binary || (marker != std::string::npos && marker < examined) ||
            examined > client_stream::kMaxLine) {
            fail(events, client_stream::kGarbage);
            break;
        }
        if (lineEnd == std::string::npos) {
            break;  // a line still without its end
        }
        std::string line = buffer_.substr(0, examined);
        buffer_.erase(0, examined);
        // The line keeps its CRLF; only the NULs inside it are removed.
        std::erase(line, '\0');
        events.push_back({ClientStreamEvent::Kind::Line, std::move(line), nullptr});
    }
    return events;
}
