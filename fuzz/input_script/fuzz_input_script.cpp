// The PC98_INPUT script parser on arbitrary text: a script it accepts has events in time
// order within the 100-day limit and says the same when written out again; a script it
// refuses is named by an error that quotes the token from the script.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input_script.h"

namespace {

using pc98::ScriptEvent;

// Feeds the fuzzer's bytes to the parser and aborts on the first broken rule. Without events, only
// the shape of the error is checked. Otherwise the events are checked, written out by
// write_script(), parsed again and compared one by one with same(). The checks must come before
// the writing, which needs times that never fall and paths without white space.
constexpr long long kDayMs = 24LL * 3600 * 1000;

// Compared by hand because std::isspace depends on the locale and is undefined for a negative
// char.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The events as a script of the parser's own tokens.
std::string write_script(const std::vector<ScriptEvent>& events) {
    std::string script;
    long long at = 0;
    for (const ScriptEvent& e : events) {
        // A long gap becomes several waits of at most a day: 216000000 ms gives wait:86400000
        // twice, then wait:43200000. A gap of 0 writes no wait.
        for (long long gap = e.due.count() - at; gap > 0; gap -= kDayMs)
            script += "wait:" + std::to_string(gap < kDayMs ? gap : kDayMs) + " ";
        at = e.due.count();
        switch (e.kind) {
            case ScriptEvent::Kind::key:
                // Space and carriage return are written by name, since as raw characters they
                // would be white space inside the token.
                if (e.key == ' ') script += "key:space";
                else if (e.key == '\r') script += "key:enter";
                else script += std::string("key:") + static_cast<char>(e.key);
                break;
            case ScriptEvent::Kind::power_external: script += "power:ac"; break;
            case ScriptEvent::Kind::power_battery: script += "power:battery"; break;
            case ScriptEvent::Kind::snapshot: script += "snap:" + e.path; break;
            case ScriptEvent::Kind::room_message: script += "wait:room"; break;
        }
        script += '\n';
    }
    return script;
}

bool same(const ScriptEvent& a, const ScriptEvent& b) {
    return a.kind == b.kind && a.due == b.due && a.key == b.key && a.path == b.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto events = pc98::parse_input_script(script, error);
    if (!events) {
        constexpr std::string_view prefix = "PC98_INPUT: ";
        const std::size_t quote = error.find(": '");
        if (!error.starts_with(prefix) || quote == std::string::npos || !error.ends_with("'")) std::abort();
        // Drops the three characters of the opening mark and the closing quote: in "PC98_INPUT:
        // bad: 'x'" the mark is at 15 and the size is 20, so one character is taken from 18. If
        // the opening quote is also the last character, the token comes out empty and the next
        // test aborts.
        const std::string_view token = std::string_view(error).substr(quote + 3, error.size() - quote - 4);
        if (token.empty() || script.find(token) == std::string_view::npos) std::abort();
        for (const char c : token)
            if (is_space(c)) std::abort();
        return 0;
    }

    long long last = 0;
    for (const ScriptEvent& e : *events) {
        // Equal times are allowed; as `last` starts at 0, a negative first time aborts too.
        if (e.due.count() < last || e.due.count() > 100 * kDayMs) std::abort();
        last = e.due.count();
        switch (e.kind) {
            case ScriptEvent::Kind::key:
                if (e.key < 0 || e.key > 255 || (is_space(static_cast<char>(e.key)) && e.key != ' ' && e.key != '\r'))
                    std::abort();
                break;
            case ScriptEvent::Kind::snapshot:
                if (e.path.empty()) std::abort();
                for (const char c : e.path)
                    if (is_space(c)) std::abort();
                break;
            default:
                break;
        }
    }

    std::string again_error;
    const auto again = pc98::parse_input_script(write_script(*events), again_error);
    // The sizes must match before the loop below uses one index for both lists.
    if (!again || again->size() != events->size()) std::abort();
    for (std::size_t i = 0; i < events->size(); ++i)
        if (!same((*events)[i], (*again)[i])) std::abort();
    return 0;
}
