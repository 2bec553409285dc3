// Process start-up for the end-to-end tests (fork and exec, output into files).
#include "tests/morvisk/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "tools/common/png_image.h"

namespace morvisk_test {

RunResult run_headless(const std::string& program, const std::filesystem::path& dir,
                       const std::string& input, const std::vector<std::string>& args) {
    // Output goes to files rather than pipes, so a program that prints a lot cannot block while
    // the parent sits in waitpid.
    const std::filesystem::path out_file = dir / ".stdout";
    const std::filesystem::path err_file = dir / ".stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        // Everything after this resolves relative paths under dir, the output files and program
        // included, so callers pass absolute ones.
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        // _exit skips the exit handlers and stdio buffers copied from the test process; a failed
        // set-up shows up as status 127.
        if (out < 0 || err < 0 || in < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("PC98_DISPLAY", "headless", 1);
        setenv("PC98_CLOCK", "virtual", 1);
        setenv("PC98_INPUT", input.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    // A failed fork or a death by signal leaves status at -1; a program that exits with 124 gives
    // 124.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    // Read only after the wait, when the program has finished writing, then removed so dir keeps
    // just the program's own files.
    result.out = read_text(out_file);
    result.err = read_text(err_file);
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return result;
}

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false for a name already taken, which draws another number; other
    // failures throw.
    do {
        path_ = base / ("morvisk-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_snapshot(const std::filesystem::path& png) {
    pngio::Image image;
    std::string error;
    if (!pngio::read_png(png.string(), image, error) || !image.indexed || image.width != 640 ||
        image.height != 400) {
        return {};
    }
    return image.pixels;
}

std::string read_text(const std::filesystem::path& file) {
    // A file that cannot be opened yields an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace morvisk_test
