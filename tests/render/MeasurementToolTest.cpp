/*
 * Drives the measuring tool with scripted pointer events on an axial pane and checks what it
 * makes, selects and drops. Events pass through play into press, move and release, which turn
 * pixels into points in patient space; finished measurements then appear in the tool's list, while
 * the one being drawn is held apart as pending. The tool keeps its list, selection and pending
 * measurement between calls, so the order of steps within a test matters. Positions are checked by
 * mapping the points back to pixels.
 */
#include "VLMeasurementTool.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An axial pane of a 100 × 100 × 10 volume of 0.5 mm voxels, 200 pixels
// square: one pixel per voxel side at zoom 1.
VLPaneMapping axialPane(double z = 2.25)
{
    // The centre is the middle of the voxel centres, which run from 0 to 99 × 0.5 = 49.5 mm in x
    // and y. For the ten slices the middle is 2.25, the default z; raising z by 0.5 moves one
    // slice on.
    VLPaneMapping pane;
    pane.frame.spacing = glm::dvec3(0.5);
    pane.frame.size = glm::u64vec3(100, 100, 10);
    pane.centre = glm::dvec3(24.75, 24.75, z);
    pane.viewport = glm::dvec2(200.0);
    return pane;
}

enum class Step { press, move, release };

// One pointer event in pane pixels. A move may also come after a release: that is the pointer
// hovering between the clicks of an angle.
struct Event {
    Step step;
    double x;
    double y;
};

// Can be called again on the same tool to carry on where the last events left it. Just the press
// is given the pane, so moves and releases belong to the pane of the press before them.
void play(VLMeasurementTool &tool, const VLPaneMapping &pane, const std::vector<Event> &events)
{
    for (const Event &e : events) {
        const glm::dvec2 pixel(e.x, e.y);
        if (e.step == Step::press)
            tool.press(pane, pixel);
        else if (e.step == Step::move)
            tool.move(pixel);
        else
            tool.release(pixel);
    }
}

// Where each point of a measurement lies on the pane.
std::vector<glm::dvec2> pixels(const VLMeasurement &m, const VLPaneMapping &pane)
{
    // The inverse of what the tool does on a press, so results can be compared with the pixels in
    // the script.
    std::vector<glm::dvec2> result;
    for (const glm::dvec3 &p : m.points)
        result.push_back(pane.pixelFromPatient(p));
    return result;
}

} // namespace

