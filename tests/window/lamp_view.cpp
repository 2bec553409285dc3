// Reading lamp states and seven-segment digits off a window screenshot.
#include "lamp_view.h"

#include <sstream>

#include "platform/colour.h"
#include "hot_spots.h"
#include "magload/mag_encoder.h"
#include "seven_segment.h"

namespace window_test {
namespace {

std::uint32_t rgb_of(const pc98::Rgb4& c) {
    // Packed as 0xRRGGBB, the layout of the screenshot's pixels, so that lamp_state can compare
    // colours by plain equality.
    return std::uint32_t{pc98::to_8bit(c.red)} << 16 | std::uint32_t{pc98::to_8bit(c.green)} << 8 | pc98::to_8bit(c.blue);
}

const char* state_name(LampState s) { return s == LampState::lit ? "lit" : s == LampState::dark ? "dark" : "neither"; }

}  // namespace

// The pointers lead into this scene's own vector, so they hold only while the scene lives and its
// lamps are not added to or removed. Several lamps may share a number.
std::vector<const Lamp*> LampScene::numbered(int number) const {
    std::vector<const Lamp*> out;
    for (const auto& lamp : lamps)
        if (lamp.number == number) out.push_back(&lamp);
    return out;
}

std::optional<LampScene> load_lamp_scene(const std::filesystem::path& dir, const std::string& base,
                                         std::string& error) {
    mag::DecodedMag picture;
    auto mag_path = dir / (base + ".mag");
    if (!mag::read_mag_file(mag_path.string(), picture, error)) {
        // The reader's own reason is kept, with the path put in front of it.
        error = mag_path.string() + ": " + error;
        return std::nullopt;
    }
    const auto& image = picture.image;
    const auto seeds = testing_support::read_seeds(dir / (base + ".hsp"));
    if (!seeds) {
        error = "cannot read " + (dir / (base + ".hsp")).string();
        return std::nullopt;
    }
    LampScene scene;
    for (const testing_support::Seed& seed : *seeds) {
        Lamp lamp;
        lamp.number = seed.number, lamp.x = seed.x, lamp.y = seed.y;
        // Seeds are given in screen coordinates while the picture's pixels start at (x1, y1). With
        // x1 = 64, a seed at x = 100 reads column 36.
        int px = lamp.x - image.x1, py = lamp.y - image.y1;
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) {
            error = "lamp " + std::to_string(lamp.number) + ": seed outside the picture";
            return std::nullopt;
        }
        int index = image.pixels[static_cast<std::size_t>(py) * image.width + px];
        // Bit 3 of the colour index separates lit from dark. Index 5 and index 13 both give 13 for
        // lit and 5 for dark, so it does not matter in which state the picture shows the lamp.
        lamp.lit = rgb_of(image.palette[index | 8]);
        lamp.dark = rgb_of(image.palette[index & 7]);
        if (lamp.lit == lamp.dark) {
            error = "lamp " + std::to_string(lamp.number) + ": lit and dark colours are the same";
            return std::nullopt;
        }
        scene.lamps.push_back(lamp);
    }
    if (scene.lamps.empty()) {
        error = "no lamps in " + (dir / (base + ".hsp")).string();
        return std::nullopt;
    }
    return scene;
}

LampState lamp_state(const RgbImage& shot, const Lamp& lamp, int scale) {
    // Empty until the first pixel has been read; after that each further pixel must agree with it.
    std::optional<LampState> seen;
    for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
            // A lamp at (10,20) at scale 2 is read from window columns 20 and 21, rows 40 and 41.
            int x = lamp.x * scale + dx, y = lamp.y * scale + dy;
            // A shot too small to hold the whole block gives other, rather than a state judged
            // from part of it.
            if (x >= shot.width || y >= shot.height) return LampState::other;
            std::uint32_t c = shot.at(x, y);
            LampState s = c == lamp.lit ? LampState::lit : c == lamp.dark ? LampState::dark : LampState::other;
            if (s == LampState::other || (seen && *seen != s)) return LampState::other;
            seen = s;
        }
    }
    return seen.value_or(LampState::other);
}

LampState lamps_state(const RgbImage& shot, const LampScene& scene, int number, int scale) {
    std::optional<LampState> seen;
    for (const Lamp* lamp : scene.numbered(number)) {
        LampState s = lamp_state(shot, *lamp, scale);
        // The same rule as for the pixels of one lamp, one level up: a single unclear or
        // disagreeing lamp makes the whole number other.
        if (s == LampState::other || (seen && *seen != s)) return LampState::other;
        seen = s;
    }
    return seen.value_or(LampState::other);
}

std::string read_digits(const RgbImage& shot, const LampScene& scene, int scale) {
    // The shared reader asks for segments by lamp number; this callback answers from the
    // screenshot. An unclear lamp is passed on as unknown and not as dark, since a dark segment
    // could turn one digit into another.
    return testing_support::read_digits([&](int lamp) {
        const LampState s = lamps_state(shot, scene, lamp, scale);
        return s == LampState::lit ? testing_support::Segment::lit
               : s == LampState::dark ? testing_support::Segment::dark
                                      : testing_support::Segment::unknown;
    });
}

std::string lamp_mismatches(const RgbImage& shot, const LampScene& scene, int scale,
                            const std::vector<int>& lit, const std::vector<int>& dark) {
    std::ostringstream out;
    // Entries are joined on one line, for example "lamp 3 dark (wanted lit); ". A number that no
    // lamp in the scene has comes back as other, so it is reported as neither instead of passing
    // unnoticed.
    auto check = [&](int number, LampState wanted) {
        LampState s = lamps_state(shot, scene, number, scale);
        if (s != wanted) out << "lamp " << number << " " << state_name(s) << " (wanted " << state_name(wanted) << "); ";
    };
    for (int n : lit) check(n, LampState::lit);
    for (int n : dark) check(n, LampState::dark);
    return out.str();
}

}  // namespace window_test
