#include "room/room.h"

#include <vector>

#include "room/view_session.h"

namespace room {

Room::Room(boost::asio::io_context& io, Options options, Tokens tokens, WebFiles web)
    : io_(io), options_(std::move(options)), tokens_(std::move(tokens)), web_(std::move(web)), port_(options_.port), sweep_(io) {}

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
    handlers.closed = std::move(ended);
    link_ = std::make_unique<PanelLink>(io_, fd, std::move(handlers));
    link_->start();
}

void Room::frame(const room_link::FrameHead& head, std::shared_ptr<const std::string> payload) {
    screen_.apply(head, reinterpret_cast<const std::uint8_t*>(payload->data()));
    for (const auto& view : views_) view->push_frame(payload);
}

void Room::status(std::string json) {
    status_ = std::make_shared<const std::string>(std::move(json));
    for (const auto& view : views_) view->push_status(status_);
}

}  // namespace room
