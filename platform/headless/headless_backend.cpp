// The backend without a window: the display model alone, kept for snapshots and tests.
#include <thread>

#include "platform/backend.h"

namespace pc98 {
namespace {

class HeadlessBackend final : public Backend {
public:
    bool open(std::string&) override { return true; }
    void close() override {}
    void poll() override {}
    void wait(std::chrono::steady_clock::time_point until) override { std::this_thread::sleep_until(until); }
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace pc98
