/*
 * Checks the catalogue a reading document keeps beside the volume on view: a list of sources, each
 * a path with the stacks found there. setCatalogue() replaces the whole list, addSource() adds or
 * replaces one path, and removeStudy() takes one study out of one path. catalogue() gives the
 * stacks of the sources in order, which the tests read back as series UIDs. The last test brings
 * in volumes, to show that a closed study does not keep its samples in memory.
 */
#include "VLReadingDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The study and series UIDs go into the slice's header record as well as the stack, so both agree
// whichever of them the document compares.
VLStack stackOf(const std::string &study, const std::string &series)
{
    VLStack stack;
    stack.studyUID = study;
    stack.seriesUID = series;
    VLHeaderRecord slice;
    slice.studyUID = study;
    slice.seriesUID = series;
    stack.slices.push_back(slice);
    return stack;
}

VLOpenedVolume volumeOf(const std::string &study, const std::string &series)
{
    auto volume = std::make_shared<VLData>();
    volume->setWidth(2);
    volume->setHeight(2);
    volume->setDepth(1);
    volume->setData(VLBytes::allocate(2 * 2 * 2));
    VLOpenedVolume opened;
    opened.volume = std::move(volume);
    opened.window = {40, 400, 2};
    opened.stack = std::make_shared<const VLStack>(stackOf(study, series));
    return opened;
}

// Keeps the order of the catalogue, so comparing the result checks the order of the sources as
// well as what they hold.
std::vector<std::string> seriesListed(const VLReadingDocument &document)
{
    std::vector<std::string> uids;
    for (const VLStack &stack : document.catalogue())
        uids.push_back(stack.seriesUID);
    return uids;
}

} // namespace

TEST(StudyCatalogue, AddedPathsKeepTheirOwnStacksBesideTheFirst)
{
    VLReadingDocument document;
    int told = 0;
    // The comparison adds 1 for a Catalogue change and 0 for any other, so other kinds of change
    // do not disturb the count.
    document.addListener([&](VLReadingDocument::Change change) { told += change == VLReadingDocument::Change::Catalogue; });
    document.setCatalogue({"/a"}, {stackOf("A", "a1"), stackOf("A", "a2")});
    document.addSource("/b", {stackOf("B", "b1")});
    ASSERT_EQ(document.sources().size(), 2u);
    EXPECT_EQ(document.cataloguePaths(), (std::vector<std::filesystem::path>{"/a", "/b"}));
    EXPECT_EQ(seriesListed(document), (std::vector<std::string>{"a1", "a2", "b1"}));
    ASSERT_NE(document.sourceFor("/b"), nullptr);
    EXPECT_EQ(document.sourceFor("/b")->stacks.size(), 1u);
    EXPECT_EQ(document.sourceFor("/c"), nullptr);
    // Listing a path again replaces its stacks in place; nothing found drops it.
    document.addSource("/a", {stackOf("A", "a3")});
    // a3 takes the place where a1 and a2 stood, ahead of b1. Adding the path again at the end
    // would give b1 first.
    EXPECT_EQ(seriesListed(document), (std::vector<std::string>{"a3", "b1"}));
    document.addSource("/a", {});
    EXPECT_EQ(seriesListed(document), (std::vector<std::string>{"b1"}));
    // One for setCatalogue() and one for each of the three addSource() calls, including the last,
    // which only drops a path. Looking a source up tells nobody.
    EXPECT_EQ(told, 4);
    // A plain open replaces them all.
    document.setCatalogue({"/c"}, {stackOf("C", "c1")});
    EXPECT_EQ(document.cataloguePaths(), (std::vector<std::filesystem::path>{"/c"}));
    EXPECT_EQ(seriesListed(document), (std::vector<std::string>{"c1"}));
}

TEST(StudyCatalogue, ClosingAStudyRemovesOnlyItsStacks)
{
    VLReadingDocument document;
    // The stacks of study A stand on both sides of B's, so removing A has to pick out each match
    // and cannot cut one run from the list.
    document.setCatalogue({"/folder"}, {stackOf("A", "a1"), stackOf("B", "b1"), stackOf("A", "a2")});
    document.addSource("/other", {stackOf("C", "c1")});
    struct Case {
        std::filesystem::path path;
        std::string study;
        bool removed;
        std::vector<std::string> left;
    };
    // The cases run in order on one document, so each list is what the earlier removals left. Path
    // and study must both match: "/other" does not hold A, so that case changes nothing although
    // "/folder" has it.
    const Case cases[] = {
        {"/folder", "Z", false, {"a1", "b1", "a2", "c1"}},
        {"/nowhere", "A", false, {"a1", "b1", "a2", "c1"}},
        {"/other", "A", false, {"a1", "b1", "a2", "c1"}},
        {"/folder", "A", true, {"b1", "c1"}},
        {"/folder", "B", true, {"c1"}},
        {"/other", "C", true, {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.path.string() + " " + each.study);
        EXPECT_EQ(document.removeStudy(each.path, each.study), each.removed);
        EXPECT_EQ(seriesListed(document), each.left);
    }
    // A source goes away with its last stack; no path is left behind with nothing under it.
    EXPECT_TRUE(document.sources().empty());
    EXPECT_TRUE(document.cataloguePaths().empty());
}

// The catalogue holds headers only: once a closed study's volume is off view,
// nothing in the document keeps it in memory.
TEST(StudyCatalogue, AClosedStudysVolumeIsReleasedOnceAnotherIsShown)
{
    VLReadingDocument document;
    document.setCatalogue({"/a"}, {stackOf("A", "a1")});
    document.addSource("/b", {stackOf("B", "b1")});
    // A weak pointer watches the volume without keeping it alive, so it expires as soon as the
    // last real owner lets go.
    std::weak_ptr<const VLData> closed;
    {
        // The inner block ends the life of this local, and the move hands its volume over, so
        // afterwards the test holds no share of its own that would hide one kept by the document.
        VLOpenedVolume opened = volumeOf("A", "a1");
        closed = opened.volume;
        ASSERT_TRUE(document.show(std::move(opened)));
    }
    ASSERT_FALSE(closed.expired());
    ASSERT_TRUE(document.removeStudy("/a", "A"));
    // Showing B is what takes the closed study's volume off view. Had the catalogue or anything
    // else in the document kept a share, the pointer would not expire here.
    ASSERT_TRUE(document.show(volumeOf("B", "b1")));
    EXPECT_TRUE(closed.expired());
}
