// The step procedure against a chain built by hand: the sign of an entry, lamp 0, and
// indices outside the table.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "lcdisp/lcdisp.h"
#include "morvisk/sequence.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace {

class StepTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc98::use_headless_machine();
        InitializeGraphics();
        // One full tile per lamp, each in a column of its own in the top band.
        const std::int16_t numbers[] = {0, 10, -10, 50, 9};
        for (std::size_t k = 0; k < std::size(numbers); ++k) {
            auto* node = new MaskInfo;
            node->number = numbers[k];
            node->size = 1;
            node->mask = new MaskData[1];
            node->mask[0].addr = static_cast<std::uint16_t>(2 * k);
            for (auto& word : node->mask[0].mask) word = 0xFFFF;
            node->next = chain_;
            chain_ = node;
        }
    }
    void TearDown() override {
        delete chain_;
        Terminate();
    }
    // Whether the tile of the k-th lamp (in the order above) is lit.
    static bool lit(int k) {
        const std::uint8_t* plane = graphics_plane(3);
        return read_plane_word(plane + 2 * k) == 0xFFFF && read_plane_word(plane + 2 * k + 1200) == 0xFFFF;
    }
    MaskInfo* chain_ = nullptr;
};

TEST_F(StepTest, PositiveAndZeroEntriesLightNegativeEntriesDarken) {
    MaskOnOffSequence(chain_, 7);  // 0
    EXPECT_TRUE(lit(0));
    MaskOnOffSequence(chain_, 16);  // 10
    EXPECT_TRUE(lit(1));
    EXPECT_FALSE(lit(2)) << "lamp -10 lit by the step for lamp 10";
    MaskOnByNumber(chain_, -10);
    MaskOnOffSequence(chain_, 17);  // -10 darkens lamp 10, never lamp -10
    EXPECT_FALSE(lit(1));
    EXPECT_TRUE(lit(2));
    MaskOnOffSequence(chain_, 38);  // 50
    EXPECT_TRUE(lit(3));
    MaskOnOffSequence(chain_, 15);  // 9
    MaskOnOffSequence(chain_, 20);  // -9
    EXPECT_FALSE(lit(4));
}

TEST_F(StepTest, IndicesOutsideTheTableChangeNothing) {
    MaskOnByNumber(chain_, 10);
    std::vector<std::uint8_t> before(graphics_plane(3), graphics_plane(3) + kPlaneBytes);
    for (int i : {-1, 50, 51, 1000, INT_MIN, INT_MAX}) {
        MaskOnOffSequence(chain_, i);
        EXPECT_EQ(std::memcmp(before.data(), graphics_plane(3), kPlaneBytes), 0) << "index " << i;
    }
}

}  // namespace
