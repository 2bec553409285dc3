// Parser of the PC98_INPUT script. Tokens are separated by white space; `wait:MS`
// moves the due time of every later token on by MS milliseconds.
#include "input_script.h"

#include <charconv>

namespace pc98 {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The codes a key reaches getch as: one character, or 0 and the scan code of a key that
// gives none, as the window delivers them.
std::optional<std::vector<int>> key_codes(std::string_view name) {
    if (name.size() == 1) return std::vector<int>{static_cast<unsigned char>(name[0])};
    if (name == "space") return std::vector<int>{' '};
    if (name == "enter") return std::vector<int>{'\r'};
    if (name == "pageup") return std::vector<int>{0, 73};
    if (name == "pagedown") return std::vector<int>{0, 81};
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<ScriptEvent>> parse_input_script(std::string_view script,
                                                           std::string& error) {
    std::vector<ScriptEvent> events;
    std::chrono::milliseconds due{0};
    std::size_t pos = 0;
    // A day of waiting is more than any run needs; the cap keeps the sum from overflowing.
    constexpr long long kMaxWaitMs = 24LL * 3600 * 1000;
    while (pos < script.size()) {
        while (pos < script.size() && is_space(script[pos])) ++pos;
        if (pos >= script.size()) break;
        std::size_t end = pos;
        while (end < script.size() && !is_space(script[end])) ++end;
        std::string_view token = script.substr(pos, end - pos);
        pos = end;

        auto bad = [&](const char* why) {
            error = "PC98_INPUT: " + std::string(why) + ": '" + std::string(token) + "'";
            return std::nullopt;
        };
        if (token.starts_with("key:")) {
            auto codes = key_codes(token.substr(4));
            if (!codes) return bad("a key is one character, space, enter, pageup or pagedown");
            for (int code : *codes) events.push_back({ScriptEvent::Kind::key, due, code, {}});
        } else if (token == "wait:room") {
            events.push_back({ScriptEvent::Kind::room_message, due, 0, {}});
        } else if (token.starts_with("wait:")) {
            std::string_view digits = token.substr(5);
            long long ms = -1;
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
            if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || ms < 0 ||
                ms > kMaxWaitMs)
                return bad("a wait is a number of milliseconds up to a day");
            due += std::chrono::milliseconds(ms);
            if (due.count() > 100 * kMaxWaitMs) return bad("the waits add up to more than 100 days");
        } else if (token == "power:ac") {
            events.push_back({ScriptEvent::Kind::power_external, due, 0, {}});
        } else if (token == "power:battery") {
            events.push_back({ScriptEvent::Kind::power_battery, due, 0, {}});
        } else if (token.starts_with("snap:")) {
            if (token.size() == 5) return bad("a snapshot needs a file name");
            events.push_back({ScriptEvent::Kind::snapshot, due, 0, std::string(token.substr(5))});
        } else {
            return bad("unknown token");
        }
    }
    return events;
}

}  // namespace pc98
