/*
 * Turns a script and a supply name into environment settings and passes them to run(), which
 * collects the output and the exit status.
 */
#include "headless_run.h"

namespace testing_support {

std::vector<std::string> headless_env(const std::string& script, const std::string& power) {
    return {"PC98_DISPLAY=headless", "PC98_CLOCK=virtual", "PC98_INPUT=" + script, "PC98_POWER=" + power,
            "PC98_POWEROFF=log"};
}

Finished run_headless(const std::filesystem::path& program, const std::filesystem::path& dir,
                      const std::string& script, const std::vector<std::string>& args, const std::string& power) {
    Command command;
    command.argv = {program.string()};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    // These entries replace inherited ones of the same name, so the tester's own settings cannot
    // leak in.
    command.env = headless_env(script, power);
    command.cwd = dir;
    return run(command);
}

}  // namespace testing_support
