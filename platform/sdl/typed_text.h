// Typed text as keys: a character of ASCII reaches getch as itself, any other character
// as one 0, the same rule as the page's. A character's bytes in another encoding (its
// Shift_JIS trail byte is often a letter) would read as commands: a full-width R would be
// 0x82 then 'q', which quits the timer panel.
#pragma once

#include <vector>

namespace pc98 {

// The keys of the UTF-8 text of one text-input event, in order.
std::vector<int> keys_of_typed_text(const char* utf8);

}  // namespace pc98
