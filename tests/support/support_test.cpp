// The shared test helpers themselves: every other test trusts them to run a program as
// asked and to leave no folder behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using testing_support::Command;
using testing_support::Finished;

// The script is a single argument, so sh alone interprets its quotes, redirections and $$.
Command shell(const std::string& script) {
    Command command;
    command.argv = {"sh", "-c", script};
    return command;
}

TEST(Run, GivesTheInputAndCollectsBothStreamsAndTheStatus) {
    Command command = shell("cat; echo problem >&2; exit 3");
    // cat writes back while input is still arriving, so run must feed and drain together; sending
    // everything before reading would leave both sides blocked on full pipes.
    command.input = std::string(200000, 'x');  // more than a pipe holds at once
    const Finished r = testing_support::run(command);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, command.input);
    EXPECT_EQ(r.err, "problem\n");
    EXPECT_EQ(r.describe(), "exit status 3");
}

TEST(Run, ASignalATimeoutAndTooMuchOutputEndTheRun) {
    // $$ is the shell's own process id, so the child itself dies and has no exit status to give.
    Finished r = testing_support::run(shell("kill -9 $$"));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.signal, SIGKILL);

    Command slow = shell("sleep 20");
    slow.timeout = std::chrono::milliseconds(100);
    r = testing_support::run(slow);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, -1);
    // sleep prints nothing, so the timeout note is all that standard error holds.
    EXPECT_EQ(r.err, "(timed out after 100 ms)");

    Command endless;
    endless.argv = {"yes"};
    // yes never stops by itself: once reading ends at 1 << 20 = 1048576 bytes, a further write
    // meets a closed pipe and SIGPIPE. The size is checked as a minimum because the last read may
    // pass the limit.
    endless.max_output = 1 << 20;
    r = testing_support::run(endless);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_GE(r.out.size(), std::size_t{1} << 20);
}

TEST(Run, StandardOutputJoinedWithErrorsSentElsewhereOrClosed) {
    Command joined = shell("echo one; echo two >&2; echo three");
    joined.stderr_into_stdout = true;
    Finished r = testing_support::run(joined);
    EXPECT_EQ(r.out, "one\ntwo\nthree\n");
    EXPECT_EQ(r.err, "");

    testing_support::TempDir dir;
    Command to_file = shell("echo kept; echo said >&2");
    to_file.stdout_file = dir.file("out.txt");
    to_file.stderr_into_stdout = true;  // what is left of the stream is the errors
    r = testing_support::run(to_file);
    EXPECT_EQ(testing_support::read_text(dir.file("out.txt")), "kept\n");
    EXPECT_EQ(r.out, "said\n");

    // The first echo fails on the closed descriptor, which makes || run the second. The shell may
    // add its own message, hence a search and not an exact match.
    Command closed = shell("echo lost || echo refused >&2");
    closed.stdout_closed = true;
    r = testing_support::run(closed);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
}

TEST(Run, EnvironmentAndFolderAreTheCommandsOwn) {
    testing_support::TempDir dir;
    // ${NAME-unset} prints the word only when the variable does not exist; an empty one would
    // print nothing.
    Command command = shell("pwd; echo \"${LAMPPANEL_A-unset} ${HOME-unset}\"");
    command.env = {"LAMPPANEL_A=set"};
    command.unset = {"HOME"};
    command.cwd = dir.path();
    Finished r = testing_support::run(command);
    EXPECT_EQ(r.out, std::filesystem::canonical(dir.path()).string() + "\nset unset\n");

    Command clean;
    clean.argv = {"env"};
    clean.env = {"LAMPPANEL_A=set"};
    clean.clean_env = true;
    r = testing_support::run(clean);
    // The whole output is compared, so one inherited variable too many fails the test.
    EXPECT_EQ(r.out, "PATH=/usr/bin:/bin\nLAMPPANEL_A=set\n");

    Command missing;
    missing.argv = {"/nonexistent/program"};
    EXPECT_EQ(testing_support::run(missing).status, 127);
}

TEST(TempDir, RemovesItselfWithEverythingInItEvenWhenMadeReadOnly) {
    std::filesystem::path kept;
    {
        testing_support::TempDir dir("lamppanel-support");
        kept = dir.path();
        EXPECT_EQ(kept.filename().string().rfind("lamppanel-support-", 0), 0u) << kept;
        EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::others_all,
                  std::filesystem::perms::none);
        std::filesystem::create_directories(kept / "a" / "b");
        testing_support::write_text(kept / "a" / "b" / "c.txt", "c");
        // Without write permission on the folder its entries cannot be unlinked, so the destructor
        // has to restore that right first.
        std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        // Declared last, moved is destroyed first and removes the folder; dir then has an empty
        // path and does nothing.
        testing_support::TempDir moved = std::move(dir);
        EXPECT_EQ(moved.path(), kept);
        EXPECT_TRUE(dir.path().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempDir, TheProcessFolderIsOneAndMadeOnFirstUse) {
    const std::filesystem::path x = testing_support::temp_path("x"), y = testing_support::temp_path("y");
    EXPECT_EQ(x.parent_path(), y.parent_path());
    EXPECT_TRUE(std::filesystem::is_directory(x.parent_path()));
    EXPECT_EQ(x.filename(), "x");
}

}  // namespace
