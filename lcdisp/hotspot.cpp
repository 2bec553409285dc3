// Reading and parsing the hot-spot file, line piece by line piece.
#include "lcdisp/hotspot.h"

#include <cstdint>

namespace hotspot {

const char* line_status_text(LineStatus status) {
    switch (status) {
        case LineStatus::accepted: return "accepted";
        case LineStatus::not_three_numbers: return "not three numbers";
        case LineStatus::number_too_large: return "a number outside -32768..32767";
        case LineStatus::x_outside: return "x outside 0..639";
        case LineStatus::y_outside: return "y outside 0..399";
    }
    return "?";
}

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d": skips white space, takes an optional sign and at least one digit.
// `wide` receives the value, held back at a bound far outside 16 bits so that long
// digit strings cannot overflow.
bool read_number(std::string_view text, std::size_t& at, long& wide) {
    while (at < text.size() && is_space(text[at])) ++at;
    bool negative = false;
    std::size_t p = at;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
    long value = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        if (value < 1000000) value = value * 10 + (text[p] - '0');
        ++p;
    }
    wide = negative ? -value : value;
    at = p;
    return true;
}

}  // namespace

HotSpotLine parse_hotspot_line(std::string_view piece) {
    const std::size_t nul = piece.find('\0');
    if (nul != std::string_view::npos) piece = piece.substr(0, nul);

    HotSpotLine line;
    long values[3];
    std::size_t at = 0;
    for (long& v : values) {
        if (!read_number(piece, at, v)) {
            line.status = LineStatus::not_three_numbers;
            return line;
        }
    }
    for (long v : values) {
        if (v < INT16_MIN || v > INT16_MAX) {
            line.status = LineStatus::number_too_large;
            return line;
        }
    }
    line.n = static_cast<std::int16_t>(values[0]);
    line.x = static_cast<std::int16_t>(values[1]);
    line.y = static_cast<std::int16_t>(values[2]);
    if (line.x < 0 || line.x > 639) {
        line.status = LineStatus::x_outside;
    } else if (line.y < 0 || line.y > 399) {
        line.status = LineStatus::y_outside;
    } else {
        line.status = LineStatus::accepted;
    }
    return line;
}

bool MemoryPieceReader::next(std::string_view& piece) {
    if (at_ >= text_.size()) return false;
    std::size_t end = at_;
    bool line_ends = false;
    while (end < text_.size() && end - at_ < static_cast<std::size_t>(kPieceChars)) {
        const char c = text_[end++];
        // A line feed ends a line, and so does a carriage return that no line feed
        // follows: files saved with CR-only line ends read line by line too.
        line_ends = c == '\n' || (c == '\r' && (end == text_.size() || text_[end] != '\n'));
        if (line_ends) break;
    }
    piece = text_.substr(at_, end - at_);
    at_ = end;
    if (at_line_start_) ++line_number_;
    at_line_start_ = line_ends;
    return true;
}

}  // namespace hotspot
