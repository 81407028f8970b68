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
    EXPECT_EQ(document.generation(), 0u);
}

TEST(ReadingDocument, ShowingAVolumeReplacesItsWindowAndCentresTheCursor)
{
    VLReadingDocument document(VLVolumeSource::sample());
    std::vector<VLReadingDocument::Change> heard;
    document.addListener([&](VLReadingDocument::Change change) { heard.push_back(change); });
    document.setWindow(100, 200);
    ASSERT_TRUE(document.show(smallVolume()));
    EXPECT_EQ(document.volume()->width(), 4u);
    EXPECT_EQ(document.window().wl, 40);
    EXPECT_EQ(document.window().ww, 400);
    EXPECT_EQ(document.generation(), 1u);
    // Between the first and last voxel centres.
    EXPECT_DOUBLE_EQ(document.cursor().x, 10.75);
    EXPECT_DOUBLE_EQ(document.cursor().y, 20.5);
    EXPECT_DOUBLE_EQ(document.cursor().z, 31.0);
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
    document.addListener([&](VLReadingDocument::Change) { document.removeListener(secondId); });
    secondId = document.addListener([&](VLReadingDocument::Change) { ++second; });
    document.setCursor({1.0, 2.0, 3.0});
    EXPECT_EQ(second, 0);
    document.setCursor({4.0, 5.0, 6.0});
    EXPECT_EQ(second, 0);
}
