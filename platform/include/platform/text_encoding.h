// Text from one character encoding to another (the system's Shift_JIS and a terminal's
// UTF-8), for the console output and for the tools' comments.
#pragma once

#include <string>
#include <string_view>

namespace pc98 {

enum class Conversion {
    done,
    no_such_encoding,  // the C library cannot convert between the two
    invalid_text,      // a byte sequence that does not convert (placeholders off)
};

// Converts `text` into `out`. With `placeholders`, each byte that starts no valid
// sequence becomes '?' and the conversion goes on after it; otherwise it stops there.
Conversion convert_text(const char* to, const char* from, std::string_view text, std::string& out, bool placeholders);
// The system's Shift_JIS (CP932 where the C library has it) to UTF-8; bytes that do not
// convert become '?'.
std::string shift_jis_to_utf8(std::string_view bytes);

}  // namespace pc98
