// A program of the build run to the end headless on the virtual clock, driven by an
// input script: the way the end-to-end tests see the panels.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

namespace testing_support {

// The platform settings of such a run: headless, virtual clock, `script` as the input,
// `power` ("ac" or "battery") as the supply, and a power-off request only logged.
std::vector<std::string> headless_env(const std::string& script, const std::string& power = "ac");

// Runs `program` with `args` in `dir` with those settings and waits for it.
Finished run_headless(const std::filesystem::path& program, const std::filesystem::path& dir,
                      const std::string& script, const std::vector<std::string>& args = {},
                      const std::string& power = "ac");

}  // namespace testing_support
