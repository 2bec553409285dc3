#include "room/program_keys.h"

#include <charconv>

namespace room {

namespace {

// Space, + and - are the talk timer's (-talk); a timer without them ignores them.
constexpr std::string_view timer_keys = "ieq +-";

}  // namespace

std::optional<std::uint8_t> code_of_program(const std::string& program, long code) {
    if (code < 0 || code > 255) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(code);
    if (program == "zeltavin" && timer_keys.find(static_cast<char>(byte)) == std::string_view::npos) return std::nullopt;
    return byte;
}

std::optional<std::uint8_t> key_of_program(const std::string& program, std::string_view key) {
    if (key.size() == 1) return code_of_program(program, static_cast<unsigned char>(key[0]));
    long code = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), code);
    if (key.empty() || error != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return code_of_program(program, code);
}

std::string unknown_key_message(const std::string& program, std::string_view key) {
    const std::string keys = program == "zeltavin" ? "zeltavin keys: i, e, q; with -talk also space, + and -" : "morvisk keys: a character or its code, 0 to 255";
    return "unknown key '" + std::string(key) + "' (" + keys + ")";
}

}  // namespace room
