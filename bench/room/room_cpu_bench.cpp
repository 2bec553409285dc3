// The room server's cost while the panel counts: a fake panel on the link sends what the
// timer sends while it counts headless on the real clock (at each hundredth, the two
// changed digits' rectangles with one time stamp and a status; a wider rectangle each
// second), and the server's user + system time comes from /proc, with 0 and with 5
// views connected. Each view counts the bytes it is sent per second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "common/room_link.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

int Seconds() {
    const char* text = std::getenv("LAMPPANEL_CPU_SECONDS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 20;
}

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Server {
    pid_t pid = -1;
    int panel = -1;
    int port = 0;
    std::string view_token;
};

bool StartServer(Server& server) {
    int pair[2], errors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || pipe2(errors, O_CLOEXEC) != 0) return false;
    server.pid = fork();
    if (server.pid == 0) {
        dup2(errors[1], STDERR_FILENO);
        fcntl(pair[1], F_SETFD, 0);
        const std::string fd = std::to_string(pair[1]);
        execl(LAMP_ROOM_BINARY, LAMP_ROOM_BINARY, "--link-fd", fd.c_str(), "--program", "zeltavin", "--local", "--port", "0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pair[1]);
    close(errors[1]);
    server.panel = pair[0];
    std::string text;
    char buffer[512];
    const std::regex view(R"(view: http://127\.0\.0\.1:(\d+)/view\?token=([0-9a-f]+)\n)");
    std::smatch match;
    while (!std::regex_search(text, match, view)) {
        pollfd p{errors[0], POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return false;
        const ssize_t n = read(errors[0], buffer, sizeof buffer);
        if (n <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(errors[0]);
    server.port = std::stoi(match[1]);
    server.view_token = match[2];
    return true;
}

void StopServer(Server& server) {
    close(server.panel);
    int status = 0;
    waitpid(server.pid, &status, 0);
}

// Views that read everything they are sent, on a thread of their own.
class Views {
public:
    Views(const Server& server, int count) {
        for (int i = 0; i < count; ++i) {
            auto ws = std::make_unique<websocket::stream<beast::tcp_stream>>(io_);
            beast::get_lowest_layer(*ws).connect(
                asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server.port)));
            ws->handshake("127.0.0.1:" + std::to_string(server.port), "/ws?token=" + server.view_token);
            views_.push_back(std::move(ws));
            buffers_.emplace_back();
        }
        for (std::size_t i = 0; i < views_.size(); ++i) read(i);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Views() {
        io_.stop();
        thread_.join();
    }
    std::uint64_t bytes() const { return bytes_; }

private:
    void read(std::size_t i) {
        views_[i]->async_read(buffers_[i], [this, i](const beast::error_code& error, std::size_t length) {
            if (error) return;
            bytes_ += length;
            buffers_[i].consume(buffers_[i].size());
            read(i);
        });
    }
    asio::io_context io_;
    std::vector<std::unique_ptr<websocket::stream<beast::tcp_stream>>> views_;
    std::vector<beast::flat_buffer> buffers_;
    std::atomic<std::uint64_t> bytes_{0};
    std::thread thread_;
};

// Appends a rectangle of one shade to `message`.
void AddFrame(std::vector<std::uint8_t>& message, int x, int y, int width, int height, std::uint32_t time_ms,
              std::uint8_t shade) {
    const auto start = room_link::encode_frame_start({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                                      static_cast<std::uint16_t>(width),
                                                      static_cast<std::uint16_t>(height), time_ms});
    message.insert(message.end(), start.begin(), start.end());
    message.resize(message.size() + std::size_t(width) * height * 4, shade);
}

// Writes what the panel writes for one change at once, as the panel's link does.
void SendAll(int fd, const std::vector<std::uint8_t>& message) {
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// What a counting panel sends: the whole screen once, then a hundred times a second the
// hundredths' two digits (48x16 and 40x16, as the timer's lamps lie) and a status, and
// each second the seconds' and the lamps' row (320x64).
void BM_RoomCounting(benchmark::State& state) {
    const int view_count = static_cast<int>(state.range(0));
    Server server;
    if (!StartServer(server)) return state.SkipWithError("lamp-room did not start");
    {
        std::vector<std::uint8_t> whole;
        AddFrame(whole, 0, 0, 640, 400, 0, 0);
        SendAll(server.panel, whole);
        Views views(server, view_count);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::uint64_t bytes_before = views.bytes();
        const double cpu_before = ProcessCpuSeconds(server.pid);
        const auto start = Clock::now();
        const auto hundredth = std::chrono::milliseconds(10);
        for (auto _ : state) {
            for (int n = 0; n < Seconds() * 100; ++n) {
                std::this_thread::sleep_until(start + n * hundredth);
                const auto ms = static_cast<std::uint32_t>(n * 10);
                std::vector<std::uint8_t> change;
                AddFrame(change, 496, 96, 48, 16, ms, static_cast<std::uint8_t>(n));
                AddFrame(change, 496, 128, 40, 16, ms, static_cast<std::uint8_t>(n));
                if (n % 100 == 0) AddFrame(change, 160, 120, 320, 64, ms, static_cast<std::uint8_t>(n));
                const std::string status = R"({"program":"zeltavin","mode":"counting","remaining":)" +
                                           std::to_string(30000 - n) + R"(,"limit":30000,"lamps":[1,8,102,103,106]})";
                const auto message = room_link::encode_status(status);
                change.insert(change.end(), message.begin(), message.end());
                SendAll(server.panel, change);
            }
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            state.SetIterationTime(wall);
            const double cpu = ProcessCpuSeconds(server.pid) - cpu_before;
            state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
            state.counters["cpu_s"] = cpu;
            state.counters["wall_s"] = wall;
            state.counters["bytes_per_second_per_view"] =
                view_count == 0 ? 0.0 : static_cast<double>(views.bytes() - bytes_before) / wall / view_count;
        }
    }
    StopServer(server);
}
BENCHMARK(BM_RoomCounting)->Arg(0)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
