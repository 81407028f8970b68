#include "RenderFixtures.h"
#include "VLTextureFit.h"

#include <gtest/gtest.h>

// What the multi-planar panes and 3D upload, decided without a GPU.
TEST(TextureFit, DrawsWholeReducedOrNotAtAll)
{
    const auto small = makeVolume(4, 4, 4, [](auto, auto, auto) { return int16_t(7); });
    const auto deep = makeVolume(4, 4, 600, [](auto, auto, auto) { return int16_t(7); });
    auto shortBuffer = std::make_shared<VLData>(*small);
    shortBuffer->setDepth(5);

    const VLTextureFit whole = VLTextureFit::fit(small, 2048, 1 << 20, "reformatted");
    EXPECT_EQ(whole.drawn, small); // the volume itself, not a copy
    EXPECT_TRUE(whole.notice.empty());

    const VLTextureFit reduced = VLTextureFit::fit(deep, 256, 0, "reformatted");
    ASSERT_TRUE(reduced.drawn);
    EXPECT_EQ(reduced.drawn->depth(), 200u);
    EXPECT_EQ(reduced.notice, "3D and MPR at 1/3 along z: 600 slices exceed this GPU's 256");
    // Made in runs of planes, every plane once, in order, each the mean of its three.
    uint64_t next = 0;
    bool means = true;
    reduced.planes(
        [&](uint64_t first, uint64_t planes, const int16_t *samples) {
            EXPECT_EQ(first, next);
            next += planes;
            for (uint64_t i = 0; i < planes * 16; ++i)
                means = means && samples[i] == 7;
        },
        7 * 32);
    EXPECT_EQ(next, 200u);
    EXPECT_TRUE(means);

    // 4 × 4 × 600 × 2 bytes over a budget of 8 KiB: joined along z only.
    const VLTextureFit budgeted = VLTextureFit::fit(deep, 2048, 8192, "shown in 3D");
    ASSERT_TRUE(budgeted.drawn);
    EXPECT_LE(budgeted.drawn->width() * budgeted.drawn->height() * budgeted.drawn->depth() * 2, 8192u);

    const struct {
        std::shared_ptr<const VLData> volume;
        int64_t maxSide;
        const char *problem;
    } refused[] = {
        {small, 255, "The volume cannot be reformatted: this GPU takes 3D textures of at most 255 a side, fewer than "
                     "the 256 a volume needs."},
        {shortBuffer, 2048, "The volume cannot be reformatted: 4 x 4 x 5 samples in a buffer of 128 bytes."},
    };
    for (const auto &c : refused) {
        const VLTextureFit fitted = VLTextureFit::fit(c.volume, c.maxSide, 0, "reformatted");
        EXPECT_FALSE(fitted.drawn);
        EXPECT_EQ(fitted.problem, c.problem);
    }
}
