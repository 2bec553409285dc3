// The scene loader: opens graphics, draws the scene's picture on a hidden page, takes
// the lamps from its mask file or grows them from the seeds of its hot-spot file (and
// keeps them in the mask file), darkens every lamp and shows the picture.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "lcdisp/hotspot.h"
#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_build.h"
#include "magload/magload.h"
#include "platform/conio.h"
#include "platform/files.h"
#include "platform/graphics.h"

namespace {

// Shift_JIS: "Reading the data file failed."
constexpr const char* kPictureFailed =
    "\x83\x66\x81\x5b\x83\x5e\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xc7\x82\xdd"
    "\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\n";
// Shift_JIS: "There is no mask file, so it is being generated."
constexpr const char* kGenerating =
    "mask \x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x96\xb3\x82\xa2\x82\xcc\x82\xc5"
    "\x90\xb6\x90\xac\x82\xb5\x82\xdc\x82\xb7\n";

}  // namespace

bool draw_scene_picture(const SceneFiles& files) {
    // Page 1 is shown empty while the picture is drawn on page 0 out of sight.
    setactivepage(1);
    cleardevice();
    setvisualpage(1);
    setactivepage(0);
    return MagLoad(files.picture.c_str()) == 0;
}

bool read_hot_spots(const SceneFiles& files, std::vector<std::uint8_t>& bytes) {
    return pc98::read_regular_file(files.hot_spots.c_str(), hotspot::kMaxFileBytes, bytes) == pc98::ReadStatus::ok;
}

LampBuilder::LampBuilder(const std::uint8_t* src, std::uint8_t* dest) : src_(src), dest_(dest), clear_(false) {}

MaskInfo* LampBuilder::build(int x, int y) {
    if (!clear_) std::memset(dest_, 0, kPlaneBytes);
    const RegionBounds bounds = grow_region_in_clear_plane(dest_, src_, x, y);
    MaskInfo* r = buffer_to_mask_within(dest_, bounds);
    clear_ = r != nullptr;  // a successful cut clears every tile it took
    return r;
}

MaskInfo* build_chain_from_hot_spots(std::string_view hsp, const std::uint8_t* src, std::uint8_t* dest,
                                     HotSpotObserver observer, void* context) {
    MaskInfo* chain = nullptr;
    hotspot::MemoryPieceReader reader(hsp);
    std::string_view buff;
    LampBuilder lamps(src, dest);
    while (reader.next(buff)) {
        HotSpotOutcome outcome{reader.line_number(), hotspot::parse_hotspot_line(buff), nullptr};
        if (outcome.line.status != hotspot::LineStatus::accepted) {
            if (observer) observer(context, outcome);
            continue;
        }
        MaskInfo* r = lamps.build(outcome.line.x, outcome.line.y);
        if (r != nullptr) {
            r->number = outcome.line.n;
            r->next = chain;
            chain = r;
        }
        outcome.node = r;
        if (observer) observer(context, outcome);
        if (r == nullptr) break;  // the lines that remain are not processed
    }
    return chain;
}

MaskInfo* Mask(const char* filename) {
    const SceneFiles files = scene_files(filename);

    InitializeGraphics();
    cprintf("Now, Loading and Processing.\n");

    if (!draw_scene_picture(files)) {
        cprintf("%s", kPictureFailed);
        return nullptr;
    }

    MaskInfo* chain = LoadMask(files.mask.c_str());
    if (chain == nullptr) {
        cprintf("%s", kGenerating);
        std::vector<std::uint8_t> hsp;
        if (!read_hot_spots(files, hsp)) {
            cprintf("cannot open '%s'", files.hot_spots.c_str());
            return nullptr;
        }
        std::unique_ptr<std::uint8_t[]> src(new (std::nothrow) std::uint8_t[kPlaneBytes]);
        std::unique_ptr<std::uint8_t[]> dest(new (std::nothrow) std::uint8_t[kPlaneBytes]);
        if (!src || !dest) {
            cprintf("cannot allocate memory\n");
            std::exit(-1);
        }
        std::memcpy(src.get(), graphics_plane(3), kPlaneBytes);

        chain = build_chain_from_hot_spots(std::string_view(reinterpret_cast<const char*>(hsp.data()), hsp.size()),
                                           src.get(), dest.get());

        hsp = {};
        src.reset();
        dest.reset();
        SaveMask(chain, files.mask.c_str());
    }

    MaskAllOff(chain);
    clrscr();
    setvisualpage(0);
    return chain;
}
