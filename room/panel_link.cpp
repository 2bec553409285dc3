/*
 * Reads the panel's byte stream, cuts it into messages for the handlers and writes queued messages
 * back, one at a time. read and write each start their next step from their own completion, and
 * closed_ stops both. The callbacks hold a plain this, so the link must outlive the operations it
 * has started.
 */
#include "room/panel_link.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

namespace room {

namespace asio = boost::asio;

PanelLink::PanelLink(asio::io_context& io, int fd, Handlers handlers)
    : socket_(io, asio::local::stream_protocol(), fd), handlers_(std::move(handlers)) {}

void PanelLink::start() { read(); }

void PanelLink::read() {
    socket_.async_read_some(asio::buffer(buffer_), [this](const boost::system::error_code& error, std::size_t length) {
        if (closed_) return;
        // main compares the closing reason with this exact text and ends with status 1 for any
        // other, so the two strings must change together.
        if (error) return close(error == asio::error::eof ? "the panel closed the link" : "link: " + error.message());
        reader_.feed(buffer_.data(), length);
        if (!take_messages()) return;
        handlers_.burst_end();
        read();
    });
}

// Hands out every whole message; false once the link is closed.
bool PanelLink::take_messages() {
    room_link::Message message;
    for (;;) {
        const auto result = reader_.next(message);
        if (result == room_link::StreamReader::Result::need_more) return true;
        if (result == room_link::StreamReader::Result::refused) {
            close("the panel sent a message of an unknown type or over its bound");
            return false;
        }
        const std::vector<std::uint8_t>& payload = message.payload;
        if (message.type == room_link::MessageType::frame) {
            const auto head = room_link::parse_frame_head(payload.data(), payload.size());
            if (!head) {
                close("the panel sent a malformed frame");
                return false;
            }
            handlers_.frame(*head, std::make_shared<const std::string>(payload.begin(), payload.end()));
        } else if (message.type == room_link::MessageType::status) {
            handlers_.status(std::string(payload.begin(), payload.end()));
        } else {
            close("the panel sent a message that only the server sends");
            return false;
        }
    }
}

bool PanelLink::send(std::vector<std::uint8_t> message) {
    // Bytes being written count until their write completes: with 65530 outstanding, an 8-byte
    // message would make 65538, over the limit of 65536, and is refused.
    if (closed_ || outgoing_bytes_ + message.size() > link_outgoing_limit) return false;
    outgoing_bytes_ += message.size();
    outgoing_.push_back(std::move(message));
    if (!writing_) write();
    return true;
}

void PanelLink::write() {
    writing_ = true;
    // The front message stays queued until the write is done, because the buffer only points at
    // its bytes.
    asio::async_write(socket_, asio::buffer(outgoing_.front()), [this](const boost::system::error_code& error, std::size_t) {
        writing_ = false;
        if (closed_) return;
        if (error) return close("link: " + error.message());
        outgoing_bytes_ -= outgoing_.front().size();
        outgoing_.pop_front();
        if (!outgoing_.empty()) write();
    });
}

void PanelLink::close(const std::string& why) {
    if (closed_) return;
    // Set before the handler runs, so closed is called at most once, and completions that arrive
    // later return without touching the queue or the handlers.
    closed_ = true;
    boost::system::error_code ignored;
    socket_.close(ignored);
    handlers_.closed(why);
}

}  // namespace room
