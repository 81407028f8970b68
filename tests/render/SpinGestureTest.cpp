// The 3D view's spin after the left button lets go, without a GPU: driven by
// event timestamps alone.

#include "VLSpinGesture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A drag of four 12-pixel steps 10 ms apart from t = 1000, then a release.
VLSpinGesture dragThenRelease(uint64_t releaseAt)
{
    // Each step is 12 pixels in 10 ms, so 1.2 px/ms, and the last comes at 1040. Only the wait
    // from there to releaseAt differs between callers.
    VLSpinGesture spin;
    spin.pressed(1000);
    for (uint64_t t = 1010; t <= 1040; t += 10)
        spin.moved(t, 12.0, 0.0);
    spin.released(releaseAt);
    return spin;
}

VLMouseDeltas turning()
{
    // Unequal values of opposite sign, so that swapped axes or a lost sign would show.
    VLMouseDeltas deltas;
    deltas.deltaX = 12;
    deltas.deltaY = -3;
    return deltas;
}

} // namespace

// The wait since the last movement decides here, as the speed is the same in each case: up to and
// including flickWindowMs the picture spins on, one millisecond later it rests.
TEST(SpinGesture, ReleaseTellsRestFromAFlick)
{
    struct Case {
        const char *name;
        uint64_t releaseAt;
        bool spins;
    };
    const Case cases[] = {
        {"right after the last movement", 1045, true},
        {"at the end of the flick window", 1040 + uint64_t(VLSpinGesture::flickWindowMs), true},
        {"just past the flick window", 1041 + uint64_t(VLSpinGesture::flickWindowMs), false},
        {"held still for two seconds", 3040, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VLSpinGesture spin = dragThenRelease(c.releaseAt);
        EXPECT_EQ(spin.spinning(), c.spins);
        EXPECT_FALSE(spin.dragging());
        // At rest: one full-quality frame, and the drag no longer turns anything.
        EXPECT_EQ(spin.takeFullFrameRequest(), !c.spins);
        // Taking the request clears it, so a second call finds none.
        EXPECT_FALSE(spin.takeFullFrameRequest());
        const VLMouseDeltas frame = spin.frameDeltas(turning());
        EXPECT_EQ(frame.deltaX, c.spins ? 12 : 0);
        EXPECT_EQ(frame.deltaY, c.spins ? -3 : 0);
    }
}

TEST(SpinGesture, SlowLastMovementDoesNotSpin)
{
    // The release follows 5 ms after the last movement, as in the spinning case above, so the
    // speed of that last step decides. The faster step before it, 20 pixels in 10 ms, does not
    // count.
    VLSpinGesture spin;
    spin.pressed(0);
    spin.moved(10, 20.0, 0.0);
    spin.moved(60, 1.0, 0.0); // 0.02 px/ms: a hand coming to rest
    EXPECT_FALSE(spin.released(65));
    EXPECT_TRUE(spin.takeFullFrameRequest());
}

TEST(SpinGesture, DragTurnsWhileHeldAndAPressStopsASpin)
{
    VLSpinGesture spin;
    EXPECT_EQ(spin.frameDeltas(turning()).deltaX, 0); // never pressed
    spin.pressed(0);
    EXPECT_EQ(spin.frameDeltas(turning()).deltaX, 12);
    // 30 pixels in 10 ms is 3 px/ms, and the release follows 5 ms later: a flick.
    spin.moved(10, 30.0, 0.0);
    ASSERT_TRUE(spin.released(15));
    spin.pressed(500);
    EXPECT_FALSE(spin.spinning());
    EXPECT_TRUE(spin.dragging());
    spin.stop(); // not spinning: nothing to settle
    EXPECT_FALSE(spin.takeFullFrameRequest());
}

TEST(SpinGesture, OtherValuesPassUntouched)
{
    // A gesture that was never pressed sets deltaX and deltaY to 0 but has to let zoom and the
    // right-drag values through.
    VLMouseDeltas deltas = turning();
    deltas.zoom = 2;
    deltas.rdragX = 4;
    deltas.rdragY = -1;
    const VLMouseDeltas frame = VLSpinGesture().frameDeltas(deltas);
    EXPECT_EQ(frame.zoom, 2);
    EXPECT_EQ(frame.rdragX, 4);
    EXPECT_EQ(frame.rdragY, -1);
}

TEST(SpinGesture, SpinGoesFullQualityOnceTheBudgetAllows)
{
    const double target = 50.0, stepFactor = 2.0;
    VLSpinGesture spin;
    EXPECT_TRUE(spin.fullQualitySpinFrame(target)); // nothing timed: one full frame tells
    struct Case {
        const char *what;
        double ms, scale, factor;
        bool full;
    };
    // The forecast for a full frame is ms / scale² × factor, as the pixel count goes with the
    // square of the scale: 1 ms at 0.25 gives 1 × 16 × 2 = 32 ms. The cases share one gesture and
    // the latest timing decides, so the 200 ms frame does not hold back the 40 ms one. Against a
    // target of 50 ms, 40 passes while 45 and 48 do not.
    const Case cases[] = {
        {"a full frame over budget", 200.0, 1.0, 1.0, false},
        {"a full frame within the margin", 40.0, 1.0, 1.0, true},
        {"a full frame beyond the margin", 45.0, 1.0, 1.0, false},
        {"a quarter-size reduced frame foretells 32 x its time", 1.0, 0.25, stepFactor, true},
        {"a half-size reduced frame of 6 ms foretells 48 ms", 6.0, 0.5, stepFactor, false},
        {"a reduced frame at full size foretells twice its time", 20.0, 1.0, stepFactor, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spin.frameTook(c.ms, c.scale, c.factor);
        EXPECT_EQ(spin.fullQualitySpinFrame(target), c.full);
    }
    // The 40 ms foretold by the last case stays in force, hence true.
    spin.frameTook(std::nan(""), 1.0, 1.0); // ignored
    EXPECT_TRUE(spin.fullQualitySpinFrame(target));
}
