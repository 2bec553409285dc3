// Command-line reading of the timer program.
#include "zeltavin/options.h"

#include <cstring>

namespace {

// Far beyond any limit that survives the clamp; keeps N x 100 from overflowing.
constexpr std::int64_t kSecondsCeiling = 1'000'000'000;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int64_t read_seconds(const char* text) {
    const char* p = text;
    while (is_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value < kSecondsCeiling) value = value * 10 + (*p - '0');
    }
    if (value > kSecondsCeiling) value = kSecondsCeiling;
    return negative ? -value : value;
}

Options read_options(int argc, const char* const* argv) {
    Options options;
    std::int64_t length = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-off") == 0) {
            options.off = 1;
        } else if (std::strcmp(argv[i], "-note") == 0) {
            options.note = 1;
        } else if (std::strcmp(argv[i], "-limit") == 0) {
            // The value is not consumed: it is compared with the options in its turn.
            if (i + 1 < argc) length = read_seconds(argv[i + 1]) * 100;
        }
    }
    if (length > kLongestLimit) length = kLongestLimit;
    // A negative count would run away from zero; it is taken as no limit given.
    if (length <= 0) length = kDefaultLimit;
    options.timer_length = static_cast<std::int32_t>(length);
    return options;
}
