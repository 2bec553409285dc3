// The test scene: lamp blocks on a grid, written with the MAG encoder.
#include "fixture_scene.h"

#include <cstdio>
#include <fstream>

#include "magload/mag_encoder.h"

namespace fixture {
namespace {

constexpr int kBlock = 6;
constexpr int kLampColour = 9;   // intensity bit + blue plane
constexpr int kBackground = 1;   // same blue, intensity bit clear

std::vector<Lamp> MakeLamps() {
    // Gives 44 numbers: 101 to 107 up to 501 to 507 for the digits' segments, then 1 to 9.
    std::vector<int> numbers;
    for (int digit = 1; digit <= 5; ++digit) {
        for (int segment = 1; segment <= 7; ++segment) numbers.push_back(100 * digit + segment);
    }
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9}) numbers.push_back(n);
    std::vector<Lamp> lamps;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        // For k = 43 this is column 3, row 2, so the seed lands at (103, 101).
        const int column = static_cast<int>(k % 20), row = static_cast<int>(k / 20);
        // Blocks straddle tile borders on purpose: a lamp may span several tiles.
        lamps.push_back({numbers[k], 13 + 30 * column, 21 + 40 * row});
    }
    return lamps;
}

}  // namespace

const std::vector<Lamp>& PanelLamps() {
    // Built once on the first call, so the returned reference stays valid and the order never
    // changes.
    static const std::vector<Lamp> lamps = MakeLamps();
    return lamps;
}

Lamp FindLamp(int number) {
    for (const Lamp& lamp : PanelLamps()) {
        if (lamp.number == number) return lamp;
    }
    return {number, -1, -1};
}

bool WriteScene(const std::string& dir, std::string& error) {
    mag::IndexedImage image;
    image.pixels.assign(640 * 400, kBackground);
    auto fill = [&](int x0, int y0) {
        for (int y = y0; y < y0 + kBlock; ++y) {
            for (int x = x0; x < x0 + kBlock; ++x) image.pixels[y * 640 + x] = kLampColour;
        }
    };
    // The seed is two pixels in from the block's top left corner: seed (13, 21) fills x 11 to 16
    // and y 19 to 24.
    for (const Lamp& lamp : PanelLamps()) fill(lamp.x - 2, lamp.y - 2);
    // Drawn like a lamp but left out of PanelLamps(), so the hot-spot loop below writes no line
    // for it.
    fill(kDecorationX - 2, kDecorationY - 2);
    image.palette[kBackground] = {4, 0, 0};
    image.palette[kLampColour] = {15, 3, 3};
    if (!mag::write_mag_file(dir + "/zeltavin.mag", image, "timer panel test scene", error)) return false;

    std::ofstream hsp(dir + "/zeltavin.hsp");
    for (const Lamp& lamp : PanelLamps()) hsp << lamp.number << ' ' << lamp.x << ' ' << lamp.y << '\n';
    // Closing flushes the buffered lines, so a late write failure is seen by the test that
    // follows.
    hsp.close();
    if (!hsp) {
        error = "cannot write " + dir + "/zeltavin.hsp";
        return false;
    }
    return true;
}

}  // namespace fixture
