// The volume slider of a stack with several volumes (a cardiac cine's phases),
// its keys and what stays when another volume comes on view.

#include "DicomFixture.h"
#include "MainWindowTest.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLCine.h"
#include "VLData.h"
#include "VLRenderer2D.h"
#include "VLSeriesBrowser.h"
#include "VLVolumeNames.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QTreeWidget>

#include <cstdio>

namespace {

// One side × side image at z whose samples all hold value.
void writeImage(const std::filesystem::path &path, double z, uint16_t value, std::map<DcmTagKey, std::string> texts,
                uint16_t side = 4)
{
    // The ramp's samples are overwritten with one value, so reading a single sample is enough to
    // tell which image is on view.
    DicomFixture image = DicomFixture::ramp(side, side);
    std::fill(image.words.begin(), image.words.end(), value);
    image.texts[DCM_Modality] = "MR";
    image.texts[DCM_StudyInstanceUID] = "1.2.3";
    image.texts[DCM_SeriesInstanceUID] = "1.2.3.9";
    image.texts[DCM_SeriesNumber] = "201";
    // Backslash separates the values of a multi-valued DICOM element. Rows run along x and columns
    // along y, so the slice normal is z and the third position value alone orders the slices.
    image.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    image.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(z);
    // Applied last, so a test's own texts replace the defaults above as well as adding to them.
    for (auto &[tag, text] : texts)
        image.texts[tag] = text;
    image.save(path);
}

// 2 positions × 3 phases 40 ms apart; the samples hold 100 × phase + position.
void writeCine(const std::filesystem::path &folder, uint16_t side = 4)
{
    int instance = 0;
    // Positions run fastest: instance 4 is phase 1, position 1 (both from 0), with sample 101, z 5
    // mm and trigger time 40 ms. Both positions recur in each phase, so position alone cannot tell
    // the phases apart.
    for (int phase = 0; phase < 3; ++phase)
        for (int position = 0; position < 2; ++position) {
            ++instance;
            writeImage(folder / ("IM" + std::to_string(instance)), 5.0 * position, uint16_t(100 * phase + position),
                       {{DCM_InstanceNumber, std::to_string(instance)}, {DCM_TriggerTime, std::to_string(40 * phase)}},
                       side);
        }
}

// The sample at voxel (0, 0) of the slice on screen (also when a film of
// the volumes draws it from another volume).
int shownSample(const ViewController2D &vc)
{
    // No slice gives -1, a value that no test here writes, so a wait for a sample keeps polling
    // until a slice is there.
    const std::optional<VLSliceBytes> slice = vc.renderer()->state().selectedSlice();
    return slice ? reinterpret_cast<const int16_t *>(slice->bytes)[0] : -1;
}

// The sample at voxel (0, 0) of the slice on view in the volume held whole.
int wholeVolumeSample(const ViewController2D &vc)
{
    const std::shared_ptr<const VLData> volume = vc.renderer()->vldata();
    // Slices lie one after another, so slice z starts z × width × height samples in: 147456 for
    // slice 1 of 384 × 384. This reads past any single slice the film puts on screen, so comparing
    // it with shownSample tells the two sources apart.
    const size_t at = size_t(vc.renderer()->selectedZ()) * volume->width() * volume->height();
    return reinterpret_cast<const int16_t *>(volume->data()->data())[at];
}

class VolumeSliderTest : public MainWindowTest {
protected:
    void openCine()
    {
        writeCine(dir.path());
        vc->openPath(QString::fromStdString(dir.path().string()));
        ASSERT_TRUE(waitFor([&] { return vc->volumeSlider()->isVisible(); }));
    }

