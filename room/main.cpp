// lamp-room: the room server beside a panel program. It serves the panel's views and its
// remote over HTTP and WebSocket, takes keys over HTTP and OSC, and ends when the panel's
// end of the link closes. The launcher starts it (lamp-panel NAME --room); see
// lamp-room(1).
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <boost/asio/io_context.hpp>

#include "room/listener.h"
#include "room/options.h"
#include "room/osc_endpoint.h"
#include "room/room.h"
#include "room/terminal_qr.h"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

int fail(const std::string& message) {
    std::fprintf(stderr, "lamp-room: %s\n", message.c_str());
    return 1;
}

// The page's files beside an installed server (share/lamp-panels/web), as the build
// tree links them too.
std::string default_web_folder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (self.parent_path().parent_path() / "share" / "lamp-panels" / "web").string();
}

// The address a phone on the same network reaches: the first IPv4 address of an
// interface that is up and not the loopback; the loopback when there is none.
std::string lan_address() {
    ifaddrs* list = nullptr;
    std::string found = "127.0.0.1";
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        found = asio::ip::address_v4(ntohl(address->sin_addr.s_addr)).to_string();
        break;
    }
    freeifaddrs(list);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = room::parse_options(argc, argv, error);
    if (!options) return fail(error);
    // Ctrl+C in the terminal reaches the panel too; the server ends with the panel's link.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    if (options->web_folder.empty()) options->web_folder = default_web_folder();

    asio::io_context io;
    const room::Tokens tokens = room::make_tokens();
    const asio::ip::address bind_address =
        options->local ? asio::ip::address(asio::ip::address_v4::loopback()) : asio::ip::address(asio::ip::address_v4::any());
    room::Room room(io, *options, tokens, room::WebFiles(options->web_folder));
    std::optional<room::Listener> listener;
    try {
        listener.emplace(io, asio::ip::tcp::endpoint(bind_address, static_cast<unsigned short>(options->port)), room);
    } catch (const boost::system::system_error& e) {
        return fail("cannot listen on " + bind_address.to_string() + ":" + std::to_string(options->port) + ": " +
                    e.code().message());
    }
    room.set_port(listener->port());
    // OSC takes the same port number on UDP, or any free one when that is taken.
    std::optional<room::OscEndpoint> osc;
    for (const int port : {listener->port(), 0}) {
        try {
            osc.emplace(io, asio::ip::udp::endpoint(bind_address, static_cast<unsigned short>(port)), room);
            break;
        } catch (const boost::system::system_error& e) {
            if (port == 0) return fail("cannot open the OSC port on " + bind_address.to_string() + ": " + e.code().message());
        }
    }

    const std::string host = options->local ? "127.0.0.1" : lan_address();
    const std::string base = "http://" + host + ":" + std::to_string(listener->port());
    const std::string view_url = base + "/view?token=" + tokens.view;
    const std::string control_url = base + "/control?token=" + tokens.control;
    std::fprintf(stderr, "view: %s\ncontrol: %s\nosc: %s:%d\n", view_url.c_str(), control_url.c_str(), host.c_str(),
                 osc->port());
    if (isatty(STDERR_FILENO) == 1) {
        std::fprintf(stderr, "view:\n%scontrol:\n%s", room::terminal_qr(view_url).c_str(),
                     room::terminal_qr(control_url).c_str());
    }
    std::fflush(stderr);
    if (options->ready_fd >= 0) {
        const char ready = '1';
        if (write(options->ready_fd, &ready, 1) != 1) return fail("cannot tell the launcher the room is ready");
        close(options->ready_fd);
    }

    int status = 0;
    room.link_panel(options->link_fd, [&](const std::string& why) {
        if (why != "the panel closed the link") {
            std::fprintf(stderr, "lamp-room: %s; the link is closed\n", why.c_str());
            status = 1;
        }
        io.stop();
    });
    listener->start();
    osc->start();
    io.run();
    return status;
}
