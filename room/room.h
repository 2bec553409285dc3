// The room: what every connection shares. The panel's last screen and status, the views
// they go to, the tokens, and the one way a key or a limit reaches the panel. Everything
// runs on one thread (the server's io_context), so nothing here needs a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include <chrono>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "room/frame_batch.h"
#include "room/options.h"
#include "room/panel_link.h"
#include "room/screen_state.h"
#include "room/tokens.h"
#include "room/web_files.h"

namespace room {

class ViewSession;

inline constexpr std::size_t max_views = 64;
inline constexpr std::size_t max_connections = 256;  // plain HTTP connections, views apart
// Views are sent the status at most this often (a counting panel changes it a hundred
// times a second; the remote shows seconds); the latest one always goes out.
inline constexpr std::chrono::milliseconds status_interval{100};

class Room {
public:
    Room(boost::asio::io_context& io, Options options, Tokens tokens, WebFiles web);

    const Options& options() const { return options_; }
    const WebFiles& web() const { return web_; }
    int port() const { return port_; }
    void set_port(int port) { port_ = port; }
    Access access(std::string_view token) const { return access_of(tokens_, token); }

    // The panel's status JSON, or {"program": NAME} before the panel sent one.
    std::string status_json() const;
    bool press_key(std::uint8_t code);
    bool request_limit(std::uint32_t hundredths);

    // False when the room already has its most views.
    bool add_view(const std::shared_ptr<ViewSession>& view);
    void remove_view(ViewSession* view);
    std::size_t view_count() const { return views_.size(); }
    // What a view that joins, or falls behind, is sent first.
    std::shared_ptr<const std::string> whole_frame();
    std::shared_ptr<const std::string> last_status() const { return status_; }

    bool open_connection();
    void close_connection() { --connections_; }

    // Starts reading the panel; `ended` is called once when the link is gone.
    void link_panel(int fd, std::function<void(const std::string&)> ended);

private:
    void frame(const room_link::FrameHead& head, std::shared_ptr<const std::string> payload);
    void status(std::string json);
    void send_frames();
    void send_status_when_due();
    void sweep();

    boost::asio::io_context& io_;
    Options options_;
    Tokens tokens_;
    WebFiles web_;
    int port_ = 0;
    ScreenState screen_;
    FrameBatch batch_;  // the rectangles of the screen shown last, not yet sent
    std::shared_ptr<const std::string> status_;
    bool status_waiting_ = false;  // status_ is newer than what the views were sent
    std::chrono::steady_clock::time_point status_sent_{};
    boost::asio::steady_timer status_timer_;
    bool status_timer_armed_ = false;
    std::set<std::shared_ptr<ViewSession>> views_;
    std::size_t connections_ = 0;
    std::unique_ptr<PanelLink> link_;
    boost::asio::steady_timer sweep_;  // runs while there are views
    bool sweeping_ = false;
};

}  // namespace room