    TempDir dir;
};

TEST_F(VolumeSliderTest, aCineShowsItsPhasesBesideTheSlices)
{
    openCine();
    EXPECT_EQ(vc->volumeLabel()->text(), QStringLiteral("Phase 1/3 · 0 ms"));
    EXPECT_EQ(vc->volumeSlider()->maximum(), 2);
    EXPECT_EQ(vc->renderer()->vldata()->depth(), 2u) << "the single view shows one phase's slices";
    EXPECT_EQ(vc->cine()->rate(), 25) << "phases play at the 40 ms between them";
}

TEST_F(VolumeSliderTest, anotherPhaseKeepsTheSliceAndTheWindow)
{
    openCine();
    vc->selectedZslider()->setValue(1);
    // An explicit window, so the later checks can tell a kept setting from one worked out anew for
    // the next phase.
    vc->applyWindow(123, 45);
    ASSERT_EQ(shownSample(*vc), 1);

    vc->nextVolumeAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return vc->volumeLabel()->text() == QStringLiteral("Phase 2/3 · 40 ms"); }));
    EXPECT_EQ(shownSample(*vc), 101);
    EXPECT_EQ(vc->renderer()->selectedZ(), 1);
    EXPECT_EQ(vc->renderer()->wl(), 123);
    EXPECT_EQ(vc->renderer()->ww(), 45);
    EXPECT_EQ(vc->document()->window().wl, 123);

    // Back round from the first to the last.
    vc->previousVolumeAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return vc->volumeLabel()->text() == QStringLiteral("Phase 1/3 · 0 ms"); }));
    // The wait above ensures that this step starts from the first phase, so it has to wrap to the
    // last.
    vc->previousVolumeAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return vc->volumeLabel()->text() == QStringLiteral("Phase 3/3 · 80 ms"); }));
    EXPECT_EQ(shownSample(*vc), 201);
}

TEST_F(VolumeSliderTest, spacePlaysThePhasesAtTheSlice)
{
    openCine();
    vc->selectedZslider()->setValue(1);
    vc->cine()->start();
    // Sample 201 belongs to the third phase at slice 1 and to no other image, so seeing it shows
    // that the film reached the last phase without leaving the slice.
    ASSERT_TRUE(waitFor([&] { return shownSample(*vc) == 201; }));
    vc->cine()->stop();
    EXPECT_EQ(vc->renderer()->selectedZ(), 1);
}

// With a budget that holds one volume, the film reads only the slice on view
// of the phases it does not hold; stopping reads the phase on the slider whole.
TEST_F(VolumeSliderTest, playingOverTheBudgetReadsOnlyTheSliceOnView)
{
    // 2 slices of 384 × 384: one phase (576 KiB) fits 1 MiB, two do not.
    QSettings().setValue("Volumes/memoryBudgetMiB", 1);
    writeCine(dir.path(), 384);
    vc->openPath(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(waitFor([&] { return vc->volumeSlider()->isVisible(); }));
    vc->selectedZslider()->setValue(1);
    vc->cine()->start();
    ASSERT_TRUE(waitFor([&] { return shownSample(*vc) == 201; }));
    EXPECT_EQ(vc->volumeLabel()->text(), QStringLiteral("Phase 3/3 · 80 ms")) << "the label follows the slice";
    EXPECT_EQ(wholeVolumeSample(*vc), 1) << "the phase on view stays the one read whole";
    // The film has shown the third phase by now, yet the cache lists volume 0 alone: the slice
    // came from a separate read.
    EXPECT_EQ(vc->volumeCache().indices(), std::vector<size_t>{0}) << "no other phase is held";
    EXPECT_EQ(vc->renderer()->selectedZ(), 1);

    vc->cine()->stop();
    // Two things have to finish after the stop: the document must hold the phase the slider stands
    // on, and the film's single slice must be gone. Checking after just one of them could compare
    // samples of different phases.
    ASSERT_TRUE(waitFor([&] {
        return vc->document()->opened().volumeIndex == size_t(vc->volumeSlider()->value()) &&
               !vc->renderer()->hasSliceOverride();
    }));
    // The phase at which the film stops depends on timing, so the expected values are worked out
    // from the slider. Stopping at index 2 gives 201 from both readers.
    const int phase = vc->volumeSlider()->value();
    EXPECT_EQ(wholeVolumeSample(*vc), 100 * phase + 1);
    EXPECT_EQ(shownSample(*vc), 100 * phase + 1);
    EXPECT_EQ(vc->volumeLabel()->text(), VLVolumeNames::label(*vc->document()->opened().stack, size_t(phase)));
}

TEST_F(VolumeSliderTest, theBrowserCountsThePhases)
{
    openCine();
    QTreeWidget *tree = window->seriesBrowser()->findChild<QTreeWidget *>();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == 1; }));
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(VLSeriesBrowser::SlicesColumn), QStringLiteral("3 phases"));
}

