#include "room/tokens.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace room {

namespace {

std::string random_hex(std::size_t bytes) {
    unsigned char raw[64];
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = getrandom(raw + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < bytes; ++i) {
        hex += digits[raw[i] >> 4];
        hex += digits[raw[i] & 15];
    }
    return hex;
}

}  // namespace

Tokens make_tokens() { return Tokens{random_hex(token_bytes), random_hex(token_bytes)}; }

bool same_secret(std::string_view secret, std::string_view candidate) {
    unsigned difference = secret.size() == candidate.size() ? 0u : 1u;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const unsigned char other = i < candidate.size() ? static_cast<unsigned char>(candidate[i]) : 0;
        difference |= static_cast<unsigned char>(secret[i]) ^ other;
    }
    // A volatile read keeps the compiler from ending the loop at the first difference.
    volatile unsigned result = difference;
    return result == 0;
}

Access access_of(const Tokens& tokens, std::string_view candidate) {
    const bool control = same_secret(tokens.control, candidate);
    const bool view = same_secret(tokens.view, candidate);
    if (control) return Access::control;
    if (view) return Access::view;
    return Access::none;
}

}  // namespace room
