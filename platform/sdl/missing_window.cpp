// The window of a build without SDL2, or whose window module is not where it is looked
// for, or whose module is not trusted: a window that never opens, and says why.
#include "missing_window.h"

#include <utility>

namespace pc98 {
namespace {

class MissingWindow final : public Backend {
public:
    explicit MissingWindow(std::string refusal) : refusal_(std::move(refusal)) {}

    // What the window would be, so that nothing else changes with the build.
    BackendTraits traits() const override {
        return {.watched = true, .holds_failure = false, .default_power_off = PowerOffAction::system,
                .waits_unopened = false, .terminal_keys_when_closed = true};
    }
    bool open(std::string& reason) override {
        reason = refusal_.empty() ? "this build has no window backend; set PC98_DISPLAY=headless"
                                  : "no window backend: " + refusal_ + "; set PC98_DISPLAY=headless";
        return false;
    }
    void close() override {}
    void poll() override {}
    void wait(std::chrono::steady_clock::time_point) override {}
    void wake() override {}

private:
    std::string refusal_;
};

}  // namespace

std::unique_ptr<Backend> make_missing_window_backend(const std::string& refusal) {
    return std::make_unique<MissingWindow>(refusal);
}

}  // namespace pc98
