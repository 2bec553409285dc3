// The link between a panel program and its room server: a stream of messages over a
// socket pair, each a one-byte type, a four-byte little-endian payload length and the
// payload. Both ends include this header, so the layout, the bounds and the reading of
// the stream are written once. A message of an unknown type or over its bound is never
// read: the reader refuses it and the side that meets it closes the link.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/byte_order.h"

namespace room_link {

// The panel program finds its end of the link in this environment variable (a file
// descriptor number); without it the program has no room.
inline constexpr const char* fd_variable = "PC98_ROOM_FD";

enum class MessageType : std::uint8_t {
    frame = 1,    // panel -> server: a rectangle of the shown screen, RGBA
    status = 2,   // panel -> server: the program's state as a JSON object text
    key = 16,     // server -> panel: one key code, as a typed key reaches getch
    limit = 17,   // server -> panel: u32 hundredths, the next countdown's limit
};

inline constexpr int screen_width = 640;
inline constexpr int screen_height = 400;
inline constexpr std::size_t header_size = 5;         // type + u32 length
inline constexpr std::size_t frame_head_size = 12;    // x, y, width, height (u16), time (u32 ms)
inline constexpr std::size_t max_frame_payload = std::size_t{screen_width} * screen_height * 4 + 16;
inline constexpr std::size_t max_other_payload = 4096;

inline bool is_known_type(std::uint8_t type) {
    return type == 1 || type == 2 || type == 16 || type == 17;
}

inline std::size_t max_payload(MessageType type) {
    return type == MessageType::frame ? max_frame_payload : max_other_payload;
}

// The head of a frame payload; width * height * 4 bytes of RGBA (rows top to bottom,
// each left to right) follow it. `time_ms` is the clock's time since the program
// started, virtual or real, at the moment this screen was shown.
struct FrameHead {
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    std::uint32_t time_ms = 0;
};

inline std::array<std::uint8_t, header_size> encode_header(MessageType type, std::uint32_t length) {
    std::array<std::uint8_t, header_size> out{};
    out[0] = static_cast<std::uint8_t>(type);
    byte_order::store_le32(out.data() + 1, length);
    return out;
}

// The message header and the frame head together; the sender writes the pixels after it.
inline std::array<std::uint8_t, header_size + frame_head_size> encode_frame_start(const FrameHead& head) {
    std::array<std::uint8_t, header_size + frame_head_size> out{};
    const std::size_t pixels = std::size_t{head.width} * head.height * 4;
    const auto header = encode_header(MessageType::frame, static_cast<std::uint32_t>(frame_head_size + pixels));
    for (std::size_t i = 0; i < header_size; ++i) out[i] = header[i];
    std::uint8_t* p = out.data() + header_size;
    byte_order::store_le16(p, head.x);
    byte_order::store_le16(p + 2, head.y);
    byte_order::store_le16(p + 4, head.width);
    byte_order::store_le16(p + 6, head.height);
    byte_order::store_le32(p + 8, head.time_ms);
    return out;
}

// A whole message with a small payload (status, key, limit).
inline std::vector<std::uint8_t> encode_message(MessageType type, const std::uint8_t* payload, std::size_t length) {
    // Sized at once and copied into, not grown by insert: GCC 12 warns falsely on the
    // insert of a short payload at -O3.
    std::vector<std::uint8_t> out(header_size + length);
    const auto header = encode_header(type, static_cast<std::uint32_t>(length));
    std::copy(header.begin(), header.end(), out.begin());
    if (length > 0) std::memcpy(out.data() + header_size, payload, length);
    return out;
}

inline std::vector<std::uint8_t> encode_key(std::uint8_t code) { return encode_message(MessageType::key, &code, 1); }

inline std::vector<std::uint8_t> encode_limit(std::uint32_t hundredths) {
    std::uint8_t payload[4];
    byte_order::store_le32(payload, hundredths);
    return encode_message(MessageType::limit, payload, 4);
}

inline std::vector<std::uint8_t> encode_status(std::string_view json) {
    return encode_message(MessageType::status, reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
}

// The head of a frame payload when the payload is well formed: a rectangle of at least
// one pixel inside the screen, and exactly its pixels after the head.
inline std::optional<FrameHead> parse_frame_head(const std::uint8_t* payload, std::size_t length) {
    if (length < frame_head_size) return std::nullopt;
    FrameHead head;
    head.x = byte_order::load_le16(payload);
    head.y = byte_order::load_le16(payload + 2);
    head.width = byte_order::load_le16(payload + 4);
    head.height = byte_order::load_le16(payload + 6);
    head.time_ms = byte_order::load_le32(payload + 8);
    if (head.width == 0 || head.height == 0) return std::nullopt;
    if (head.x + head.width > screen_width || head.y + head.height > screen_height) return std::nullopt;
    if (length != frame_head_size + std::size_t{head.width} * head.height * 4) return std::nullopt;
    return head;
}

// The key code of a key payload (exactly one byte).
inline std::optional<std::uint8_t> parse_key(const std::uint8_t* payload, std::size_t length) {
    if (length != 1) return std::nullopt;
    return payload[0];
}

// The hundredths of a limit payload (exactly four bytes).
inline std::optional<std::uint32_t> parse_limit(const std::uint8_t* payload, std::size_t length) {
    if (length != 4) return std::nullopt;
    return byte_order::load_le32(payload);
}

struct Message {
    MessageType type = MessageType::key;
    std::vector<std::uint8_t> payload;
};

// Cuts the byte stream of one direction into messages. Bytes come in as the socket
// gives them; a message is handed out once it is whole. The header is judged before
// its payload is waited for, so an oversized message is refused after five bytes and
// never buffered.
class StreamReader {
public:
    enum class Result { need_more, message, refused };

    void feed(const std::uint8_t* data, std::size_t length) {
        if (start_ > 0 && start_ == buffer_.size()) {
            buffer_.clear();
            start_ = 0;
        }
        buffer_.insert(buffer_.end(), data, data + length);
    }

    // The next whole message into `out`; `refused` is final (the link must close).
    Result next(Message& out) {
        if (refused_) return Result::refused;
        const std::size_t available = buffer_.size() - start_;
        if (available < header_size) return compact(), Result::need_more;
        const std::uint8_t* p = buffer_.data() + start_;
        if (!is_known_type(p[0])) return refuse();
        const auto type = static_cast<MessageType>(p[0]);
        const std::size_t length = byte_order::load_le32(p + 1);
        if (length > max_payload(type)) return refuse();
        if (available < header_size + length) return compact(), Result::need_more;
        out.type = type;
        out.payload.assign(p + header_size, p + header_size + length);
        start_ += header_size + length;
        return Result::message;
    }

    // Bytes waiting for the rest of their message.
    std::size_t pending() const { return buffer_.size() - start_; }

private:
    Result refuse() {
        refused_ = true;
        buffer_.clear();
        buffer_.shrink_to_fit();
        start_ = 0;
        return Result::refused;
    }
    void compact() {
        if (start_ == 0) return;
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }

    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    bool refused_ = false;
};

}  // namespace room_link
