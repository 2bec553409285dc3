#include "room/view_session.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "room/program_keys.h"
#include "room/room.h"

namespace room {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

ViewSession::ViewSession(beast::tcp_stream stream, Room& room, Access access)
    : ws_(std::move(stream)), room_(room), access_(access) {}

void ViewSession::start(beast::http::request<beast::http::string_body> request) {
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = std::chrono::seconds(10);
    timeout.idle_timeout = std::chrono::seconds(30);  // pinged at half of it; silent peers go
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.read_message_max(view_message_limit);
    ws_.auto_fragment(false);
    ws_.async_accept(request, [self = shared_from_this()](const beast::error_code& error) {
        if (error) return self->end();
        self->open_ = true;
        if (auto whole = self->room_.whole_frame()) self->push_frame(std::move(whole));
        if (auto status = self->room_.last_status()) self->push_status(std::move(status));
        self->read();
    });
}

void ViewSession::push_frame(std::shared_ptr<const std::string> payload) {
    if (ended_ || stale_) return;  // a stale view gets the whole screen as it is then
    if (queued_frame_bytes_ + payload->size() > view_queue_limit) {
        std::erase_if(queue_, [](const Item& item) { return !item.text; });
        queued_frame_bytes_ = 0;
        stale_ = true;
    } else {
        queued_frame_bytes_ += payload->size();
        queue_.push_back({std::move(payload), false});
    }
    if (open_ && !writing_) write_next();
}

void ViewSession::push_status(std::shared_ptr<const std::string> json) {
    if (ended_) return;
    std::erase_if(queue_, [](const Item& item) { return item.text; });  // only the latest counts
    queue_.push_back({std::move(json), true});
    if (open_ && !writing_) write_next();
}

void ViewSession::write_next() {
    Item item;
    if (stale_) {
        item = {room_.whole_frame(), false};
        stale_ = false;
    } else if (!queue_.empty()) {
        item = std::move(queue_.front());
        queue_.pop_front();
        if (!item.text) queued_frame_bytes_ -= item.data->size();
    }
    if (!item.data) return;
    writing_ = true;
    write_started_ = std::chrono::steady_clock::now();
    ws_.text(item.text);
    ws_.async_write(boost::asio::buffer(*item.data),
                    [self = shared_from_this(), data = item.data](const beast::error_code& error, std::size_t) {
                        self->writing_ = false;
                        if (error) return self->end();
                        self->write_next();
                    });
}

void ViewSession::drop_if_stalled(std::chrono::steady_clock::time_point now) {
    if (writing_ && now - write_started_ > view_write_timeout) end();  // too slow a reader
}

void ViewSession::read() {
    ws_.async_read(incoming_, [self = shared_from_this()](const beast::error_code& error, std::size_t) {
        if (error) return self->end();
        if (!self->ws_.got_text() || self->access_ != Access::control) return self->end();
        const std::string message = beast::buffers_to_string(self->incoming_.data());
        self->incoming_.consume(self->incoming_.size());
        self->act(message);
        if (!self->ended_) self->read();
    });
}

namespace {

struct Action {
    std::string name;  // "key" or "limit"
    unsigned long long value = 0;
};

// {"key": CODE} or {"limit": NUMBER} with white space anywhere between the parts, a number
// of one to ten digits; nothing else. Read by hand: std::regex makes GCC 12 warn falsely
// in the sanitizer build.
std::optional<Action> parse_action(std::string_view text) {
    std::size_t at = 0;
    const auto space = [&] {
        while (at < text.size() && std::strchr(" \t\r\n\f\v", text[at]) != nullptr && text[at] != '\0') ++at;
    };
    const auto take = [&](char ch) {
        space();
        if (at >= text.size() || text[at] != ch) return false;
        ++at;
        return true;
    };
    if (!take('{') || !take('"')) return std::nullopt;
    Action action;
    for (const char* name : {"key", "limit"}) {
        if (text.substr(at).starts_with(std::string(name) + "\"")) {
            action.name = name;
            at += action.name.size() + 1;
            break;
        }
    }
    if (action.name.empty() || !take(':')) return std::nullopt;
    space();
    const std::size_t digits_at = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') action.value = action.value * 10 + (text[at++] - '0');
    if (at == digits_at || at - digits_at > 10 || !take('}')) return std::nullopt;
    space();
    if (at != text.size()) return std::nullopt;
    return action;
}

}  // namespace

// {"key": CODE} or {"limit": HUNDREDTHS}, nothing else: anything else ends the socket.
void ViewSession::act(const std::string& message) {
    const std::optional<Action> action = parse_action(message);
    if (!action) return end();
    const unsigned long long value = action->value;
    if (action->name == "key") {
        const auto code = code_of_program(room_.options().program, static_cast<long>(std::min(value, 256ull)));
        if (!code) return end();
        room_.press_key(*code);
    } else {
        if (value == 0 || value > 0xFFFFFFFFull) return end();
        room_.request_limit(static_cast<std::uint32_t>(value));
    }
}

void ViewSession::end() {
    if (ended_) return;
    ended_ = true;
    queue_.clear();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    room_.remove_view(this);
}

}  // namespace room
