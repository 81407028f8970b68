// The 3D window as a user meets it: the drag that stops where the hand
// stops, the flick that spins, the patient views with their marker, and the
// clipping button's words.

#include "QtTestWait.h"
#include "TempDir.h"
#include "VLBytes.h"
#include "VLData.h"
#include "VLMTKView.h"
#include "VLOrientationMarker.h"
#include "VLPatientViews.h"
#include "VLPictureExportJob.h"
#include "VLRenderer3D.h"
#include "ViewController3D.h"
#include "WindowController3D.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// A small grey volume: a bright block in a dark box, at 1 mm, with the
// direction cosines given (none: no place in patient space).
std::shared_ptr<const VLData> boxVolume(std::optional<std::array<double, 9>> direction)
{
    // 16 × 16 × 16 voxels of two bytes make 8192 bytes, small enough to build anew for each test.
    constexpr uint64_t side = 16;
    std::shared_ptr<VLBytes> bytes = VLBytes::allocate(side * side * side * 2);
    uint8_t *out = bytes->mutableData();
    for (uint64_t i = 0; i < side * side * side; ++i) {
        // Takes the index apart with x running fastest, then y, then z. Voxel 888 gives x = 8, y =
        // 55 % 16 = 7 and z = 888 / 256 = 3, which lies inside the block.
        const uint64_t x = i % side, y = (i / side) % side, z = i / (side * side);
        // The bounds are exclusive: x 4 to 11, y 6 to 9 and z 3 to 13, a block of 8 × 4 × 11
        // voxels.
        const bool inside = x > 3 && x < 12 && y > 5 && y < 10 && z > 2 && z < 14;
        const int16_t sample = inside ? 1000 : -1000;
        // Copies the sample in the machine's own byte order, without treating the byte buffer as
        // an array of int16_t.
        std::memcpy(out + i * 2, &sample, 2);
    }
    auto volume = std::make_shared<VLData>();
    volume->setWidth(side);
    volume->setHeight(side);
    volume->setDepth(side);
    volume->setCellspaceX(1.0);
    volume->setCellspaceY(1.0);
    volume->setCellspaceZ(1.0);
    volume->setData(bytes);
    // Left unset, the volume has no sides, and the patient views and the marker have nothing to go
    // by.
    if (direction)
        volume->setDirection(*direction);
    return volume;
}

constexpr std::array<double, 9> axial{1, 0, 0, 0, 1, 0, 0, 0, 1};
// Read in threes: the row direction, the column direction and their cross product. A row runs
// towards the back and a column towards the feet, as in a sagittal DICOM slice.
constexpr std::array<double, 9> sagittal{0, 1, 0, 0, 0, -1, -1, 0, 0};

class Viewer3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from empty settings, so no choice stored by an earlier test changes how the
        // window opens.
        QSettings().clear();
        viewer = std::make_unique<WindowController3D>();
        viewer->resize(640, 520);
        viewer->show();
        // Frames can only be drawn once the window is exposed, and activation also arrives later
        // through the event loop, so both are waited for.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        QApplication::setActiveWindow(viewer.get());
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == viewer.get(); }));
        renderer = viewer->vc()->renderer();
        view = viewer->vc()->view();
    }

    void TearDown() override
    {
        // Destroys the window, and with it what renderer and view point to. The empty wait then
        // lets events that are still queued run before the next test.
        viewer.reset();
        QApplication::closeAllWindows();
        QTest::qWait(0);
    }

    // One left-button event at a position with the timestamp given.
    void send(QEvent::Type type, QPointF at, uint64_t ms)
    {
        // Follows Qt's convention: a move is caused by no button but reports the one held, while a
        // release names its button and no longer counts it as held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        // The stamps are made up, so the speed of a drag does not depend on how fast the test
        // machine runs.
        event.setTimestamp(ms);
        QCoreApplication::sendEvent(view, &event);
    }

    // A left drag of a few 15-pixel steps 10 ms apart from t = 1000, let go
    // releaseDelay ms after the last one.
    void drag(uint64_t releaseDelay)
    {
        QPointF at(200, 200);
        send(QEvent::MouseButtonPress, at, 1000);
        uint64_t t = 1000;
        for (int step = 0; step < 4; ++step) {
            // Four steps take the pointer from x = 200 to 260 in 40 stamped milliseconds. The real
            // pause of 20 ms per step does not enter into that speed.
            at += QPointF(15, 0);
            t += 10;
            send(QEvent::MouseMove, at, t);
            QTest::qWait(20); // let frames of the drag be drawn
        }
        // The delay alone separates rest from flick: 2000 gives a release at 3040, long after the
        // last move at 1040, and 5 gives one at 1045.
        send(QEvent::MouseButtonRelease, at, t + releaseDelay);
    }

    std::unique_ptr<WindowController3D> viewer;
    // This and view belong to the window and are valid only while viewer exists.
    VLRenderer3D *renderer = nullptr;
    VLMTKView *view = nullptr;
};

