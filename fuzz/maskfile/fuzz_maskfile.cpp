// The mask-file parser on arbitrary bytes, with no file: whatever the bytes hold, it
// returns a chain whose every tile lies inside the plane and holds a lamp pixel, or
// null, and reads nothing past the records of the chain.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <memory>
#include <span>

#include "lcdisp/lcdisp.h"
#include "lcdisp/mask_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mask_format::MaskError error = mask_format::MaskError::none;
    const std::unique_ptr<MaskInfo> chain = mask_format::parse_mask_file(std::span<const std::uint8_t>(data, size), error);
    if ((chain == nullptr) != (error != mask_format::MaskError::none)) std::abort();
    std::size_t bytes = 0;
    for (const MaskInfo* m = chain.get(); m != nullptr; m = m->next) {
        if (m->size < 0 || m->size > mask_format::kMaxTiles) std::abort();
        for (int i = 0; i < m->size; ++i) {
            if (m->mask[i].addr > mask_format::kMaxTileAddr) std::abort();
            if (std::all_of(std::begin(m->mask[i].mask), std::end(m->mask[i].mask), [](std::uint16_t w) { return w == 0; }))
                std::abort();  // a tile with no lamp pixel is no tile the writer stores
        }
        bytes += mask_format::kHeadBytes + mask_format::kTileBytes * static_cast<std::size_t>(m->size);
    }
    // A chain can only come from records that were all there, and the same bytes with
    // anything after the chain give the same chain.
    if (chain != nullptr && bytes > size) std::abort();
    if (chain != nullptr) {
        mask_format::MaskError again = mask_format::MaskError::none;
        const std::unique_ptr<MaskInfo> prefix = mask_format::parse_mask_file(std::span<const std::uint8_t>(data, bytes), again);
        if (prefix == nullptr) std::abort();
    }
    return 0;
}
