// Escaping a file's text for a terminal: see shown_text.h.
#include "tools/common/shown_text.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/text_encoding.h"

namespace tools {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` (shortest form,
// no surrogate, at most U+10FFFF) and its code point; 0 when there is none.
std::size_t utf8_sequence(std::string_view text, char32_t& code) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. byte(0) is
    // read before any length check, so `text` must not be empty; both callers loop only while `at`
    // is inside the text.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        // Continuation bytes (0x80..0xBF) cannot lead, 0xC0 and 0xC1 could only start overlong
        // forms, and from 0xF5 up the code would pass U+10FFFF.
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // The lead byte alone does not rule out overlong forms: E0 80 80 has the right shape but gives
    // code 0, below the 0x800 that three bytes are for.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool valid_utf8(std::string_view text) {
    char32_t code;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence(text.substr(at), code);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

void append_escape(std::string& out, std::uint8_t byte) {
    char hex[5];
    // Four characters such as \x1b and the closing null fill `hex` exactly.
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    out += hex;
}

// `text` as UTF-8 where it is, with every other byte, control and backslash escaped:
// one entry per shown character.
std::vector<std::string> escaped_characters(std::string_view text) {
    std::vector<std::string> shown;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        std::size_t length = utf8_sequence(text.substr(at), code);
        std::string character;
        if (length == 0) {
            append_escape(character, static_cast<std::uint8_t>(text[at]));
            // Only the offending byte is used up, so the next one gets its own chance: E3 41 gives
            // \xe3 and then a plain A.
            length = 1;
        } else if (code == '\\') {
            character = "\\\\";
        } else if (is_control(code)) {
            // A control above U+007F takes two bytes and gives two escapes in one entry: U+0085
            // becomes \xc2\x85.
            for (std::size_t i = 0; i < length; ++i) append_escape(character, static_cast<std::uint8_t>(text[at + i]));
        } else {
            character = text.substr(at, length);
        }
        shown.push_back(std::move(character));
        at += length;
    }
    return shown;
}

}  // namespace

std::string shown_text(std::string_view bytes, TextEncoding first, std::size_t max_characters) {
    // `text` may come to view this string, so it has to live until the characters are taken.
    std::string converted;
    std::string_view text = bytes;
    const auto from_shift_jis = [&] {
        return pc98::convert_text("UTF-8", "CP932", bytes, converted, false) == pc98::Conversion::done;
    };
    if (first == TextEncoding::shift_jis_first) {
        if (from_shift_jis()) text = converted;
    } else if (!valid_utf8(bytes) && from_shift_jis()) {
        text = converted;
    }
    const std::vector<std::string> characters = escaped_characters(text);
    // A limit below 3, the default 0 among them, means no cut, which also keeps the subtraction
    // from wrapping. With 60 and 61 entries, 57 are kept; whole entries are joined, so no escape
    // or multi-byte character is split.
    const bool cut = max_characters >= 3 && characters.size() > max_characters;
    const std::size_t kept = cut ? max_characters - 3 : characters.size();
    std::string out;
    for (std::size_t i = 0; i < kept; ++i) out += characters[i];
    if (cut) out += "...";
    return out;
}

}  // namespace tools
