// The keys a remote may press for each program: the timer's own three, and for the lamp
// sequence any key (it waits for a key, whichever).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace room {

// K of /api/key/K, an OSC key argument or a page's {"key": code}: one character, or its
// code in decimal (0 to 255). Nothing when it is neither or not a key of `program`.
std::optional<std::uint8_t> key_of_program(const std::string& program, std::string_view key);
std::optional<std::uint8_t> code_of_program(const std::string& program, long code);

// The refusal for a key that is not one: "unknown key 'x' (zeltavin keys: i, e, q; with -talk also space, + and -)".
std::string unknown_key_message(const std::string& program, std::string_view key);

}  // namespace room
