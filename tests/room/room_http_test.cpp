// The room's HTTP interface on a real server: who may do what, the guards against other
// pages and other names, the pages and their files. curl is the client where a button box
// would be one.
#include <sys/stat.h>

#include <fstream>

#include "process.h"
#include "tests/room/room_fixture.h"

namespace room_test {
namespace {

namespace fs = std::filesystem;

using testing_support::Command;

// curl -s with the status code on a last line of its own.
struct CurlReply {
    int status = 0;
    std::string body;
};
CurlReply curl(std::vector<std::string> args) {
    Command command;
    command.argv = {"curl", "-s", "-m", "5", "-w", "\n%{http_code}"};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    const auto finished = testing_support::run(command);
    CurlReply reply;
    const std::size_t last = finished.out.rfind('\n');
    if (last == std::string::npos) return reply;
    reply.status = std::atoi(finished.out.c_str() + last + 1);
    reply.body = finished.out.substr(0, last);
    return reply;
}

class RoomHttp : public RoomServer {};

TEST_F(RoomHttp, TheControlTokenPressesAKeyByGetOrPostAndTheStatusIsThePanels) {
    send_status(R"({"program":"zeltavin","mode":"counting","remaining":25200,"limit":30000,"lamps":[1,2]})");
    for (const char* method : {"GET", "POST"}) {
        const CurlReply reply = curl({"-X", method, url("/api/key/i?token=" + control_token_)});
        EXPECT_EQ(reply.status, 200) << method;
        EXPECT_EQ(reply.body, "{\"key\":105}\n") << method;
        EXPECT_EQ(keys_within(300ms), std::vector<std::uint8_t>{'i'}) << method;
    }
    EXPECT_EQ(curl({url("/api/key/113?token=" + control_token_)}).status, 200);  // q by its code
    EXPECT_EQ(keys_within(300ms), std::vector<std::uint8_t>{'q'});
    for (const std::string& token : {view_token_, control_token_}) {
        const CurlReply status = curl({url("/api/status?token=" + token)});
        EXPECT_EQ(status.status, 200);
        EXPECT_EQ(status.body, R"({"program":"zeltavin","mode":"counting","remaining":25200,"limit":30000,"lamps":[1,2]})"
                               "\n");
    }
}

TEST_F(RoomHttp, BeforeThePanelSaysAnythingTheStatusNamesTheProgram) {
    EXPECT_EQ(curl({url("/api/status?token=" + view_token_)}).body, "{\"program\":\"zeltavin\"}\n");
}

TEST_F(RoomHttp, WithoutTheControlTokenNothingIsPressedAndEveryRefusalLooksTheSame) {
    const std::string wrong(32, '0');
    const std::vector<std::vector<std::string>> refused = {
        {url("/api/key/i")},
        {url("/api/key/i?token=")},
        {url("/api/key/i?token=" + wrong)},
        {url("/api/key/i?token=" + view_token_)},                     // a view token cannot press keys
        {url("/api/key/i?token=" + control_token_.substr(0, 31))},
        {"-X", "POST", url("/api/key/i?token=" + view_token_)},
        {url("/api/status")},
        {url("/api/status?token=" + wrong)},
        {url("/view?token=" + wrong)},
        {url("/control?token=" + view_token_)},                       // the remote needs control
        {"-H", "Host: evil.example", url("/api/key/i?token=" + control_token_)},  // DNS rebinding
        {"-H", "Host: evil.example:" + std::to_string(port_), url("/api/status?token=" + view_token_)},
        {"-H", "Origin: http://evil.example", url("/api/key/i?token=" + control_token_)},
        {"-X", "POST", "-H", "Origin: http://evil.example", "-H", "Content-Type: application/x-www-form-urlencoded",
         "--data", "a=1", url("/api/key/i?token=" + control_token_)},  // another page's form
        {"-H", "Sec-Fetch-Site: cross-site", url("/api/key/i?token=" + control_token_)},
    };
    for (const auto& args : refused) {
        const CurlReply reply = curl(args);
        EXPECT_EQ(reply.status, 403) << args.back();
        EXPECT_EQ(reply.body, "forbidden\n") << args.back();
    }
    EXPECT_TRUE(keys_within(500ms).empty());
    // The same page from its own origin may.
    EXPECT_EQ(curl({"-H", "Origin: http://127.0.0.1:" + std::to_string(port_), url("/api/key/e?token=" + control_token_)}).status,
              200);
    EXPECT_EQ(keys_within(300ms), std::vector<std::uint8_t>{'e'});
}

TEST_F(RoomHttp, AKeyThatIsNotTheProgramsIsRefusedInWords) {
    const CurlReply reply = curl({url("/api/key/x?token=" + control_token_)});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "unknown key 'x' (zeltavin keys: i, e, q; with -talk also space, + and -)\n");
    EXPECT_EQ(curl({"-X", "PUT", url("/api/key/i?token=" + control_token_)}).status, 405);
    EXPECT_TRUE(keys_within(300ms).empty());
}

TEST_F(RoomHttp, TheSequenceTakesAnyKeyByCharacterOrCode) {
    start("morvisk");
    EXPECT_EQ(curl({url("/api/key/x?token=" + control_token_)}).status, 200);
    EXPECT_EQ(curl({url("/api/key/%20?token=" + control_token_)}).status, 200);
    EXPECT_EQ(curl({url("/api/key/13?token=" + control_token_)}).status, 200);
    EXPECT_EQ(keys_within(500ms), (std::vector<std::uint8_t>{'x', ' ', 13}));
}

TEST_F(RoomHttp, ARequestBodyOrHeaderOverItsBoundIsRefusedAndPressesNothing) {
    const std::string big_body(5000, 'a');
    // A small POST as a button box sends it goes through.
    EXPECT_EQ(http("POST", "/api/key/i?token=" + control_token_, {{"Content-Type", "text/plain"}}).status, 200);
    EXPECT_EQ(keys_within(300ms).size(), 1u);
    Command command;
    command.argv = {"curl", "-s", "-m", "5", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "--data-binary", big_body,
                    url("/api/key/i?token=" + control_token_)};
    EXPECT_NE(testing_support::run(command).out, "200");
    command.argv = {"curl", "-s", "-m", "5", "-o", "/dev/null", "-w", "%{http_code}", "-H", "X-Long: " + std::string(9000, 'b'),
                    url("/api/key/i?token=" + control_token_)};
    EXPECT_NE(testing_support::run(command).out, "200");
    EXPECT_TRUE(keys_within(300ms).empty());
}

TEST_F(RoomHttp, PagesComeFromThePagesFolderAndNothingElseDoes) {
    fs::create_directory(web_.path() / "room");
    std::ofstream(web_.file("room/room_view.html")) << "<p>view</p>";
    std::ofstream(web_.file("room/room_control.html")) << "<p>control</p>";
    std::ofstream(web_.file("room/room.css")) << "/* room */";
    std::ofstream(web_.file("screen.js")) << "// screen";
    std::ofstream(web_.file(".hidden")) << "secret";
    fs::create_directory(web_.path() / "sub");
    std::ofstream(web_.file("sub/inner.js")) << "inner";
    const TempDir outside;
    std::ofstream(outside.file("secret.txt")) << "secret";
    fs::create_symlink(outside.file("secret.txt"), web_.path() / "linked.txt");

    const CurlReply view = curl({url("/view?token=" + view_token_)});
    EXPECT_EQ(view.status, 200);
    EXPECT_EQ(view.body, "<p>view</p>");
    Command type;
    type.argv = {"curl", "-s", "-o", "/dev/null", "-w", "%{content_type}", url("/view?token=" + view_token_)};
    EXPECT_EQ(testing_support::run(type).out, "text/html; charset=utf-8");
    EXPECT_EQ(curl({url("/control?token=" + control_token_)}).body, "<p>control</p>");
    EXPECT_EQ(curl({url("/view?token=" + control_token_)}).status, 200);  // control may view
    EXPECT_EQ(curl({url("/screen.js")}).body, "// screen");
    EXPECT_EQ(curl({url("/room/room.css")}).body, "/* room */");
    for (const char* path : {"/.hidden", "/sub/inner.js", "/sub%2finner.js", "/room/../sub/inner.js", "/room/room/room.css", "/..%2f..%2fetc%2fpasswd", "/linked.txt", "/",
                             "/missing.js"}) {
        const CurlReply reply = curl({"--path-as-is", url(path)});
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.body.find("secret"), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace room_test