TEST(MeasurementTool, SequencesMakeTheirMeasurements)
{
    using K = VLMeasurementKind;
    const auto P = Step::press, M = Step::move, R = Step::release;
    struct Case {
        const char *name;
        K kind;
        std::vector<Event> events;
        std::vector<glm::dvec2> points; // empty: nothing made
    };
    // A length or ellipse needs a drag: a release one pixel from the press makes nothing. An angle
    // takes three clicks, or a drag that places the first two points followed by a click for the
    // third. The moves between clicks must leave no points of their own.
    const Case cases[] = {
        {"length drag", K::length, {{P, 20, 30}, {M, 50, 30}, {M, 80, 70}, {R, 80, 70}}, {{20, 30}, {80, 70}}},
        {"length click", K::length, {{P, 20, 30}, {R, 21, 30}}, {}},
        {"angle clicks", K::angle,
         {{P, 10, 10}, {R, 10, 10}, {M, 40, 40}, {P, 50, 50}, {R, 50, 50}, {M, 70, 60}, {P, 90, 10}, {R, 90, 10}},
         {{10, 10}, {50, 50}, {90, 10}}},
        {"angle drag then click", K::angle, {{P, 10, 10}, {M, 30, 30}, {R, 50, 50}, {M, 80, 20}, {P, 90, 10}, {R, 90, 10}},
         {{10, 10}, {50, 50}, {90, 10}}},
        {"ellipse drag", K::ellipse, {{P, 40, 40}, {M, 90, 60}, {R, 120, 80}}, {{40, 40}, {120, 80}}},
        {"ellipse click", K::ellipse, {{P, 40, 40}, {R, 40, 40}}, {}},
    };
    const VLPaneMapping pane = axialPane();
    for (const Case &c : cases) {
        VLMeasurementTool tool;
        tool.setKind(c.kind);
        play(tool, pane, c.events);
        // Holds for the abandoned clicks too: nothing may stay pending after them.
        EXPECT_FALSE(tool.drawing()) << c.name;
        if (c.points.empty()) {
            EXPECT_TRUE(tool.measurements().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(tool.measurements().size(), 1u) << c.name;
        const VLMeasurement &made = tool.measurements()[0];
        EXPECT_EQ(made.kind, c.kind) << c.name;
        EXPECT_TRUE(made.complete()) << c.name;
        const std::vector<glm::dvec2> at = pixels(made, pane);
        ASSERT_EQ(at.size(), c.points.size()) << c.name;
        // The tolerance allows for rounding on the way from pixels to millimetres and back.
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_LT(glm::length(at[i] - c.points[i]), 1e-6) << c.name << " point " << i;
        // A measurement just made becomes the selected one.
        EXPECT_EQ(tool.selected(), 0) << c.name;
    }
}

TEST(MeasurementTool, LengthIsInMillimetres)
{
    const VLPaneMapping pane = axialPane();
    VLMeasurementTool tool;
    // No kind is set, so this also shows that a new tool measures lengths. The drag is 80 pixels
    // long and level.
    play(tool, pane, {{Step::press, 20, 50}, {Step::move, 100, 50}, {Step::release, 100, 50}});
    ASSERT_EQ(tool.measurements().size(), 1u);
    EXPECT_NEAR(tool.measurements()[0].lengthMillimetres(), 80.0 * pane.millimetresPerPixel(), 1e-6);
}

TEST(MeasurementTool, EscapeDropsTheOneBeingDrawn)
{
    const VLPaneMapping pane = axialPane();
    VLMeasurementTool tool;
    tool.setKind(VLMeasurementKind::angle);
    play(tool, pane, {{Step::press, 10, 10}, {Step::release, 10, 10}, {Step::move, 30, 40}});
    ASSERT_TRUE(tool.drawing());
    // One point is placed and the second follows the pointer, so two are pending after a single
    // click and a move.
    EXPECT_EQ(tool.pending()->points.size(), 2u);
    EXPECT_TRUE(tool.cancel());
    EXPECT_FALSE(tool.drawing());
    // The result tells whether there was something to drop, so a second call gives false.
    EXPECT_FALSE(tool.cancel());
    EXPECT_TRUE(tool.measurements().empty());
}

TEST(MeasurementTool, PressNearAMeasurementSelectsItAndDeleteRemovesIt)
{
    const VLPaneMapping pane = axialPane();
    VLMeasurementTool tool;
    // Without a move in between, the release alone sets the end point.
    play(tool, pane, {{Step::press, 20, 50}, {Step::release, 100, 50}});
    play(tool, pane, {{Step::press, 20, 150}, {Step::release, 100, 150}});
    ASSERT_EQ(tool.measurements().size(), 2u);

    // Near the first one's middle: selects it, starts nothing.
    play(tool, pane, {{Step::press, 60, 53}, {Step::release, 60, 53}});
    // The press is 3 pixels below the line at y = 50. The second measurement was selected after
    // being drawn, so 0 here is a real change of selection.
    EXPECT_EQ(tool.selected(), 0);
    EXPECT_FALSE(tool.drawing());
    EXPECT_EQ(tool.measurements().size(), 2u);

    EXPECT_TRUE(tool.removeSelected());
    ASSERT_EQ(tool.measurements().size(), 1u);
    // After the removal the other measurement moves down to index 0. The selection is cleared
    // rather than left at 0, so a second delete does not remove it as well.
    EXPECT_EQ(tool.selected(), -1);
    EXPECT_FALSE(tool.removeSelected());
    EXPECT_NEAR(pixels(tool.measurements()[0], pane)[0].y, 150.0, 1e-6);

    // Far from everything: clears the selection and starts a new one.
    tool.select(0);
    tool.press(pane, glm::dvec2(150, 20));
    EXPECT_EQ(tool.selected(), -1);
    EXPECT_TRUE(tool.drawing());
}

TEST(MeasurementTool, OnlyMeasurementsThePaneShowsAreHit)
{
    const VLPaneMapping pane = axialPane();
    VLMeasurementTool tool;
    tool.setKind(VLMeasurementKind::ellipse);
    // The ellipse spans x from 40 to 120 and y from 40 to 80, so its right end is at (120, 60),
    // one pixel from the press tested first, and its middle at (80, 60).
    play(tool, pane, {{Step::press, 40, 40}, {Step::release, 120, 80}});
    ASSERT_EQ(tool.measurements().size(), 1u);
    // On the outline (the right end of the ellipse), not in its middle.
    EXPECT_TRUE(VLMeasurementTool::hit(tool.measurements(), pane, glm::dvec2(121, 60)));
    EXPECT_FALSE(VLMeasurementTool::hit(tool.measurements(), pane, glm::dvec2(80, 60)));
    // Two slices further the plane no longer shows it.
    EXPECT_FALSE(VLMeasurementTool::hit(tool.measurements(), axialPane(3.25), glm::dvec2(121, 60)));
}

TEST(MeasurementTool, ClearForgetsEverything)
{
    const VLPaneMapping pane = axialPane();
    VLMeasurementTool tool;
    // The last press is 40 pixels from the finished line, far enough to start a new one instead of
    // selecting it. The tool then holds both a finished and a pending measurement to clear.
    play(tool, pane, {{Step::press, 20, 50}, {Step::release, 100, 50}, {Step::press, 10, 10}});
    ASSERT_TRUE(tool.drawing());
    tool.clear();
    EXPECT_TRUE(tool.measurements().empty());
    EXPECT_FALSE(tool.drawing());
    EXPECT_EQ(tool.selected(), -1);
}

// Outside the measuring modes a click only selects: the measurement under
// it, or none, and never starts one.
TEST(MeasurementTool, PickSelectsWithoutDrawing)
{
    const VLPaneMapping pane = axialPane();
    VLMeasurementTool tool;
    tool.setKind(VLMeasurementKind::length);
    play(tool, pane, {{Step::press, 50, 100}, {Step::move, 150, 100}, {Step::release, 150, 100}});
    ASSERT_EQ(tool.measurements().size(), 1u);
    const struct {
        const char *name;
        double z;
        glm::dvec2 pixel;
        bool hit;
        int selected;
    } cases[] = {
        {"far from it", 2.25, {100, 180}, false, -1},
        {"on its line", 2.25, {100, 102}, true, 0},
        {"on another slice", 4.25, {100, 100}, false, -1},
    };
    // The cases share one tool and build on each other. The line is selected after being drawn, so
    // the first pick must clear that; the second selects it again, and the third must clear it
    // although the pixel is on the line, because the pane shows a plane 2 mm away.
    for (const auto &c : cases) {
        const VLPaneMapping shown = axialPane(c.z);
        EXPECT_EQ(tool.pick(shown, c.pixel), c.hit) << c.name;
        EXPECT_EQ(tool.selected(), c.selected) << c.name;
        EXPECT_FALSE(tool.drawing()) << c.name;
        EXPECT_EQ(tool.measurements().size(), 1u) << c.name;
    }
}

TEST(MeasurementTool, TheValueUnitReachesDrawnAndNewMeasurements)
{
    const VLPaneMapping pane = axialPane();
    VLMeasurementTool tool;
    tool.setKind(VLMeasurementKind::ellipse);
    play(tool, pane, {{Step::press, 20, 20}, {Step::move, 60, 50}, {Step::release, 60, 50}});
    ASSERT_EQ(tool.measurements().size(), 1u);
    EXPECT_EQ(tool.measurements()[0].valueUnit, "");
    // Setting the unit rewrites the measurements already made and is kept for those still to come,
    // so both are checked.
    tool.setValueUnit("HU");
    EXPECT_EQ(tool.measurements()[0].valueUnit, "HU");
    // Drawn well away from the first ellipse, as a press near its outline would select that one
    // and start nothing.
    play(tool, pane, {{Step::press, 100, 100}, {Step::move, 140, 130}, {Step::release, 140, 130}});
    ASSERT_EQ(tool.measurements().size(), 2u);
    EXPECT_EQ(tool.measurements()[1].valueUnit, "HU");
}

TEST(MeasurementTool, TheSuvFactorReachesDrawnAndNewMeasurements)
{
    const VLPaneMapping pane = axialPane();
    VLMeasurementTool tool;
    tool.setKind(VLMeasurementKind::ellipse);
    play(tool, pane, {{Step::press, 20, 20}, {Step::move, 60, 50}, {Step::release, 60, 50}});
    ASSERT_EQ(tool.measurements().size(), 1u);
    // Before a factor is set there is none at all, rather than a factor of 1 or 0.
    EXPECT_FALSE(tool.measurements()[0].suvFactor);
    tool.setSuvFactor(0.002);
    EXPECT_EQ(tool.measurements()[0].suvFactor, 0.002);
    play(tool, pane, {{Step::press, 100, 100}, {Step::move, 140, 130}, {Step::release, 140, 130}});
    ASSERT_EQ(tool.measurements().size(), 2u);
    EXPECT_EQ(tool.measurements()[1].suvFactor, 0.002);
    // A volume that is not PET takes it away again.
    tool.setSuvFactor(std::nullopt);
    EXPECT_FALSE(tool.measurements()[0].suvFactor || tool.measurements()[1].suvFactor);
}
