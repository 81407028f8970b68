/*
 * Checks how a reading document holds the volume on view with its window, cursor and generation,
 * and what it tells its listeners. A volume enters through show(), which resets window and cursor,
 * or through showStackVolume(), which swaps in another volume of the same stack and keeps both.
 * Either one raises the generation by one when it accepts a volume, and leaves the document as it
 * was when it refuses. The volumes come from two helpers, the second of which adds a stack to what
 * the first builds.
 */
#include "VLReadingDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A small volume placed in patient space: 4 x 3 x 2 voxels of 0.5, 0.5 and
// 2 mm from (10, 20, 30), axial.
VLOpenedVolume smallVolume()
{
    auto volume = std::make_shared<VLData>();
    volume->setWidth(4);
    volume->setHeight(3);
    volume->setDepth(2);
    volume->setCellspaceX(0.5f);
    volume->setCellspaceY(0.5f);
    volume->setCellspaceZ(2.0f);
    volume->setOrigin({10.0, 20.0, 30.0});
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    // Room for 24 voxels at two bytes a sample. The contents are not set, because these tests look
    // at placement, window and bookkeeping, not at samples.
    volume->setData(VLBytes::allocate(4 * 3 * 2 * 2));
    VLOpenedVolume opened;
    opened.volume = std::move(volume);
    opened.window = {40, 400, 2};
    opened.slices = 2;
    return opened;
}

} // namespace

TEST(ReadingDocument, StartsOnTheSampleVolumeAtItsWindow)
{
    const VLReadingDocument document(VLVolumeSource::sample());
    ASSERT_TRUE(document.volume());
    EXPECT_EQ(document.volume()->depth(), 463u);
    EXPECT_EQ(document.window().wl, 738);
    EXPECT_EQ(document.window().ww, 1384);
    // The volume a document starts with does not count as shown: the generation stays 0 until a
    // show() is accepted.
    EXPECT_EQ(document.generation(), 0u);
}

TEST(ReadingDocument, ShowingAVolumeReplacesItsWindowAndCentresTheCursor)
{
    VLReadingDocument document(VLVolumeSource::sample());
    std::vector<VLReadingDocument::Change> heard;
    document.addListener([&](VLReadingDocument::Change change) { heard.push_back(change); });
    // Moves the window away from its starting values first, so the checks below can tell that
    // show() put the new volume's own window in place.
    document.setWindow(100, 200);
    ASSERT_TRUE(document.show(smallVolume()));
    EXPECT_EQ(document.volume()->width(), 4u);
    EXPECT_EQ(document.window().wl, 40);
    EXPECT_EQ(document.window().ww, 400);
    EXPECT_EQ(document.generation(), 1u);
    // Between the first and last voxel centres.
    EXPECT_DOUBLE_EQ(document.cursor().x, 10.75);
    // Rows are centred at 20, 20.5 and 21 and slices at 30 and 32, so the middles are 20.5 and 31.
    // Columns run from 10 to 11.5, which gives 10.75.
    EXPECT_DOUBLE_EQ(document.cursor().y, 20.5);
    EXPECT_DOUBLE_EQ(document.cursor().z, 31.0);
    // The Window entry comes from setWindow() above. show() itself tells one Volume change,
    // although the window and the cursor change with it, so a listener has to refresh both on
    // Volume.
    EXPECT_EQ(heard, (std::vector{VLReadingDocument::Change::Window, VLReadingDocument::Change::Volume}));
}

TEST(ReadingDocument, RefusesAResultWithoutVolumeAndTellsNobody)
{
    VLReadingDocument document(VLVolumeSource::sample());
    int told = 0;
    document.addListener([&](VLReadingDocument::Change) { ++told; });
    EXPECT_FALSE(document.show(VLOpenedVolume{}));
    EXPECT_EQ(document.volume()->depth(), 463u);
    EXPECT_EQ(document.generation(), 0u);
    // Nothing changes either when a window or cursor is set to what it is.
    document.setWindow(document.window().wl, document.window().ww);
    document.setCursor(document.cursor());
    EXPECT_EQ(told, 0);
}

TEST(ReadingDocument, AListenerRemovedWhileTellingIsNotToldAgain)
{
    VLReadingDocument document;
    int second = 0;
    int secondId = 0;
    // The lambda holds secondId by reference and reads it when it runs, so it sees the id assigned
    // on the next line and not the 0 from the declaration.
    document.addListener([&](VLReadingDocument::Change) { document.removeListener(secondId); });
    secondId = document.addListener([&](VLReadingDocument::Change) { ++second; });
    document.setCursor({1.0, 2.0, 3.0});
    EXPECT_EQ(second, 0);
    // The position differs from the last one because an unchanged cursor tells nobody. This round
    // also removes an id that is already gone, which must do no harm.
    document.setCursor({4.0, 5.0, 6.0});
    EXPECT_EQ(second, 0);
}

