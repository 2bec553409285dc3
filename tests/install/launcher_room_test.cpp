// lamp-panel NAME --room: the installed launcher starts the room server beside the panel,
// prints its addresses, keeps the program's options and status, and the server ends with
// the panel. Bad room options are usage errors that start nothing.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "tests/install/launcher_fixture.h"

namespace install_test {
namespace {

// True when something listens on 127.0.0.1:port.
bool listening(int port) {
    // The kernel completes the connection from the listen backlog, so this succeeds even before
    // the server accepts; with no listener, loopback refuses at once.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// The run has ended by the time its output is read, so the addresses come from standard error and
// the port is then probed to see that the server went too.
TEST_F(Launcher, WithARoomThePanelRunsAsBeforeBesideAServerThatEndsWithIt) {
    // Port 0 takes any free port, so the real number is known only from the printed view line.
    const Finished r = timer("room", {"--room=local", "--room-port", "0", "-limit", "90"});
    EXPECT_EQ(r.status, 0) << r.describe() << r.err;
    std::smatch view, control, osc;
    const std::regex view_line(R"(view: http://127\.0\.0\.1:(\d+)/view\?token=[0-9a-f]{32}\n)");
    // Fatal on a mismatch, because the port captured here is turned into a number below.
    ASSERT_TRUE(std::regex_search(r.err, view, view_line)) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, control, std::regex(R"(control: http://127\.0\.0\.1:(\d+)/control\?token=[0-9a-f]{32}\n)")));
    EXPECT_TRUE(std::regex_search(r.err, osc, std::regex(R"(osc: 127\.0\.0\.1:\d+\n)")));
    // Both pages are served on one port; the osc line has a port of its own, which is not
    // compared.
    EXPECT_EQ(control[1], view[1]);
    EXPECT_EQ(r.err.find("\x1b["), std::string::npos) << "no QR code when standard error is no terminal";
    // The panel ran as it does without the room (the snapshot shows the panel).
    EXPECT_TRUE(shipped_panel("room"));
    // The server may outlive the panel by a moment: up to 100 probes 20 ms apart give it about two
    // seconds.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = !listening(std::stoi(view[1]));
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "the room server still listens after the panel ended";
}

TEST_F(Launcher, RoomOptionsItCannotTakeAreUsageErrorsThatStartNothing) {
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    // 65536 is one past the largest port, and in the fourth case the option comes last, so no
    // value follows it.
    const Case cases[] = {
        {{"--room=lan"}, "lamp-panel: unknown room 'lan' (--room for the network, --room=local for this machine)\n"},
        {{"--room", "--room-port", "65536"}, "lamp-panel: bad room port '65536' (0 to 65535, 0 for any free port)\n"},
        {{"--room", "--room-port=x"}, "lamp-panel: bad room port 'x' (0 to 65535, 0 for any free port)\n"},
        {{"--room", "--room-port"}, "lamp-panel: --room-port needs a port number\n"},
        {{"--room-port", "9000"}, "lamp-panel: --room-port needs --room or --room=local\n"},
    };
    for (const Case& c : cases) {
        const Finished r = timer("unused", c.options);
        // A usage error gives status 2, unlike the 1 of a start that fails, as with a taken port.
        EXPECT_EQ(r.status, 2) << c.options[0];
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(fs::exists(user_copy())) << "nothing is prepared for a usage error";
    }
}

TEST_F(Launcher, APortTakenIsSaidByTheServerAndThePanelDoesNotStart) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so bind picks a free one, which getsockname reads back.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const Finished r = timer("taken", {"--room=local", "--room-port", port});
    // Closed only after the run, since the port must stay taken throughout it.
    close(fd);
    EXPECT_EQ(r.status, 1) << r.describe();
    EXPECT_EQ(r.err, "lamp-room: cannot listen on 127.0.0.1:" + port + ": Address already in use\n");
    // The input script takes the snapshot after 200 ms, so a panel that ran would have left this
    // file.
    EXPECT_FALSE(fs::exists(shot("taken"))) << "the panel ran";
}

}  // namespace
}  // namespace install_test
