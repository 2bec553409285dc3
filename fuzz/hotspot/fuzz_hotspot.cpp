// The hot-spot reader on arbitrary text, with no file: every piece lies inside the text
// and parses without reading past it, the pieces put together give the text back, and
// building the lamps from it against a fixed picture (from the first few lamps) keeps
// every node within the tile limits.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lcdisp/hotspot.h"
#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_build.h"

namespace {

constexpr int kMaxBuiltLamps = 2;

// A picture with lit blocks of several sizes, some larger than 199 tiles.
const std::vector<std::uint8_t>& source_plane() {
    static const std::vector<std::uint8_t> plane = [] {
        std::vector<std::uint8_t> p(32000, 0);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 80; ++x)
                if ((y / 24 + x / 6) % 3 == 0 || y > 300) p[80 * y + x] = static_cast<std::uint8_t>(0xFF >> (y % 3));
        return p;
    }();
    return plane;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string joined;
    hotspot::MemoryPieceReader memory(text);
    std::string_view piece;
    int accepted = 0;
    std::size_t build_bytes = size;  // the part the lamps are built from
    while (memory.next(piece)) {
        if (piece.empty() || piece.size() > hotspot::kPieceChars) std::abort();
        if (piece.data() < text.data() || piece.data() + piece.size() > text.data() + text.size()) std::abort();
        const hotspot::HotSpotLine line = hotspot::parse_hotspot_line(piece);
        if (line.status == hotspot::LineStatus::accepted) {
            if (line.x < 0 || line.x > 639 || line.y < 0 || line.y > 399) std::abort();
            if (++accepted == kMaxBuiltLamps) build_bytes = static_cast<std::size_t>(piece.data() + piece.size() - text.data());
        }
        joined += piece;
    }
    if (joined != text) std::abort();

    // Each lamp costs a scan of the whole plane: the first few show what a long file would.
    std::vector<std::uint8_t> dest(32000);
    std::unique_ptr<MaskInfo> chain(
        build_chain_from_hot_spots(text.substr(0, build_bytes), source_plane().data(), dest.data()));
    for (const MaskInfo* m = chain.get(); m != nullptr; m = m->next) {
        if (m->size < 1 || m->size > 199) std::abort();
        for (int i = 1; i < m->size; ++i)
            if (m->mask[i - 1].addr >= m->mask[i].addr || m->mask[i].addr > 30798) std::abort();
    }
    return 0;
}
