#include "room/request_guards.h"

#include <arpa/inet.h>

#include <cctype>

namespace room {

namespace {

bool is_ipv4_literal(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool is_ipv6_literal(const std::string& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

bool is_localhost(std::string_view name) {
    if (name.size() != 9) return false;
    for (std::size_t i = 0; i < 9; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != "localhost"[i]) return false;
    return true;
}

}  // namespace

bool host_allowed(std::string_view host, int port) {
    std::string name;
    std::string_view port_text;
    bool has_port = false;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = std::string(host.substr(1, close - 1));
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            has_port = true;
            port_text = rest.substr(1);
        }
        if (!is_ipv6_literal(name)) return false;
    } else {
        const std::size_t colon = host.find(':');
        name = std::string(host.substr(0, colon));
        if (colon != std::string_view::npos) {
            has_port = true;
            port_text = host.substr(colon + 1);
        }
        if (!is_localhost(name) && !is_ipv4_literal(name)) return false;
    }
    return !has_port || port_text == std::to_string(port);
}

bool origin_allowed(std::string_view origin, std::string_view host, std::string_view fetch_site) {
    if (fetch_site == "cross-site") return false;
    if (origin.empty()) return true;
    return origin == "http://" + std::string(host);
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                h = static_cast<char>(std::tolower(static_cast<unsigned char>(h)));
                return h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
            };
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

std::optional<Target> split_target(std::string_view target) {
    if (target.empty() || target.front() != '/') return std::nullopt;
    const std::size_t question = target.find('?');
    Target split;
    const auto path = percent_decode(target.substr(0, question));
    if (!path) return std::nullopt;
    split.path = *path;
    if (question == std::string_view::npos) return split;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.substr(0, 6) == "token=") {
            const auto token = percent_decode(pair.substr(6));
            if (token) split.token = *token;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return split;
}

}  // namespace room
