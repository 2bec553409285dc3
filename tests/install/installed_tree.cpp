// Scratch installations and process runs for the installation tests.
#include "tests/install/installed_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace install_test {

Finished run(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
             const Environment& env, const Confinement& confinement) {
    morvisk_test::TempDir capture;
    const fs::path out_file = capture.path() / "stdout", err_file = capture.path() / "stderr";
    std::vector<std::string> env_text = {"PATH=/usr/bin:/bin"};
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_text = {program.string()};
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : arg_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (confinement.file_size_limit) {
            // A write beyond the limit fails with EFBIG instead of killing the process.
            signal(SIGXFSZ, SIG_IGN);
            const auto bytes = static_cast<rlim_t>(*confinement.file_size_limit);
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (confinement.as_user && (setgid(*confinement.as_user) != 0 || setuid(*confinement.as_user) != 0)) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Finished result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = morvisk_test::read_text(out_file);
    result.err = morvisk_test::read_text(err_file);
    return result;
}

Environment headless_env(const std::string& script) {
    return {{"PC98_DISPLAY", "headless"}, {"PC98_CLOCK", "virtual"}, {"PC98_POWER", "ac"},
            {"PC98_POWEROFF", "log"}, {"PC98_INPUT", script}};
}

InstalledTree::InstalledTree() {
    const Finished install = run(CMAKE_COMMAND, {"--install", LAMPPANEL_BINARY_DIR, "--prefix", "/usr"},
                                 dir_.path(), {{"DESTDIR", dir_.path().string()}});
    if (install.status != 0) error_ = "cmake --install failed: " + install.out + install.err;
}

e2e::LampPixels seeds_of(const fs::path& hotspot_file) {
    std::map<int, e2e::LampPixel> seeds;
    std::istringstream lines(morvisk_test::read_text(hotspot_file));
    int number = 0, x = 0, y = 0;
    while (lines >> number >> x >> y) seeds[number] = {x, y};
    return [seeds](int n) {
        auto found = seeds.find(n);
        return found == seeds.end() ? e2e::LampPixel{} : found->second;
    };
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace install_test
