/*
 * Runs one connection as a loop of read, on_request and reply_and_continue, one request at a time.
 * Each pending operation holds a shared pointer to the session, which keeps it alive; once none is
 * left, the destructor tells the Room that the connection is over. A granted upgrade leaves the
 * loop by moving the stream into a ViewSession.
 */
#include "room/http_session.h"

#include <boost/beast/websocket.hpp>

#include "room/http_routes.h"
#include "room/room.h"
#include "room/view_session.h"

namespace room {

namespace beast = boost::beast;
namespace http = beast::http;

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, Room& room) : stream_(std::move(socket)), room_(room) {}

HttpSession::~HttpSession() {
    room_.close_connection();
}

void HttpSession::read() {
    // A Beast parser takes a single message, so each request gets a new one; buffer_ stays, since
    // it may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(request_body_limit);
    parser_->header_limit(request_header_limit);
    stream_.expires_after(request_timeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](const beast::error_code& error, std::size_t) {
        if (error) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            return;
        }
        self->on_request();
    });
}

void HttpSession::on_request() {
    Request request = parser_->release();
    if (beast::websocket::is_upgrade(request)) {
        const Access access = upgrade_access(room_, request);
        // The limit is tested only for an upgrade that was granted access, so others get the 403
        // and do not learn that the room is full.
        if (access != Access::none && room_.view_count() >= max_views) {
            reply_and_continue(std::make_shared<Response>(too_many_views(request)));
            return;
        }
        if (access != Access::none) {
            auto view = std::make_shared<ViewSession>(std::move(stream_), room_, access);
            room_.add_view(view);
            view->start(std::move(request));
            return;
        }
    }
    reply_and_continue(std::make_shared<Response>(
        beast::websocket::is_upgrade(request) ? forbidden(request) : answer(room_, request)));
}

void HttpSession::reply_and_continue(std::shared_ptr<Response> response) {
    stream_.expires_after(request_timeout);
    // The lambda holds the response because async_write only refers to it until the write is done.
    http::async_write(stream_, *response, [self = shared_from_this(), response](const beast::error_code& error, std::size_t) {
        if (error || !response->keep_alive()) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
            return;
        }
        self->read();
    });
}

}  // namespace room
