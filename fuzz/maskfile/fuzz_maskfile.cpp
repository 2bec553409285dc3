// LoadMask on arbitrary bytes: whatever the file holds, the reader returns a chain
// whose every tile lies inside the plane, or null, and reads nothing it should not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "lcdisp/lcdisp.h"

namespace {

const std::string& scratch_path() {
    static const std::string path = "/tmp/fuzz-maskfile-" + std::to_string(::getpid()) + ".msk";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(scratch_path().c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::unique_ptr<MaskInfo> chain(LoadMask(scratch_path().c_str()));
    std::size_t bytes = 0;
    for (const MaskInfo* m = chain.get(); m != nullptr; m = m->next) {
        if (m->size < 0 || m->size > 199) std::abort();
        for (int i = 0; i < m->size; ++i) {
            if (m->mask[i].addr > 30798) std::abort();
        }
        bytes += 12 + 34 * static_cast<std::size_t>(m->size);
    }
    // A chain can only come from records that were all there.
    if (chain != nullptr && bytes > size) std::abort();
    std::remove(scratch_path().c_str());
    return 0;
}
