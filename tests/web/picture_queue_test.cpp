// The page's choice of what each animation frame draws (PictureQueue): the latest picture,
// skipping the ones passed on the way, unless a part of the picture came back to how it
// was, when each picture up to it gets a frame of its own. Pictures here are named by a
// letter; each is a mode band (15) and a digit band (5), or a palette.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "picture_queue.h"
#include "shown_frame.h"

namespace pc98 {
namespace {

constexpr int kModeBand = 15;
constexpr int kDigitBand = 5;

struct Look {
    int mode = 0, digit = 0, colour = 0;
};

// E and I: the two modes; the digit after it: the count shown (E1, I2, ...); P: E1 in
// another palette.
const std::map<std::string, Look> kPictures = {
    {"E0", {1, 0}}, {"E1", {1, 1}}, {"E2", {1, 2}}, {"I0", {2, 0}}, {"I1", {2, 1}}, {"I2", {2, 2}},
    {"I3", {2, 3}}, {"I4", {2, 4}}, {"P", {1, 1, 1}},
};

Picture picture(const std::string& name) {
    const Look& look = kPictures.at(name);
    Picture p;
    p.page[0][kModeBand * kBandRows * kRowBytes] = static_cast<std::uint8_t>(look.mode);
    p.page[1][kDigitBand * kBandRows * kRowBytes + 7] = static_cast<std::uint8_t>(look.digit);
    p.palette[3].red = static_cast<std::uint8_t>(look.colour);
    return p;
}

std::string name_of(const Picture& shown) {
    for (const auto& [name, look] : kPictures) {
        const Picture p = picture(name);
        if (p.page == shown.page && p.palette == shown.palette) return name;
    }
    return "?";
}

struct Case {
    const char* what;
    const char* shown;                // what the canvas shows at the start
    std::vector<std::string> events;  // a picture the program shows, or "|" for a frame
    std::vector<std::string> drawn;   // what the frames draw, in order
};

const Case kCases[] = {
    {"a falling count shows its latest picture at each frame", "I4", {"I3", "I2", "|", "I1", "I0", "|"}, {"I2", "I0"}},
    {"a start whose flicker falls between two frames", "E0", {"I0", "E0", "I0", "|", "|", "|"}, {"I0", "E0", "I0"}},
    {"a start whose flicker ends after a frame in it", "E0", {"I0", "|", "E0", "I0", "|", "|"}, {"I0", "E0", "I0"}},
    {"a flicker right after a count that moved", "I2", {"I1", "E1", "I1", "E1", "|", "|", "|", "|"}, {"I1", "E1", "I1", "E1"}},
    {"a flicker whose count moved before the frame", "I2", {"E1", "I1", "|", "|", "E1", "|"}, {"E1", "I1", "E1"}},
    {"a palette that comes back", "E1", {"P", "E1", "|", "|"}, {"P", "E1"}},
    {"no frame without a new picture", "E0", {"|", "I0", "|", "|"}, {"I0"}},
    {"a program faster than the frames keeps the newest", "E0",
     {"I0", "E0", "I0", "E0", "I1", "I2", "|", "|", "|", "|", "|"}, {"I0", "E0", "I0", "I2"}},
};

TEST(PictureQueue, EachFrameDrawsTheLatestOrEveryPictureUpToOneThatComesBack) {
    for (const Case& c : kCases) {
        PictureQueue queue;
        Picture shown = picture(c.shown);
        queue.shown(shown.page, shown.palette, shown.text);
        std::vector<std::string> drawn;
        for (const std::string& event : c.events) {
            if (event != "|") {
                const Picture p = picture(event);
                if (queue.is_new(p.page, p.palette, p.text)) queue.add(p.page, p.palette, p.text);
                continue;
            }
            if (const Picture* next = queue.take_next()) {
                drawn.push_back(name_of(*next));
                queue.shown(next->page, next->palette, next->text);
            }
        }
        EXPECT_EQ(drawn, c.drawn) << c.what;
    }
}

}  // namespace
}  // namespace pc98
