// OSC on the room's UDP port with liblo's own tools: oscsend presses keys, oscdump hears
// the status answer.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "files.h"
#include "process.h"
#include "tests/room/room_fixture.h"

namespace room_test {
namespace {

class RoomOsc : public RoomServer {
protected:
    void SetUp() override {
        if (!testing_support::in_path("oscsend") || !testing_support::in_path("oscdump"))
            GTEST_SKIP() << "liblo-tools is not installed (scripts/bootstrap)";
        RoomServer::SetUp();
    }
    std::string osc_port() const { return osc_line_.substr(osc_line_.find(':') + 1); }
    void oscsend(const std::vector<std::string>& message) {
        testing_support::Command command;
        command.argv = {"oscsend", "127.0.0.1", osc_port()};
        command.argv.insert(command.argv.end(), message.begin(), message.end());
        command.timeout = 5s;
        EXPECT_EQ(testing_support::run(command).status, 0);
    }
};

TEST_F(RoomOsc, TheControlTokenPressesAKeyAndNoOtherDoes) {
    oscsend({"/lamp-panel/key", "ss", control_token_, "i"});
    EXPECT_EQ(keys_within(500ms), std::vector<std::uint8_t>{'i'});
    oscsend({"/lamp-panel/key", "ss", view_token_, "i"});
    oscsend({"/lamp-panel/key", "ss", std::string(32, '0'), "i"});
    oscsend({"/lamp-panel/key", "s", control_token_});
    oscsend({"/lamp-panel/key", "ss", control_token_, "x"});
    oscsend({"/lamp-panel/key", "si", control_token_, "105"});
    oscsend({"/other", "ss", control_token_, "i"});
    EXPECT_TRUE(keys_within(500ms).empty());
}

// A free UDP port on the loopback for oscdump (taken and let go at once).
int free_udp_port() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

TEST_F(RoomOsc, StatusIsAnsweredToTheAskersPortOnlyWithAToken) {
    send_status(R"({"program":"zeltavin","mode":"time up"})");
    const int port = free_udp_port();
    const TempDir dump;
    testing_support::Process::Options options;
    options.argv = {"oscdump", "-L", std::to_string(port)};
    options.out = dump.file("out");
    testing_support::Process listener(options);
    std::this_thread::sleep_for(300ms);
    oscsend({"/lamp-panel/status", "si", std::string(32, '0'), std::to_string(port)});
    oscsend({"/lamp-panel/status", "si", view_token_, std::to_string(port)});
    // oscdump writes each message after a time stamp: "SECONDS.FRACTION PATH TYPES ARGS".
    std::string heard;
    for (int i = 0; i < 50 && heard.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        heard = testing_support::read_text(dump.file("out"));
    }
    std::this_thread::sleep_for(200ms);
    heard = testing_support::read_text(dump.file("out"));
    heard = heard.substr(std::min(heard.size(), heard.find(' ') + 1));
    EXPECT_EQ(heard, "/lamp-panel/status s \"{\"program\":\"zeltavin\",\"mode\":\"time up\"}\"\n");
}

}  // namespace
}  // namespace room_test