// Looks an action up by object name, so its visible text can itself be tested. Returns null if the
// toolbar has no such action.
QAction *toolbarAction(const WindowController3D &window, const QString &identifier)
{
    for (QAction *action : window.toolbar()->actions())
        if (action->objectName() == identifier)
            return action;
    return nullptr;
}

} // namespace

TEST_F(Viewer3D, AReleaseAtRestStopsTheTurnWithOneFullFrame)
{
    drag(2000); // held still for two seconds before letting go
    EXPECT_FALSE(renderer->isSpinning());
    // The frames stop, and the last one is full quality.
    ASSERT_TRUE(waitFor([&] { return !view->isDrawingContinuously(); }, 10000));
    EXPECT_FALSE(renderer->lastFrameReduced());
    // The angle is read after the frames have stopped. An exact match 300 ms later then shows that
    // no slow turn goes on.
    const float turned = renderer->yrot();
    EXPECT_NE(turned, 0.0f); // the drag itself turned it
    QTest::qWait(300);
    EXPECT_EQ(renderer->yrot(), turned);
    EXPECT_FALSE(view->isDrawingContinuously());
}

TEST_F(Viewer3D, AFlickSpinsOnUntilTheNextPress)
{
    drag(5);
    EXPECT_TRUE(renderer->isSpinning());
    const float released = renderer->yrot();
    // A drag to the right lowers yrot, so a spin in the same direction must carry it further below
    // its value at release.
    ASSERT_TRUE(waitFor([&] { return renderer->yrot() < released - 0.2f; }, 10000)); // still turning
    EXPECT_TRUE(view->isDrawingContinuously());
    // The press stops the spin. Its release comes two stamped seconds later at the same spot, so
    // it cannot count as a new flick.
    send(QEvent::MouseButtonPress, QPointF(100, 100), 9000);
    send(QEvent::MouseButtonRelease, QPointF(100, 100), 11000);
    EXPECT_FALSE(renderer->isSpinning());
    ASSERT_TRUE(waitFor([&] { return !view->isDrawingContinuously(); }, 10000));
    EXPECT_FALSE(renderer->lastFrameReduced());
}

TEST_F(Viewer3D, AnOrientedVolumeOpensOnTheAnteriorViewWithItsMarker)
{
    for (const std::array<double, 9> &direction : {axial, sagittal}) {
        viewer->showVolume(boxVolume(direction), "oriented");
        // The two directions place the same block differently in the patient, so each needs its
        // own camera pose to show the front.
        EXPECT_EQ(renderer->pose(), *VLPatientViews::pose(VLPatientView::anterior, direction));
        ASSERT_EQ(viewer->patientViewActions().size(), 6);
        for (QAction *action : viewer->patientViewActions())
            EXPECT_TRUE(action->isEnabled());
        VLOrientationMarker *marker = viewer->vc()->orientationMarker();
        ASSERT_TRUE(waitFor([&] { return marker->isVisible(); }));
        // Seen from the front: A faces the viewer, so it is drawn last.
        EXPECT_TRUE(marker->letters().endsWith('A'));
    }
}

