/*
 * Takes the room options out of the panel's argument list and starts the room server as a detached
 * process. Parsing yields a RoomRequest, which the start turns into the server's command line. A
 * socket pair becomes the lasting link between server and panel, while a pipe serves only to tell
 * the launcher that the server is ready. The caller gets one end of the link, still close-on-exec,
 * and must clear that flag before its own exec.
 */
#include "launcher/room_start.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace launcher {

namespace {

// The whole text must be a number in range: "80x" stops short of the end, "-1" fails the range
// check, and a number too big for int sets `failure`.
std::optional<int> parse_port(std::string_view text) {
    int value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535)
        return std::nullopt;
    return value;
}

std::string system_error(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

}  // namespace

std::optional<RoomRequest> take_room_options(std::vector<char*>& args, std::string& error) {
    RoomRequest request;
    bool port_given = false;
    std::vector<char*> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--room" || arg == "--room=local") {
            request.wanted = true;
            request.local = arg == "--room=local";
        } else if (arg.rfind("--room=", 0) == 0) {
            error = "unknown room '" + std::string(arg.substr(7)) + "' (--room for the network, --room=local for this machine)";
            return std::nullopt;
        } else if (arg == "--room-port" || arg.rfind("--room-port=", 0) == 0) {
            std::string_view value;
            if (arg == "--room-port") {
                if (i + 1 >= args.size()) {
                    error = "--room-port needs a port number";
                    return std::nullopt;
                }
                // The next argument is taken whatever it looks like, so "--room-port --room" fails
                // as a bad port '--room'.
                value = args[++i];
            } else {
                value = arg.substr(12);
            }
            const auto port = parse_port(value);
            if (!port) {
                error = "bad room port '" + std::string(value) + "' (0 to 65535, 0 for any free port)";
                return std::nullopt;
            }
            request.port = *port;
            port_given = true;
        } else {
            kept.push_back(args[i]);
        }
    }
    // Checked after the loop because the two options may come in either order.
    if (port_given && !request.wanted) {
        error = "--room-port needs --room or --room=local";
        return std::nullopt;
    }
    // `args` changes only here, so a refused option leaves the caller's list whole.
    args = std::move(kept);
    return request;
}

int start_room_server(const fs::path& server, const fs::path& web, const std::string& name, const RoomRequest& request,
                      std::string& error) {
    int link[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) return error = system_error("socketpair"), -1;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        error = system_error("pipe");
        close(link[0]);
        close(link[1]);
        return -1;
    }
    const std::string link_fd = std::to_string(link[1]);
    const std::string ready_fd = std::to_string(ready[1]);
    const std::string port = std::to_string(request.port);
    std::vector<const char*> argv = {server.c_str(), "--link-fd", link_fd.c_str(), "--ready-fd", ready_fd.c_str(),
                                     "--program", name.c_str(), "--port", port.c_str(), "--web", web.c_str()};
    if (request.local) argv.push_back("--local");
    argv.push_back(nullptr);

    // Started twice removed, so that the server is no child of the panel program (which
    // the launcher becomes) and never waits to be reaped by it.
    const pid_t middle = fork();
    if (middle < 0) {
        error = system_error("fork");
    } else if (middle == 0) {
        if (fork() == 0) {
            // Only the server's two ends lose close-on-exec; the launcher's ends close at the
            // exec.
            fcntl(link[1], F_SETFD, 0);
            fcntl(ready[1], F_SETFD, 0);
            execv(server.c_str(), const_cast<char* const*>(argv.data()));
            const std::string message = "lamp-panel: cannot start '" + server.string() + "': " + std::strerror(errno) + "\n";
            [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
        }
        // _exit leaves the stdio buffers copied from the launcher unflushed, so pending output is
        // not printed twice.
        _exit(0);
    } else {
        int status = 0;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // The launcher must drop its own write end of the pipe, or the read below would never see end
    // of file when the server dies.
    close(link[1]);
    close(ready[1]);
    char byte = 0;
    ssize_t got;
    while ((got = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    // One byte means ready; end of file gives 0, with `error` filled only if the first fork
    // failed.
    if (middle < 0 || got != 1) {
        close(link[0]);
        return -1;
    }
    return link[0];
}

}  // namespace launcher
