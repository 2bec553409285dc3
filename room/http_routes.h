// What the server answers to one HTTP request: the pages, the page's files, and the API
// (/api/key/K and /api/status). Every refusal for a token, a Host or an Origin is the
// same 403 with the same body, so a refused request learns nothing.
#pragma once

#include <boost/beast/http.hpp>

#include "room/tokens.h"

namespace room {

class Room;

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

inline constexpr const char* forbidden_body = "forbidden\n";

Response answer(Room& room, const Request& request);

// For a WebSocket upgrade to /ws: the access its token gives when Host, Origin and
// token all pass, Access::none otherwise (answered with the 403 of `answer`).
Access upgrade_access(Room& room, const Request& request);

Response forbidden(const Request& request);
Response too_many_views(const Request& request);

}  // namespace room
