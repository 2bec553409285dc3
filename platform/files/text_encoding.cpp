// The one iconv loop: a fixed buffer refilled until the input is used up.
#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace pc98 {

Conversion convert_text(const char* to, const char* from, std::string_view text, std::string& out, bool placeholders) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return Conversion::no_such_encoding;
    std::string input(text);
    char* in = input.data();
    std::size_t in_left = input.size();
    char buffer[256];
    Conversion result = Conversion::done;
    while (in_left > 0) {
        char* outp = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &in_left, &outp, &out_left);
        out.append(buffer, static_cast<std::size_t>(outp - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            if (!placeholders) {
                result = Conversion::invalid_text;
                break;
            }
            // An invalid or cut-off sequence: a placeholder, and on after it.
            out += '?';
            ++in;
            --in_left;
        }
    }
    iconv_close(cd);
    return result;
}

std::string shift_jis_to_utf8(std::string_view bytes) {
    std::string out;
    // A C library without the CP932 table (the browser build's) has plain Shift_JIS.
    if (convert_text("UTF-8", "CP932", bytes, out, true) == Conversion::no_such_encoding &&
        convert_text("UTF-8", "SHIFT_JIS", bytes, out, true) == Conversion::no_such_encoding)
        return std::string(bytes);
    return out;
}

}  // namespace pc98