TEST_F(VolumeSliderTest, theBrowserNamesStacksByImageType)
{
    int instance = 0;
    // Both kinds use the same two positions and the same sample value; image type is what divides
    // the four images into two stacks.
    for (const char *kind : {"M", "P"})
        for (int position = 0; position < 2; ++position) {
            ++instance;
            writeImage(dir.path() / ("IM" + std::to_string(instance)), 2.0 * position, 7,
                       {{DCM_InstanceNumber, std::to_string(instance)},
                        {DCM_ImageType, std::string("ORIGINAL\\PRIMARY\\") + kind + "\\ND"}});
        }
    vc->openPath(QString::fromStdString(dir.path().string()));
    QTreeWidget *tree = window->seriesBrowser()->findChild<QTreeWidget *>();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == 2; }));
    QStringList names;
    for (int i = 0; i < 2; ++i)
        names.append(tree->topLevelItem(0)->child(i)->text(VLSeriesBrowser::SeriesColumn));
    // Sorted because the test fixes the names, not the order of the rows.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("201 · M"), QStringLiteral("201 · P")}));
}

TEST_F(VolumeSliderTest, aStackOfOneVolumeHasNoVolumeSlider)
{
    for (int position = 0; position < 3; ++position)
        writeImage(dir.path() / ("IM" + std::to_string(position)), 2.0 * position, 7, {});
    vc->openPath(QString::fromStdString(dir.path().string()));
    // There will be no slider to wait for, so the depth of the loaded volume marks the end of
    // opening. Checking visibility sooner could pass before anything was loaded.
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == 3u; }));
    EXPECT_FALSE(vc->volumeSlider()->isVisible());
    EXPECT_FALSE(vc->volumeLabel()->isVisible());
}

TEST(VolumeNames, labelsAndCounts)
{
    struct Case {
        VLStack::VolumeAxis axis;
        std::vector<double> values;
        size_t index;
        const char *label;
        const char *count;
    };
    using Axis = VLStack::VolumeAxis;
    // Diffusion puts the b value first and the place after it, which keeps the two volumes of b
    // 1000 apart. Order has no values and shows just the number; Acquisition has values, but its
    // label leaves them out.
    const Case cases[] = {
        {Axis::Phase, {0, 40, 80}, 0, "Phase 1/3 · 0 ms", "3 phases"},
        {Axis::Echo, {4.6, 9.2}, 1, "Echo 2/2 · 9.2 ms", "2 echoes"},
        {Axis::Diffusion, {0, 1000, 1000}, 1, "b 1000 · 2/3", "3 directions"},
        {Axis::Time, {0, 2.2, 4.4}, 2, "Volume 3/3 · 4.4 s", "3 volumes"},
        {Axis::Order, {}, 1, "Volume 2/3", "3 volumes"},
        {Axis::Acquisition, {1, 2, 3}, 0, "Volume 1/3", "3 volumes"},
    };
    for (const Case &c : cases) {
        VLStack stack;
        stack.volumeAxis = c.axis;
        stack.volumeCount = 3;
        // The echo case lists two values, and the count has to match them for the label to read
        // 2/2.
        if (c.axis == Axis::Echo)
            stack.volumeCount = 2;
        stack.volumeValues = c.values;
        EXPECT_EQ(VLVolumeNames::label(stack, c.index), QString::fromUtf8(c.label));
        EXPECT_EQ(VLVolumeNames::count(stack), QString::fromUtf8(c.count));
    }
}

TEST(VolumeNames, imageTypeMarkIsTheThirdValue)
{
    // With just two values the second one is the mark, as for SECONDARY; a fourth, such as ND, is
    // ignored. A missing image type gives no mark, which differs from an empty one.
    const std::pair<std::optional<std::string>, std::optional<QString>> cases[] = {
        {"ORIGINAL\\PRIMARY\\P\\ND", QStringLiteral("P")},
        {"ORIGINAL\\PRIMARY\\M", QStringLiteral("M")},
        {"DERIVED\\SECONDARY", QStringLiteral("SECONDARY")},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[imageType, mark] : cases) {
        VLStack stack;
        stack.imageType = imageType;
        EXPECT_EQ(VLVolumeNames::imageTypeMark(stack), mark);
    }
}

} // namespace
