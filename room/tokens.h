// The two secrets of a room: a view token that shows the panel and a control token that
// also presses its keys. New for every start, from the kernel's random source.
#pragma once

#include <string>
#include <string_view>

namespace room {

enum class Access { none, view, control };

struct Tokens {
    std::string view;
    std::string control;
};

inline constexpr std::size_t token_bytes = 16;  // 128 bits, written as 32 hex digits

// Two fresh tokens; throws std::system_error when the random source fails.
Tokens make_tokens();

// What `candidate` grants. Both tokens are always compared in full, byte by byte without
// an early end, so the time taken says nothing about how much of a token was right.
Access access_of(const Tokens& tokens, std::string_view candidate);

// Equal strings, in a time that depends only on the lengths.
bool same_secret(std::string_view secret, std::string_view candidate);

}  // namespace room
