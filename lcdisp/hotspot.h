// The hot-spot file <base>.hsp: one lamp per line, "number x y" in decimal, naming the
// lamp number and the seed pixel its region grows from. Read in pieces of at most 189
// characters, each parsed as a line of its own, the way the scene loader reads it. The
// file is read whole and split and parsed in memory, by the programs and the tools alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hotspot {

constexpr int kPieceChars = 189;  // at most this many characters per read
// The largest hot-spot file read: far more lines than any scene has lamps.
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

// Why a piece counts or not.
enum class LineStatus {
    accepted,
    not_three_numbers,  // fewer than three numbers could be read
    number_too_large,   // a number outside -32768..32767
    x_outside,          // x outside 0..639
    y_outside,          // y outside 0..399
};

// The words for `status` that a check shows beside a line not taken ("not three numbers").
const char* line_status_text(LineStatus status);

struct HotSpotLine {
    LineStatus status = LineStatus::not_three_numbers;
    std::int16_t n = 0;  // lamp number
    std::int16_t x = 0;  // seed pixel
    std::int16_t y = 0;
};

// Parses one piece with the rules of "%d %d %d": white space before each number is
// skipped, a number may carry a sign, whatever follows the third number is ignored,
// and the text ends at the first NUL. A number that does not fit 16 bits makes the
// piece not count instead of wrapping to another value.
HotSpotLine parse_hotspot_line(std::string_view piece);

// Hands out the pieces of the file's text: each ends after a line end or after 189
// characters, whichever comes first; the last may lack a line end. A line ends in a
// line feed, a carriage return and line feed, or a carriage return alone. `line_number`
// is the 1-based number of the file line the piece starts in.
class MemoryPieceReader {
public:
    explicit MemoryPieceReader(std::string_view text) : text_(text) {}
    bool next(std::string_view& piece);
    int line_number() const { return line_number_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    int line_number_ = 0;
    bool at_line_start_ = true;
};

}  // namespace hotspot
