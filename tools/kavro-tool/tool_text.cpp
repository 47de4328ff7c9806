/*
 * Text helpers for the tool's output: escaping for JSON and CSV, and a progress bar on standard
 * error. jsonString checks the whole input for well-formed UTF-8 once. If the check fails, it
 * re-encodes every high byte as two UTF-8 bytes. ProgressBar draws only when standard error is a
 * terminal and at least a second has passed since construction. It clears its line on finish or on
 * destruction.
 */
#include "tool_text.h"

#include <chrono>
#include <cmath>

#include "spectrum/formatted.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Takes the length of each sequence from the lead byte's high bits: 0 extra bytes for ASCII, and 1
// to 3 for 110xxxxx, 1110xxxx and 11110xxx. Any other lead, a stray continuation byte included,
// returns false. Each following byte must match 10xxxxxx.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t more = c < 0x80             ? 0
                                 : (c & 0xE0) == 0xC0 ? 1
                                 : (c & 0xF0) == 0xE0 ? 2
                                 : (c & 0xF8) == 0xF0 ? 3
                                                      : 4;
        if (more == 4 || i + more >= s.size() + (more == 0 ? 1 : 0)) {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += more + 1;
    }
    return true;
}

// Steady clock, so the bar's elapsed times do not move with wall-clock changes.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string jsonString(std::string_view text) {
    // Decided once for the whole string: a single bad sequence makes every byte of 0x80 or above
    // count as Latin-1.
    const bool utf8 = validUtf8(text);
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += formatted("\\u%04x", static_cast<unsigned>(c));
                } else if (c >= 0x80 && !utf8) {
                    // Latin-1 to UTF-8: 0xE9 gives 0xC3 0xA9, that is 0xC0|3 and 0x80|0x29.
                    out += static_cast<char>(0xC0 | (c >> 6));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    // %.17g is enough digits for any double to read back unchanged. NaN and infinities have no
    // JSON form.
    return std::isfinite(value) ? formatted("%.17g", value) : std::string("null");
}

std::string csvField(std::string_view text) {
    // A field with no comma, quote, CR or LF passes unchanged. Otherwise it is quoted and each
    // inner quote doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

ProgressBar::ProgressBar(std::string label, std::size_t total)
    : label_(std::move(label)), total_(total), terminal_(isTerminal(stderr)), startMs_(nowMs()) {}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::update(std::size_t done) {
    // Off a terminal, or with nothing to count, the bar never draws, so finish has nothing to
    // clear.
    if (!terminal_ || total_ == 0) {
        return;
    }
    const long long now = nowMs();
    // Only work that lasts is worth a bar, and a tenth of a second is smooth enough.
    if (now - startMs_ < 1000 || (shown_ && now - lastMs_ < 100 && done < total_)) {
        return;
    }
    lastMs_ = now;
    shown_ = true;
    constexpr int kWidth = 30;
    // Scaled to 30 cells: 5 of 20 done gives 7 '#' (7.5 truncated) and 23 '.'. Once a second has
    // passed, done == total always gets past the 100 ms throttle, so the final full bar is drawn.
    const int filled =
        static_cast<int>(static_cast<double>(done) * kWidth / static_cast<double>(total_));
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    // The leading '\r' returns to the start of the line, so each draw overwrites the last.
    std::fprintf(stderr, "\r%s [%s] %zu/%zu", label_.c_str(), bar.c_str(), done, total_);
    std::fflush(stderr);
}

// Resets shown_, so the destructor's call after an explicit finish writes nothing.
void ProgressBar::finish() {
    if (shown_) {
        // '\033[K' erases to the end of the line and leaves the cursor at column 0 for later
        // messages.
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        shown_ = false;
    }
}
