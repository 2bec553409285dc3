#include "typed_text.h"

namespace pc98 {

std::vector<int> keys_of_typed_text(const char* utf8) {
    std::vector<int> keys;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0; ++p) {
        if (*p < 0x80) keys.push_back(*p);
        else if (*p >= 0xC0) keys.push_back(0);  // the first byte of a character outside ASCII
        // 0x80..0xBF continue the character already counted.
    }
    return keys;
}

}  // namespace pc98
