// Lighting and darkening lamps: tiles OR'ed into and cleared from plane 3.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "headless_graphics.h"
#include "lcdisp/lcdisp.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace {

// One 16 by 16 tile: addr is the byte offset of its top left corner in the plane, and rows that
// are not listed stay without mask bits.
struct TileSpec {
    std::uint16_t addr;
    std::vector<std::pair<int, std::uint16_t>> rows;  // row j -> mask word
};

// Builds one lamp on the heap. Deleting the head of a chain releases the nodes behind it, so the
// tests keep just the head in a unique_ptr and pass the others in as next.
MaskInfo* make_node(std::int16_t number, const std::vector<TileSpec>& tiles, MaskInfo* next = nullptr) {
    auto* node = new MaskInfo;
    node->number = number;
    node->size = static_cast<std::int16_t>(tiles.size());
    // The braces zero all mask words, which the rows left out of the specs rely on.
    node->mask = tiles.empty() ? nullptr : new MaskData[tiles.size()]{};
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        node->mask[i].addr = tiles[i].addr;
        for (auto [j, word] : tiles[i].rows) node->mask[i].mask[j] = word;
    }
    node->next = next;
    return node;
}

bool pixel_lit(int x, int y) { return testing_support::page_bit(0, 3, x, y); }

class LampSwitching : public testing_support::HeadlessGraphics {
protected:
    std::uint8_t* plane3() { return graphics_plane(3); }
};

}  // namespace

// The low byte of a mask word is the left half of the tile row, highest bit first: 0x0080 lights
// pixel 0 and 0x0001 pixel 7, while 0x8000 lights pixel 8. A band is 16 rows of 80 bytes, so 1280
// * 2 + 2 * 3 is row 32, byte 6, which is x = 48.
TEST_F(LampSwitching, MaskWordBitsMapToTilePixels) {
    // Tile at column 3 of band 2: x0 = 48, top row 32.
    struct Case {
        std::uint16_t word;
        int lit_x;  // tile pixel that the word lights
    };
    const Case cases[] = {{0x0080, 0}, {0x0001, 7}, {0x8000, 8}, {0x0100, 15}};
    for (const Case& c : cases) {
        std::memset(plane3(), 0, kPlaneBytes);
        std::unique_ptr<MaskInfo> lamp(make_node(1, {{1280 * 2 + 2 * 3, {{5, c.word}}}}));
        MaskOn(lamp.get());
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(pixel_lit(48 + x, 32 + 5), x == c.lit_x) << std::hex << c.word << " x=" << x;
        EXPECT_FALSE(pixel_lit(48 + c.lit_x, 32 + 4));
    }
}

// Switching off clears mask bits and does not bring the picture back: byte 0 goes from 0xA5 to
// 0xFF and then to 0x00. The second tile is the last of the plane: 30798 + 15 * 80 is 31998, and
// the two bytes there take the low and the high half of 0x8001.
TEST_F(LampSwitching, OnAndOffTouchOnlyMaskBitsAndRepeatingChangesNothing) {
    std::memset(plane3(), 0xA5, kPlaneBytes);  // the picture's own plane-3 pixels
    std::unique_ptr<MaskInfo> lamp(make_node(7, {{0, {{0, 0xFFFF}, {15, 0x0F0F}}}, {30798, {{15, 0x8001}}}}));
    MaskOn(lamp.get());
    EXPECT_EQ(plane3()[0], 0xFF);
    EXPECT_EQ(plane3()[1], 0xFF);
    EXPECT_EQ(plane3()[80], 0xA5);  // row 1 of the tile has no mask bits
    EXPECT_EQ(plane3()[15 * 80], 0xAF);
    EXPECT_EQ(plane3()[15 * 80 + 1], 0xAF);
    EXPECT_EQ(plane3()[31998], 0xA5 | 0x01);
    EXPECT_EQ(plane3()[31999], 0xA5 | 0x80);
    // The whole plane is kept, so a change anywhere in it on the second call would show.
    std::vector<std::uint8_t> lit(plane3(), plane3() + kPlaneBytes);
    MaskOn(lamp.get());
    EXPECT_EQ(std::memcmp(lit.data(), plane3(), kPlaneBytes), 0);

    MaskOff(lamp.get());
    EXPECT_EQ(plane3()[0], 0x00);
    EXPECT_EQ(plane3()[15 * 80], 0xA0);
    EXPECT_EQ(plane3()[80], 0xA5);
    EXPECT_EQ(plane3()[31999], 0xA5 & 0x7F);
    std::vector<std::uint8_t> dark(plane3(), plane3() + kPlaneBytes);
    MaskOff(lamp.get());
    EXPECT_EQ(std::memcmp(dark.data(), plane3(), kPlaneBytes), 0);
    // Nothing but plane 3 is ever written.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(pc98::page_plane(0, k)[0], 0);
}

