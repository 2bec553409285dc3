/*
 * Turns one HTTP request into one response, with the Room supplying the port, token access, files,
 * key presses and status. answer tests the Host first, then splits the target, looks up what its
 * token grants and picks a route by path; the key route comes before the rest because it alone
 * takes POST. upgrade_access makes the Host, Origin and token tests for a WebSocket, and
 * HttpSession calls it before it builds a reply from here.
 */
#include "room/http_routes.h"

#include "room/program_keys.h"
#include "room/request_guards.h"
#include "room/room.h"

namespace room {

namespace http = boost::beast::http;

namespace {

Response reply(const Request& request, http::status status, std::string body, const std::string& type) {
    Response response{status, request.version()};
    response.set(http::field::server, "lamp-room");
    response.set(http::field::content_type, type);
    response.set(http::field::cache_control, "no-store");
    // The token is in the page's address: no other site is told it, and no other page
    // may frame the remote.
    response.set("Referrer-Policy", "no-referrer");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    // prepare_payload has already set Content-Length from the full body, so clearing it only now
    // lets a HEAD answer report the length a GET would send.
    if (request.method() == http::verb::head) response.body().clear();
    return response;
}

Response text(const Request& request, http::status status, const std::string& body) {
    return reply(request, status, body + "\n", "text/plain; charset=utf-8");
}

bool host_passes(const Room& room, const Request& request) {
    return host_allowed(request[http::field::host], room.port());
}

bool origin_passes(const Request& request) {
    return origin_allowed(request[http::field::origin], request[http::field::host], request["Sec-Fetch-Site"]);
}

Response page(Room& room, const Request& request, const char* name) {
    const auto file = room.web().read(name);
    if (!file) return text(request, http::status::not_found, std::string("no page ") + name + " in '" + room.web().folder() + "'");
    return reply(request, http::status::ok, file->body, file->content_type);
}

Response press(Room& room, const Request& request, const std::string& key) {
    // The key is looked up for the program this room serves, so an unknown one ends as a 400
    // before the panel is involved; a known one that the room cannot pass on becomes a 503.
    const auto code = key_of_program(room.options().program, key);
    if (!code) return text(request, http::status::bad_request, unknown_key_message(room.options().program, key));
    if (!room.press_key(*code)) return text(request, http::status::service_unavailable, "the panel is not taking keys now");
    return reply(request, http::status::ok, "{\"key\":" + std::to_string(*code) + "}\n", "application/json");
}

}  // namespace

Response forbidden(const Request& request) {
    return reply(request, http::status::forbidden, forbidden_body, "text/plain; charset=utf-8");
}

Response too_many_views(const Request& request) {
    return text(request, http::status::service_unavailable,
                "the room has its most views (" + std::to_string(max_views) + ")");
}

Response answer(Room& room, const Request& request) {
    if (!host_passes(room, request)) return forbidden(request);
    const auto target = split_target(request.target());
    if (!target) return text(request, http::status::bad_request, "bad request target");
    const std::string& path = target->path;
    const Access access = room.access(target->token);
    const http::verb method = request.method();
    const bool reading = method == http::verb::get || method == http::verb::head;

    constexpr std::string_view key_prefix = "/api/key/";
    if (path.rfind(key_prefix, 0) == 0) {
        if (!reading && method != http::verb::post) return text(request, http::status::method_not_allowed, "GET or POST only");
        // A GET presses a key as well, so the Origin is tested for both methods, not just for
        // POST; a view token is not enough here.
        if (access != Access::control || !origin_passes(request)) return forbidden(request);
        return press(room, request, path.substr(key_prefix.size()));
    }
    if (!reading) return text(request, http::status::method_not_allowed, "GET only");
    if (path == "/view" || path == "/control" || path == "/api/status" || path == "/ws") {
        // Only /control needs the control token; the other three paths accept a view token too.
        // With a view token, /control ends in a 403 while /view is served.
        const Access needed = path == "/control" ? Access::control : Access::view;
        if (access == Access::none || (needed == Access::control && access != Access::control)) return forbidden(request);
        if (path == "/view") return page(room, request, "room/room_view.html");
        if (path == "/control") return page(room, request, "room/room_control.html");
        // HttpSession sends WebSocket upgrades to upgrade_access instead, so a request that gets
        // here with a valid token is a plain GET or HEAD.
        if (path == "/ws") return text(request, http::status::upgrade_required, "a WebSocket upgrade is expected here");
        return reply(request, http::status::ok, room.status_json() + "\n", "application/json");
    }
    // The page's own files (scripts, styles, icons): the same for every panel, so no
    // token is asked for them.
    const auto file = room.web().read(path.substr(1));
    if (!file) return text(request, http::status::not_found, "not found");
    return reply(request, http::status::ok, file->body, file->content_type);
}

// Any failed test gives Access::none, which makes HttpSession answer 403 without telling which one
// failed. An upgrade to a path other than /ws fails as well, whatever its token.
Access upgrade_access(Room& room, const Request& request) {
    if (!host_passes(room, request) || !origin_passes(request)) return Access::none;
    const auto target = split_target(request.target());
    if (!target || target->path != "/ws") return Access::none;
    return room.access(target->token);
}

}  // namespace room
