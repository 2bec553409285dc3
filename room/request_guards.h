// What a request must show before the server acts on it, whatever its token: a Host the
// server answers to (so a page of another name that was made to resolve to this address
// by DNS rebinding is refused), and for actions an Origin of the server itself (so a page
// of another site in the same browser cannot press keys).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace room {

// The Host header names this server: localhost or an IP literal (IPv4 dotted, IPv6 in
// brackets), with no port or the server's own. Any other name is refused.
bool host_allowed(std::string_view host, int port);

// An action may go ahead: no Origin (a tool such as curl or a hardware controller) or
// the origin http://HOST of the request's own Host; and not a browser's cross-site
// request (Sec-Fetch-Site: cross-site) even without an Origin.
bool origin_allowed(std::string_view origin, std::string_view host, std::string_view fetch_site);

// A request target split into its percent-decoded path and the `token` parameter.
struct Target {
    std::string path;
    std::string token;
};
// Nothing for a target that is not a path ("*", an absolute URL) or that decodes to
// bytes a path may not hold (a NUL, a bad escape).
std::optional<Target> split_target(std::string_view target);

std::optional<std::string> percent_decode(std::string_view text);

}  // namespace room