namespace {

// Volume index of a stack of three phases.
VLOpenedVolume phaseOf(const std::string &seriesUID, size_t stackIndex, size_t index)
{
    VLOpenedVolume opened = smallVolume();
    VLStack stack;
    stack.seriesUID = seriesUID;
    stack.index = stackIndex;
    stack.volumeCount = 3;
    stack.volumeAxis = VLStack::VolumeAxis::Phase;
    // Each call makes a VLStack of its own, so two phases never share a pointer. The document has
    // to recognise the same stack by series UID and stack index.
    opened.stack = std::make_shared<const VLStack>(stack);
    opened.volumeIndex = index;
    return opened;
}

} // namespace

TEST(ReadingDocument, AnotherVolumeOfTheStackKeepsTheWindowAndTheCursor)
{
    VLReadingDocument document;
    ASSERT_TRUE(document.show(phaseOf("1.2", 0, 0)));
    document.setWindow(100, 200);
    // Neither this point nor the window above is what show() would set: the centre is (10.75,
    // 20.5, 31) and the window 40/400. A swap that reset them would therefore be noticed.
    document.setCursor({11.0, 21.0, 30.0});
    std::vector<VLReadingDocument::Change> heard;
    document.addListener([&](VLReadingDocument::Change change) { heard.push_back(change); });

    ASSERT_TRUE(document.showStackVolume(phaseOf("1.2", 0, 1)));
    EXPECT_EQ(document.opened().volumeIndex, 1u);
    EXPECT_EQ(document.window().wl, 100);
    EXPECT_EQ(document.window().ww, 200);
    EXPECT_EQ(document.cursor(), glm::dvec3(11.0, 21.0, 30.0));
    EXPECT_EQ(document.generation(), 2u);
    EXPECT_EQ(heard, (std::vector{VLReadingDocument::Change::StackVolume}));
}

// Each volume of a rescaled stack may store its samples through a map of its
// own: the window keeps its level and width in the file's units.
TEST(ReadingDocument, AnotherVolumeKeepsTheWindowInTheFilesUnits)
{
    // Gives one phase whose samples are read through the given slope and intercept. The map is set
    // on a copy of the volume, which then takes the original's place.
    const auto withMap = [](size_t index, VLValueMap map) {
        VLOpenedVolume opened = phaseOf("1.2", 0, index);
        auto volume = std::make_shared<VLData>(*opened.volume);
        volume->setValueMap(map);
        opened.volume = std::move(volume);
        return opened;
    };
    VLReadingDocument document;
    ASSERT_TRUE(document.show(withMap(0, {2.0, 100.0})));
    document.setWindow(50, 40); // 80 wide about 200 in the file's units
    ASSERT_TRUE(document.showStackVolume(withMap(1, {4.0, -100.0})));
    // The level 50 means 2 × 50 + 100 = 200 in the file's units, and the new map stores 200 as
    // (200 + 100) / 4 = 75. The width has no intercept to take off: 80 / 4 = 20.
    EXPECT_EQ(document.window().wl, 75);
    EXPECT_EQ(document.window().ww, 20);
    ASSERT_TRUE(document.showStackVolume(withMap(2, {4.0, -100.0})));
    EXPECT_EQ(document.window().wl, 75) << "the same map: nothing to carry over";
    EXPECT_EQ(document.window().ww, 20);
}

TEST(ReadingDocument, AVolumeOfAnotherStackNeedsShow)
{
    struct Case {
        const char *name;
        VLOpenedVolume opened;
    };
    // Series and stack index match the stack on view here, so the missing volume alone must be
    // reason enough to refuse.
    VLOpenedVolume empty = phaseOf("1.2", 0, 1);
    empty.volume.reset();
    VLOpenedVolume unstacked = smallVolume();
    const Case cases[] = {
        {"another series", phaseOf("1.3", 0, 1)},
        {"another stack of the series", phaseOf("1.2", 1, 1)},
        {"no volume", empty},
        {"no stack", unstacked},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh document, so one that is wrongly accepted cannot change the
        // outcome of the next.
        VLReadingDocument document;
        ASSERT_TRUE(document.show(phaseOf("1.2", 0, 0)));
        EXPECT_FALSE(document.showStackVolume(c.opened)) << c.name;
        EXPECT_EQ(document.opened().volumeIndex, 0u) << c.name;
        EXPECT_EQ(document.generation(), 1u) << c.name;
    }
}