// Several nodes may carry one number, so the search must go on past the first match and past the
// node with number 3 in between. The chain is built from its tail, because each node needs the
// next one.
TEST_F(LampSwitching, SwitchingByNumberReachesEveryNodeWithThatNumber) {
    std::memset(plane3(), 0, kPlaneBytes);
    MaskInfo* c = make_node(10, {{1280 * 24, {{0, 0x00FF}}}});
    MaskInfo* b = make_node(3, {{2, {{0, 0xFFFF}}}}, c);
    std::unique_ptr<MaskInfo> chain(make_node(10, {{0, {{0, 0xFF00}}}}, b));
    MaskOnByNumber(chain.get(), 10);
    EXPECT_EQ(plane3()[0], 0x00);         // head, number 10: high byte of 0xFF00 is the right byte
    EXPECT_EQ(plane3()[1], 0xFF);
    EXPECT_EQ(plane3()[1280 * 24], 0xFF);  // tail, number 10
    EXPECT_EQ(plane3()[2], 0x00);          // number 3 untouched
    MaskOnByNumber(chain.get(), 4);        // no such lamp
    EXPECT_EQ(plane3()[2], 0x00);
    MaskOffByNumber(chain.get(), 10);
    EXPECT_EQ(plane3()[1], 0x00);
    EXPECT_EQ(plane3()[1280 * 24], 0x00);
}

// No count is kept of the lamps that share a pixel. Lamp 1 lights 0x01C0 and lamp 2 lies within it
// with 0x0180, so darkening lamp 2 leaves 0x0040 of lamp 1.
TEST_F(LampSwitching, SharedPixelsFollowTheLastSwitch) {
    std::memset(plane3(), 0, kPlaneBytes);
    MaskInfo* second = make_node(2, {{0, {{0, 0x0180}}}});
    std::unique_ptr<MaskInfo> chain(make_node(1, {{0, {{0, 0x01C0}}}}, second));
    MaskOnByNumber(chain.get(), 1);
    MaskOnByNumber(chain.get(), 2);
    MaskOffByNumber(chain.get(), 2);  // darkens the shared pixels though lamp 1 is lit
    EXPECT_EQ(read_plane_word(plane3()), 0x0040);
    MaskOnByNumber(chain.get(), 2);
    EXPECT_EQ(read_plane_word(plane3()), 0x01C0);
}

TEST_F(LampSwitching, AllOffClearsExactlyTheMaskBitsOfEveryLamp) {
    std::memset(plane3(), 0xFF, kPlaneBytes);
    MaskInfo* b = make_node(-5, {{82, {{3, 0x1234}}}});
    std::unique_ptr<MaskInfo> chain(make_node(9, {{0, {{0, 0x8001}}}}, b));
    MaskAllOff(chain.get());
    int cleared = 0;
    // The complement is widened to int, so the cast cuts it back to the eight bits of the byte
    // before the zeros are counted. Seven are expected: two from 0x8001 and five from 0x1234.
    for (int i = 0; i < kPlaneBytes; ++i) cleared += __builtin_popcount(static_cast<std::uint8_t>(~plane3()[i]));
    EXPECT_EQ(cleared, 2 + __builtin_popcount(0x1234));
    EXPECT_EQ(read_plane_word(plane3()), static_cast<std::uint16_t>(~0x8001));
    EXPECT_EQ(read_plane_word(plane3() + 82 + 3 * 80), static_cast<std::uint16_t>(~0x1234));
}

TEST_F(LampSwitching, NullAndEmptyInputsDoNothing) {
    // The pattern has both set and clear bits, so a stray switch in either direction would change
    // it.
    std::memset(plane3(), 0x3C, kPlaneBytes);
    MaskOn(nullptr);
    MaskOff(nullptr);
    MaskOnByNumber(nullptr, 1);
    MaskOffByNumber(nullptr, 1);
    MaskAllOff(nullptr);
    std::unique_ptr<MaskInfo> empty(make_node(1, {}));
    MaskOn(empty.get());
    MaskInfo with_bad_size;  // tiles present but a size of 0 or below switches nothing
    with_bad_size.size = -3;
    with_bad_size.number = 1;
    with_bad_size.mask = new MaskData[1]{{0, {0xFFFF}}};
    MaskOn(&with_bad_size);
    for (int i = 0; i < kPlaneBytes; ++i) ASSERT_EQ(plane3()[i], 0x3C);
}

TEST(MaskChain, DeletingTheHeadReleasesALongChainWithoutRecursion) {
    // A million nodes would overflow the stack with a recursive destructor.
    MaskInfo* head = nullptr;
    for (int i = 0; i < 1'000'000; ++i) {
        auto* node = new MaskInfo;
        node->size = 0;
        // The cast makes the numbers repeat after 65536 nodes, which does no harm as a chain may
        // hold a number more than once.
        node->number = static_cast<std::int16_t>(i);
        node->next = head;
        head = node;
    }
    // A stack overflow would end the program here, so getting past this line is the result.
    delete head;
    SUCCEED();
}
