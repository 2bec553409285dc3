#include "room/room.h"

#include <vector>

#include "room/view_session.h"

namespace room {

Room::Room(boost::asio::io_context& io, Options options, Tokens tokens, WebFiles web)
    : io_(io), options_(std::move(options)), tokens_(std::move(tokens)), web_(std::move(web)), port_(options_.port),
      status_timer_(io), sweep_(io) {}

std::string Room::status_json() const {
    return status_ ? *status_ : "{\"program\":\"" + options_.program + "\"}";
}

bool Room::press_key(std::uint8_t code) { return link_ && link_->send(room_link::encode_key(code)); }

bool Room::request_limit(std::uint32_t hundredths) { return link_ && link_->send(room_link::encode_limit(hundredths)); }

bool Room::add_view(const std::shared_ptr<ViewSession>& view) {
    if (views_.size() >= max_views) return false;
    views_.insert(view);
    if (!sweeping_) sweep();
    return true;
}

void Room::sweep() {
    sweeping_ = !views_.empty();
    if (!sweeping_) return;
    // A copy: a view that is dropped leaves the set.
    const std::vector<std::shared_ptr<ViewSession>> views(views_.begin(), views_.end());
    const auto now = std::chrono::steady_clock::now();
    for (const auto& view : views) view->drop_if_stalled(now);
    sweep_.expires_after(std::chrono::seconds(1));
    sweep_.async_wait([this](const boost::system::error_code& error) {
        if (!error) sweep();
    });
}

void Room::remove_view(ViewSession* view) {
    for (auto it = views_.begin(); it != views_.end(); ++it) {
        if (it->get() == view) {
            views_.erase(it);
            return;
        }
    }
}

std::shared_ptr<const std::string> Room::whole_frame() {
    return screen_.has_picture() ? screen_.whole_frame() : nullptr;
}

bool Room::open_connection() {
    if (connections_ >= max_connections) return false;
    ++connections_;
    return true;
}

void Room::link_panel(int fd, std::function<void(const std::string&)> ended) {
    PanelLink::Handlers handlers;
    handlers.frame = [this](const room_link::FrameHead& head, std::shared_ptr<const std::string> payload) {
        frame(head, std::move(payload));
    };
    handlers.status = [this](std::string json) { status(std::move(json)); };
    handlers.burst_end = [this] { send_frames(); };
    handlers.closed = std::move(ended);
    link_ = std::make_unique<PanelLink>(io_, fd, std::move(handlers));
    link_->start();
}

// Rectangles of one time stamp are one shown screen: they wait for the end of the
// link's read, or for a rectangle of another screen, and go out together.
void Room::frame(const room_link::FrameHead& head, std::shared_ptr<const std::string> payload) {
    if (!batch_.empty() && batch_.time_ms() != head.time_ms) send_frames();
    screen_.apply(head, reinterpret_cast<const std::uint8_t*>(payload->data()));
    batch_.add(head, std::move(payload));
}

void Room::send_frames() {
    if (batch_.empty()) return;
    if (views_.empty()) return batch_.clear();  // the screen has them; nobody to send them to
    const auto messages = batch_.take(screen_);
    for (const auto& view : views_)
        for (const auto& message : messages) view->push_frame(message);
}

void Room::status(std::string json) {
    status_ = std::make_shared<const std::string>(std::move(json));
    status_waiting_ = true;
    send_status_when_due();
}

void Room::send_status_when_due() {
    if (!status_waiting_ || status_timer_armed_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - status_sent_ < status_interval) {
        status_timer_armed_ = true;
        status_timer_.expires_at(status_sent_ + status_interval);
        status_timer_.async_wait([this](const boost::system::error_code&) {
            status_timer_armed_ = false;
            send_status_when_due();
        });
        return;
    }
    status_waiting_ = false;
    status_sent_ = now;
    for (const auto& view : views_) view->push_status(status_);
}

}  // namespace room
