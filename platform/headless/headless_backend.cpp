// The backend without a display: the display model alone, for scripted runs, tools and
// tests. (Snapshots are the machine's, taken the same way on every backend.)
#include <condition_variable>
#include <mutex>

#include "backend.h"

namespace pc98 {
namespace {

class HeadlessBackend final : public Backend {
public:
    // Nobody watches: a spent script ends the run, and the machine is never switched off
    // unless asked for.
    BackendTraits traits() const override {
        return {.watched = false, .holds_failure = false, .default_power_off = PowerOffAction::log,
                .waits_unopened = true, .terminal_keys_when_closed = false};
    }
    bool open(std::string&) override { return true; }
    void close() override {}
    void poll() override {}
    void wait(std::chrono::steady_clock::time_point until) override {
        std::unique_lock lock(mutex_);
        woken_.wait_until(lock, until, [this] { return wake_pending_; });
        wake_pending_ = false;
    }
    void wake() override {
        {
            std::lock_guard lock(mutex_);
            wake_pending_ = true;
        }
        woken_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_pending_ = false;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(Machine&) { return std::make_unique<HeadlessBackend>(); }

}  // namespace pc98
