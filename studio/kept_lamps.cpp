// The studio's lamps kept between changes: see kept_lamps.h.
#include "studio/kept_lamps.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lcdisp/tile_walk.h"
#include "platform/graphics.h"

namespace studio {

namespace {

constexpr int kPixels = kScreenWidth * kScreenHeight;

bool pixel_set(const std::uint8_t* plane, int x, int y) { return (plane[kRowBytes * y + x / 8] >> (7 - x % 8)) & 1; }

}  // namespace

// One grown region: its tiles (null when it has too many), and whether it was grown from
// lamp colour, which makes it that colour's whole connected area.
struct KeptLamps::Region {
    std::unique_ptr<MaskInfo> tiles;
    unsigned id = 0;  // never given to another region, unlike its address
    bool lamp_colour = false;
    unsigned used_in = 0;      // the last build that used it
    int last_seed = -1;        // in that build, the last seed it is the region of
};

void KeptLamps::DropBorrowed::operator()(MaskInfo* node) const {
    node->mask = nullptr;
    node->next = nullptr;
    delete node;
}

KeptLamps::KeptLamps(const std::uint8_t* intensity)
    : intensity_(intensity), work_(kPlaneBytes), builder_(intensity, work_.data()), lamp_colour_owner_(kPixels, nullptr) {}

KeptLamps::~KeptLamps() = default;

KeptLamps::Region* KeptLamps::grow(int x, int y) {
    auto region = std::make_unique<Region>();
    region->id = ++region_count_;
    region->tiles.reset(builder_.build(x, y));
    region->lamp_colour = pixel_set(intensity_, x, y);
    Region* r = region.get();
    if (r->lamp_colour && r->tiles) {
        for_each_tile_pixel(*r->tiles, [&](int px, int py) { lamp_colour_owner_[py * kScreenWidth + px] = r; });
    }
    regions_.push_back(std::move(region));
    return r;
}

KeptLamps::Region* KeptLamps::region_of_seed(int x, int y) {
    const int at = y * kScreenWidth + x;
    Region*& kept = region_at_seed_[at];
    if (kept == nullptr) {
        // A pixel a region grown from lamp colour holds is lamp colour of that same area.
        Region* owner = lamp_colour_owner_[at];
        kept = owner != nullptr ? owner : grow(x, y);
    }
    return kept;
}

void KeptLamps::build(std::string_view hsp) {
    ++build_count_;
    nodes_.clear();
    region_of_lamp_.clear();
    seeds_.clear();
    pieces_.clear();

    hotspot::MemoryPieceReader reader(hsp);
    std::string_view piece;
    while (reader.next(piece)) {
        const hotspot::HotSpotLine line = hotspot::parse_hotspot_line(piece);
        const bool continuation = !pieces_.empty() && pieces_.back().line_number == reader.line_number();
        pieces_.push_back({reader.line_number(), line.status, continuation});
        if (line.status != hotspot::LineStatus::accepted) continue;
        Region* region = region_of_seed(line.x, line.y);
        region->used_in = build_count_;
        region->last_seed = static_cast<int>(seeds_.size());
        region_of_lamp_.push_back(region);
        if (!region->tiles) {
            seeds_.push_back({line.n, line.x, line.y, nullptr});
            break;  // the lines that remain are not processed
        }
        ChainNode node(new MaskInfo);
        node->size = region->tiles->size;
        node->mask = region->tiles->mask;
        node->number = static_cast<std::int16_t>(line.n);
        node->next = nodes_.empty() ? nullptr : nodes_.back().get();
        seeds_.push_back({line.n, line.x, line.y, node.get()});
        nodes_.push_back(std::move(node));
    }
    drop_unused_regions();
    paint_labels();
}

// Regions no seed uses any more go, so that what is kept follows the scene.
void KeptLamps::drop_unused_regions() {
    for (auto it = region_at_seed_.begin(); it != region_at_seed_.end();) {
        it = it->second->used_in == build_count_ ? std::next(it) : region_at_seed_.erase(it);
    }
    const auto unused = std::stable_partition(regions_.begin(), regions_.end(),
                                              [&](const std::unique_ptr<Region>& r) { return r->used_in == build_count_; });
    for (auto it = unused; it != regions_.end(); ++it) {
        const Region* r = it->get();
        if (r->lamp_colour && r->tiles) {
            for_each_tile_pixel(*r->tiles, [&](int px, int py) { lamp_colour_owner_[py * kScreenWidth + px] = nullptr; });
        }
    }
    regions_.erase(unused, regions_.end());
}

// Each region painted once, in the order of its last seed, so that a pixel two regions
// hold ends with the later seed's index, as painting every seed in order would leave it.
void KeptLamps::paint_labels() {
    labels_.assign(kPixels, -1);
    std::vector<const Region*> order;
    order.reserve(regions_.size());
    for (const std::unique_ptr<Region>& r : regions_)
        if (r->tiles) order.push_back(r.get());
    std::sort(order.begin(), order.end(), [](const Region* a, const Region* b) { return a->last_seed < b->last_seed; });
    for (const Region* r : order) {
        const auto label = static_cast<std::int16_t>(r->last_seed);
        for_each_tile_pixel(*r->tiles, [&](int x, int y) { labels_[y * kScreenWidth + x] = label; });
    }
}

// Two seeds have the same tiles exactly when they have the same kept region: a region
// holds its own seed's pixel, dark for a seed off the lamp colour, and lamp-colour seeds
// in one connected area share one region.
std::vector<lamp_check::Warning> KeptLamps::warnings() const {
    std::vector<std::size_t> region_of;
    region_of.reserve(seeds_.size());
    for (const Region* r : region_of_lamp_) region_of.push_back(r->id);
    return lamp_check::check_lamps(seeds_, intensity_, region_of);
}

// Lamp colour in no lamp depends only on which pixels the regions hold and on the numbers
// on each region, so one node for each region and number stands for all the seeds.
const std::vector<StrayArea>& KeptLamps::stray_areas() {
    struct Held {
        unsigned id;
        std::int16_t number;
        const Region* region;
    };
    std::vector<Held> held;
    held.reserve(seeds_.size());
    for (std::size_t i = 0; i < seeds_.size(); ++i)
        if (seeds_[i].node != nullptr) held.push_back({region_of_lamp_[i]->id, static_cast<std::int16_t>(seeds_[i].number), region_of_lamp_[i]});
    const auto before = [](const Held& a, const Held& b) { return a.id != b.id ? a.id < b.id : a.number < b.number; };
    const auto same = [](const Held& a, const Held& b) { return a.id == b.id && a.number == b.number; };
    std::sort(held.begin(), held.end(), before);
    held.erase(std::unique(held.begin(), held.end(), same), held.end());
    std::vector<std::pair<unsigned, std::int16_t>> key;
    key.reserve(held.size());
    for (const Held& h : held) key.emplace_back(h.id, h.number);
    if (stray_finds_ > 0 && key == stray_key_) return stray_;

    std::vector<ChainNode> distinct;
    distinct.reserve(held.size());
    for (const Held& h : held) {
        ChainNode node(new MaskInfo);
        node->size = h.region->tiles->size;
        node->mask = h.region->tiles->mask;
        node->number = h.number;
        node->next = distinct.empty() ? nullptr : distinct.back().get();
        distinct.push_back(std::move(node));
    }
    stray_ = find_stray_lamp_colour(intensity_, distinct.empty() ? nullptr : distinct.back().get());
    stray_key_ = std::move(key);
    ++stray_finds_;
    return stray_;
}

}  // namespace studio
