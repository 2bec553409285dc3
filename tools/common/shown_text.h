// Text taken from a file (a hot-spot line, a MAG comment) made safe to print: on a
// terminal its control bytes would act instead of showing (ESC ] 0 ; ... BEL sets the
// window's title, ESC [ 2 J clears the screen), so they are written out as escapes, on
// a terminal and in a file alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

// Which encoding a file's text is tried in first; the other is tried when the whole
// text is not valid in the first.
enum class TextEncoding {
    utf8_first,       // a hot-spot file, as today's editors save it
    shift_jis_first,  // a MAG comment, which the format holds in Shift_JIS
};

// `bytes` as UTF-8 for a terminal. Text valid in UTF-8 or in Shift_JIS (which is
// converted) keeps its characters; every control character (U+0000..U+001F, U+007F,
// U+0080..U+009F) becomes \xNN, each byte that is neither as well, and a backslash
// becomes "\\", so that every escape in the result stands for exactly one input.
// With `max_characters`, a longer text is cut to max_characters - 3 and "..." added
// (an escape counts as one character).
std::string shown_text(std::string_view bytes, TextEncoding first, std::size_t max_characters = 0);

}  // namespace tools
