// The studio's lamps, kept from one change of the seeds to the next. A seed's region
// depends only on where the seed lies in the picture, so every region grown is kept and
// a change grows only the seeds that no kept region answers for: a seed on a pixel where
// a kept region was grown before, or on lamp colour that a kept lamp's region holds (a
// region grown from lamp colour is that colour's whole connected area). The chain, the
// seeds, the labels and the checks are then what a whole build of the same hot-spot text
// gives, node for node and in the same order, so the mask file written from them is too.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lcdisp/hotspot.h"
#include "lcdisp/lamp_check.h"
#include "lcdisp/lcdisp.h"
#include "lcdisp/scene_build.h"
#include "lcdisp/stray_lamp_colour.h"

namespace studio {

// What became of a hot-spot piece.
struct SkippedPiece {
    int line_number;
    hotspot::LineStatus status;
    bool continuation;  // a later piece of a line longer than 189 characters
};

class KeptLamps {
public:
    // Lamps grown through the intensity plane `intensity` (kPlaneBytes, kept by the caller
    // for as long as this is used). A new picture needs a new KeptLamps.
    explicit KeptLamps(const std::uint8_t* intensity);
    ~KeptLamps();
    KeptLamps(const KeptLamps&) = delete;
    KeptLamps& operator=(const KeptLamps&) = delete;

    // Reads the hot-spot text as the loader does and puts one node per accepted line at
    // the head of the chain, up to the first region over the tile limit, as
    // build_chain_from_hot_spots does; only seeds no kept region answers for are grown.
    void build(std::string_view hsp);

    // The chain as build_chain_from_hot_spots would give it (null while no lamp is built).
    const MaskInfo* chain() const { return nodes_.empty() ? nullptr : nodes_.back().get(); }
    // Every accepted seed in hot-spot order, with its node (null for the one over the limit).
    const std::vector<lamp_check::PlacedLamp>& seeds() const { return seeds_; }
    // Every piece, accepted or not, in order, up to where building stopped.
    const std::vector<SkippedPiece>& pieces() const { return pieces_; }
    // For each pixel, the index of the last seed whose region holds it, or -1.
    const std::vector<std::int16_t>& labels() const { return labels_; }
    // lamp_check::check_lamps of the seeds.
    std::vector<lamp_check::Warning> warnings() const;
    // find_stray_lamp_colour against the chain; found again only when the lamps' regions
    // or the numbers on them changed.
    const std::vector<StrayArea>& stray_areas();
    // How many times stray_areas() found them: unchanged, so are the areas.
    unsigned stray_finds() const { return stray_finds_; }

private:
    struct Region;
    // A node of the chain, its tiles borrowed from the region it was grown as.
    struct DropBorrowed {
        void operator()(MaskInfo* node) const;
    };
    using ChainNode = std::unique_ptr<MaskInfo, DropBorrowed>;

    Region* region_of_seed(int x, int y);
    Region* grow(int x, int y);
    void drop_unused_regions();
    void paint_labels();

    const std::uint8_t* intensity_;
    std::vector<std::uint8_t> work_;
    LampBuilder builder_;
    std::vector<std::unique_ptr<Region>> regions_;
    std::unordered_map<int, Region*> region_at_seed_;  // pixel index of a seed grown before
    std::vector<Region*> lamp_colour_owner_;           // for each pixel, the kept lamp-colour region holding it
    unsigned build_count_ = 0;
    unsigned region_count_ = 0;

    std::vector<ChainNode> nodes_;  // in hot-spot order; each links to the one before it
    std::vector<Region*> region_of_lamp_;  // for each seed, its region
    std::vector<lamp_check::PlacedLamp> seeds_;
    std::vector<SkippedPiece> pieces_;
    std::vector<std::int16_t> labels_;

    // What the stray areas were last found against: each region with the numbers on it.
    std::vector<std::pair<unsigned, std::int16_t>> stray_key_;
    std::vector<StrayArea> stray_;
    unsigned stray_finds_ = 0;
};

}  // namespace studio