TEST_F(Viewer3D, TheViewMenuTurnsToEachSide)
{
    viewer->showVolume(boxVolume(axial), "oriented");
    for (QAction *action : viewer->patientViewActions()) {
        SCOPED_TRACE(action->text().toStdString());
        // Turns the volume away first, so the check for 0 below shows that the action resets the
        // angle as well as the pose.
        renderer->setYrot(0.7f);
        action->trigger();
        VLPatientView expected = VLPatientView::anterior;
        // Finds the side by the action's label, so the test does not depend on the order of the
        // menu.
        for (VLPatientView view : VLPatientViews::all)
            if (action->text() == QString::fromUtf8(VLPatientViews::name(view)))
                expected = view;
        EXPECT_EQ(renderer->pose(), *VLPatientViews::pose(expected, axial));
        EXPECT_EQ(renderer->yrot(), 0.0f);
    }
}

TEST_F(Viewer3D, TheSampleKeepsThePlainViewWithoutSides)
{
    viewer->showVolume(boxVolume(std::nullopt), "no orientation");
    EXPECT_EQ(renderer->pose(), VLCameraPose{});
    for (QAction *action : viewer->patientViewActions())
        EXPECT_FALSE(action->isEnabled());
    // The marker appears with a delay when there is one, so checking at once would pass even if it
    // were about to show.
    QTest::qWait(50);
    EXPECT_FALSE(viewer->vc()->orientationMarker()->isVisible());
}

TEST_F(Viewer3D, TheClippingButtonSaysWhatItDoes)
{
    QAction *clip = toolbarAction(*viewer, QStringLiteral("item4"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text(), "Clip");
    EXPECT_EQ(clip->toolTip(), "Show clipping sliders");
}

TEST_F(Viewer3D, ALargePictureIsDrawnInTilesWithProgressAndAppearsWhole)
{
    viewer->showVolume(boxVolume(axial), "oriented");
    auto *job = viewer->findChild<VLPictureExportJob *>(QStringLiteral("actionExportPicture3DJob"));
    ASSERT_TRUE(job);
    TempDir dir;
    const QString path = QString::fromStdString((dir / "large.png").string());
    // Must exist before start, or a signal sent early would be missed.
    QSignalSpy finished(job, &VLPictureExportJob::finished);
    ASSERT_TRUE(job->start(*renderer, QSize(1100, 700), path));
    ASSERT_TRUE(job->progressDialog());
    // 1100 pixels need three columns (512, 512 and 76) and 700 need two rows (512 and 188), which
    // makes 6 tiles.
    EXPECT_EQ(job->progressDialog()->maximum(), 6); // tiles of 512
    EXPECT_FALSE(QFile::exists(path));              // not before the last tile
    ASSERT_TRUE(waitFor([&] { return !job->isRunning(); }, 120000));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toString().startsWith("Exported a picture of 1100 × 700 pixels"));
    // Reads the file back; a missing or broken picture would give a null image of size 0 × 0.
    EXPECT_EQ(QImage(path).size(), QSize(1100, 700));
}

TEST_F(Viewer3D, ACancelledPictureLeavesNoFile)
{
    viewer->showVolume(boxVolume(axial), "oriented");
    auto *job = viewer->findChild<VLPictureExportJob *>(QStringLiteral("actionExportPicture3DJob"));
    ASSERT_TRUE(job);
    TempDir dir;
    const QString path = QString::fromStdString((dir / "cancelled.png").string());
    QSignalSpy finished(job, &VLPictureExportJob::finished);
    ASSERT_TRUE(job->start(*renderer, QSize(1100, 700), path));
    // Cancel before the first tile: the next pass of the event loop stops it.
    ASSERT_TRUE(job->progressDialog());
    job->progressDialog()->cancel();
    ASSERT_TRUE(waitFor([&] { return !job->isRunning(); }, 60000));
    // A cancelled job also reports finished, exactly once, and only the message tells the two
    // endings apart.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), "The picture export was cancelled; nothing was written");
    // Checks the whole folder and not just the path, so a partial file under another name would
    // fail the test too.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
