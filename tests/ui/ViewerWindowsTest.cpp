/*
 * Drives the viewer's 2D main window and its 3D windows through their actions, sliders and
 * synthetic input events, and compares what labels, toolbars and renderers then report. The
 * fixture writes small DICOM series into a temporary directory and replaces the file chooser's
 * callbacks, so a test supplies a path where a reader would use a dialog. Loads finish after the
 * triggering call has returned, so tests poll with waitFor until the volume's depth or a label
 * changes and read the remaining state only then. Renderer and slider changes, by contrast, are
 * checked at once.
 */
#include "AppDelegate.h"
#include "DicomFixture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLData.h"
#include "VLMTKView.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "ViewController2D.h"
#include "ViewController3D.h"
#include "WindowController2D.h"
#include "WindowController3D.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include "MainWindowTest.h"
#include "QtTestWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolBar>

#include <cstdio>
#include <fstream>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// What a piece of code writes to standard output.
std::string capturedStdout(const std::function<void()> &code)
{
    // Text already buffered belongs to the real output; without this flush it would land in the
    // captured text.
    std::fflush(stdout);
    char name[] = "/tmp/vlview-stdout-XXXXXX";
    // mkstemp fills in the X characters in place, so the name has to be a writable array, and the
    // finished name is needed again for unlink.
    const int file = mkstemp(name);
    // The duplicate keeps the original output reachable while descriptor 1 points at the temporary
    // file.
    const int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    code();
    // Output of the code may still sit in the stdio buffer; it has to reach the file before the
    // descriptor is switched back.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The offset of the file's end is its length in bytes, which sizes the string before it is
    // filled.
    std::string text(static_cast<size_t>(lseek(file, 0, SEEK_END)), '\0');
    // pread takes its own offset, so it reads from the start although the file position was just
    // moved to the end.
    pread(file, text.data(), text.size(), 0);
    close(file);
    unlink(name);
    return text;
}

// Finds a toolbar action by its object name, which holds the item identifier. The result is null
// when the toolbar lacks the item, which one test uses to show that an item is gone.
QAction *toolbarItem(WindowController3D &window, const QString &identifier)
{
    for (QAction *action : window.toolbar()->actions())
        if (action->objectName() == identifier)
            return action;
    return nullptr;
}

// Adds a private directory and ways to load from it to the main window fixture. Tests either write
// files and open them through the chooser or start directly on the sample volume.
class ViewerWindows : public MainWindowTest {
protected:
    // A series of slices of 16 x 8 with instance numbers 1 … count.
    QString writeSeries(int count)
    {
        // File names and instance numbers both count from 1. Calling this again with a larger
        // count overwrites the earlier slices and adds the new ones, so the folder then holds
        // exactly the larger series.
        for (int i = 1; i <= count; ++i) {
            DicomFixture slice = DicomFixture::ramp(8, 16);
            slice.texts[DCM_PatientName] = "DOE^JANE";
            slice.texts[DCM_PatientID] = "ID42";
            slice.texts[DCM_PatientAge] = "042Y";
            slice.texts[DCM_PatientSex] = "F";
            slice.texts[DCM_Modality] = "MR";
            slice.texts[DCM_InstanceNumber] = std::to_string(i);
            slice.save(dir / ("slice" + std::to_string(i) + ".dcm"));
        }
        return QString::fromStdString(dir.path().string());
    }

    void open(const QString &path)
    {
        // Starting from the real dialogs and replacing one callback leaves the other choosers as
        // they are.
        VLFileChooser chooser = VLFileChooser::dialogs();
        // The path is captured by value because the callback is handed to the view controller and
        // must not refer to this function's argument.
        chooser.chooseDicomFileOrFolder = [path](QWidget *) { return path; };
        vc->setFileChooser(chooser);
        vc->menuOpenDicomAction();
    }

    void openSeries(int count)
    {
        // The new depth is the sign that loading is over, so count has to differ from the depth on
        // view; otherwise the wait would end before the new series arrives.
        open(writeSeries(count));
        ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == static_cast<uint64_t>(count); }));
    }

    TempDir dir;
};

} // namespace

TEST_F(ViewerWindows, StartsOnTheSampleVolume)
{
    // Pairing each label with its text lets one loop check wording, font size and colour alike.
    // Age and sex end at the colon because the sample volume has no values for them.
    const std::pair<QLabel *, const char *> labels[] = {
        {vc->patientNameLabel(), "Patient Name: BUNDLE"},
        {vc->patientIDLabel(), "ID: 00000"},
        {vc->patientAgeLabel(), "Age:"},
        {vc->patientSexLabel(), "Sex:"},
        {vc->selectedZLabel(), "1/463"},
        {vc->modalityLabel(), "CT"},
        {vc->imageSizeLabel(), "512x512"},
        {vc->xfer2Label(), "LittleEndian"},
    };
    for (const auto &[label, text] : labels) {
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->font().pointSize(), 14);
        // Colour channels are stored as integers, so 0.9 comes back only approximately.
        EXPECT_NEAR(label->palette().color(QPalette::WindowText).redF(), 0.9, 0.01);
    }
    // The slider counts from 0 and the label from 1: 463 slices give the range 0 to 462, and value
    // 0 reads as 1/463.
    EXPECT_EQ(vc->selectedZslider()->minimum(), 0);
    EXPECT_EQ(vc->selectedZslider()->maximum(), 462);
    EXPECT_EQ(vc->selectedZslider()->value(), 0);
    EXPECT_TRUE(vc->selectedZslider()->isVisible());
    // The first frame reports the renderer's window.
    EXPECT_TRUE(waitFor([&] { return vc->wwLabel()->text() == "WW: 1384"; }));
    // No second wait here: the level is expected to arrive together with the width.
    EXPECT_EQ(vc->wlLabel()->text(), "WL: 738");
}

TEST_F(ViewerWindows, SliderAndWindowLabelsFollowTheRenderer)
{
    // Slider value 99 is the hundredth slice, hence 100/463 in the label.
    vc->selectedZslider()->setValue(99);
    EXPECT_EQ(vc->renderer()->selectedZ(), 99);
    EXPECT_EQ(vc->selectedZLabel()->text(), "100/463");
    // The window is set on the renderer, not through the labels, so this checks the path back from
    // renderer to controller. It has to be complete when the setter returns, since nothing waits.
    vc->renderer()->setWw(400);
    EXPECT_EQ(vc->wwLabel()->text(), "WW: 400");
    vc->renderer()->setWl(-600);
    EXPECT_EQ(vc->wlLabel()->text(), "WL: -600");
}

TEST_F(ViewerWindows, OpeningASeriesFillsTheLabels)
{
    // Returns once the volume has its new depth. The labels may still be behind, so the next line
    // waits for one of them before the others are read.
    openSeries(20);
    EXPECT_TRUE(waitFor([&] { return vc->patientNameLabel()->text() == "Patient Name:DOE^JANE"; }));
    EXPECT_EQ(vc->patientIDLabel()->text(), "ID:ID42");
    EXPECT_EQ(vc->patientAgeLabel()->text(), "Age:042Y");
    EXPECT_EQ(vc->patientSexLabel()->text(), "Sex:F");
    EXPECT_EQ(vc->modalityLabel()->text(), "MR");
    EXPECT_EQ(vc->imageSizeLabel()->text(), "16x8");
    EXPECT_EQ(vc->xfer2Label()->text(), "LittleEndian(Explicit)");
    EXPECT_EQ(vc->selectedZLabel()->text(), "1/20");
    // Twenty slices number 0 to 19 on the slider, while the dictionary holds one entry for each
    // slice.
    EXPECT_EQ(vc->selectedZslider()->maximum(), 19);
    EXPECT_EQ(vc->dicomDictionary()->count(), 20u);
    vc->selectedZslider()->setValue(19);
    EXPECT_EQ(vc->selectedZLabel()->text(), "20/20");
}

TEST_F(ViewerWindows, ImportingNrrdMovesSliderAndLabelToTheNewVolume)
{
    {
        // The inner scope closes both streams, so header and samples are completely on disk before
        // the import reads them.
        std::ofstream header(dir / "small.nrrd");
        header << "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 3 5\n"
                  "space directions: (0.5,0,0) (0,0.5,0) (0,0,2)\nencoding: raw\n";
        std::ofstream data(dir / "small.raw", std::ios::binary);
        // Sizes 4, 3 and 5 make 60 samples of two bytes, 120 bytes in all, just what the header
        // announces.
        const std::vector<int16_t> samples(4 * 3 * 5, 100);
        data.write(reinterpret_cast<const char *>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    }
    // Records the encoding passed to the data file chooser, which shows that the header was read
    // before the data file was asked for.
    QString offered;
    VLFileChooser chooser = VLFileChooser::dialogs();
    chooser.chooseNrrdHeader = [&](QWidget *) { return QString::fromStdString((dir / "small.nrrd").string()); };
    chooser.chooseNrrdData = [&](QWidget *, const QString &encoding) {
        offered = encoding;
        return QString::fromStdString((dir / "small.raw").string());
    };
    vc->setFileChooser(chooser);
    // Slice 99 does not exist in the new volume of five, so the import has to move the slider back
    // as well as shrink its range.
    vc->selectedZslider()->setValue(99);
    // A second import right behind the first waits for the first one's reading
    // without blocking the window's own thread for good.
    vc->menuImportAction();
    vc->menuImportAction();
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == 5; }));
    // The slider's range is waited for separately, because the renderer can have the new volume
    // before the controls have caught up.
    ASSERT_TRUE(waitFor([&] { return vc->selectedZslider()->maximum() == 4; }));
    EXPECT_EQ(offered, "raw");
    EXPECT_EQ(vc->selectedZslider()->value(), 0);
    EXPECT_EQ(vc->selectedZLabel()->text(), "1/5");
    // 738 is the sample volume's level; an import leaves the window level where it was.
    EXPECT_EQ(vc->renderer()->wl(), 738);

    // A data file too short for the header is refused; the volume stays.
    std::filesystem::resize_file(dir / "small.raw", 10);
    vc->menuImportAction();
    // A refused file changes nothing that could be waited for. The fixed pause gives a mistaken
    // load time to show itself before the old depth and range are checked.
    QTest::qWait(300);
    EXPECT_EQ(vc->renderer()->vldata()->depth(), 5u);
    EXPECT_EQ(vc->selectedZslider()->maximum(), 4);
}

// Samples attached to the header need no data file dialog; float samples are
// narrowed to 16 bits, and the value under the pointer and the window labels
// read in the file's units again.
TEST_F(ViewerWindows, AnAttachedFloatNrrdOpensWithoutADialogAndReadsInItsUnits)
{
    {
        // Header and samples share one file here, and binary mode keeps the sample bytes from
        // being altered on their way out.
        std::ofstream file(dir / "float.nrrd", std::ios::binary);
        // The empty line ends the header, and the samples follow directly. Sizes 4, 4 and 2 call
        // for the 32 floats written below.
        file << "NRRD0004\ntype: float\ndimension: 3\nsizes: 4 4 2\nendian: little\nencoding: raw\n\n";
        for (int i = 0; i < 32; ++i) {
            // The values run from 0 to 15.5 in steps of 0.5, so a sample's value tells its index,
            // which the probe check below relies on.
            const float value = 0.5f * float(i);
            file.write(reinterpret_cast<const char *>(&value), sizeof value);
        }
    }
    bool asked = false;
    VLFileChooser chooser = VLFileChooser::dialogs();
    chooser.chooseNrrdHeader = [&](QWidget *) { return QString::fromStdString((dir / "float.nrrd").string()); };
    chooser.chooseNrrdData = [&](QWidget *, const QString &) {
        // Notes whether the data file chooser was called at all; it should stay unused for
        // attached samples.
        asked = true;
        return QString();
    };
    vc->setFileChooser(chooser);
    vc->menuImportAction();
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == 2; }));
    EXPECT_FALSE(asked);
    const VLValueMap map = vc->renderer()->vldata()->valueMap();
    // With an identity map, stored and file units would be equal and the conversions below would
    // prove nothing, so the test stops here in that case.
    ASSERT_FALSE(map.isIdentity());

    // The window stays in stored units; its labels convert.
    const double level = vc->wlLabel()->text().mid(4).toDouble();
    // The first four characters are the "WW: " prefix; the level's label is cut the same way.
    const double width = vc->wwLabel()->text().mid(4).toDouble();
    EXPECT_NEAR(level, map.value(double(vc->renderer()->wl())), 1e-4) << vc->wlLabel()->text().toStdString();
    // A width is a difference between two values, so only the slope applies to it, whereas the
    // level above goes through the whole map.
    EXPECT_NEAR(width, double(vc->renderer()->ww()) * map.slope, 1e-4) << vc->wwLabel()->text().toStdString();

    VLMTKView *view = vc->view();
    // Six tenths of the way across and down has to fall on the image, or the probe would have no
    // voxel to report.
    const QPointF position(view->width() * 0.6, view->height() * 0.6);
    // No button is named or held, so the view sees a plain hover and not the start of a drag.
    QMouseEvent move(QEvent::MouseMove, position, view->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    const QString text = window->probeLabel()->text();
    // Captures the three voxel indices and the value. The value's pattern has no minus sign, which
    // suffices because all samples are zero or more.
    const QRegularExpressionMatch match =
        QRegularExpression("^voxel (\\d+), (\\d+), (\\d+) · .* mm · ([\\d.]+)$").match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    // Samples run along x first, then y, then z, so a row holds 4 and a slice 16. Voxel 2, 2, 1
    // has index 2 + 8 + 16 = 26 and the value 13.
    const double expected =
        0.5 * (match.captured(1).toInt() + 4 * match.captured(2).toInt() + 16 * match.captured(3).toInt());
    // Narrowing to 16 bits rounds, so the value may be off by up to one stored step, which is the
    // slope in file units.
    EXPECT_NEAR(match.captured(4).toDouble(), expected, map.slope) << text.toStdString();
}

TEST_F(ViewerWindows, ALoadThatYieldsNothingSaysSoAndKeepsTheVolume)
{
    // The spy has to be connected before the load starts, or an early message would be missed.
    QSignalSpy messages(vc, &ViewController2D::statusMessage);
    // Nothing has been written to the directory, so the folder exists but has no images in it.
    open(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(waitFor([&] { return messages.count() > 0; }));
    EXPECT_EQ(messages.last().at(0).toString(),
              "No DICOM, NRRD or NIfTI files found in " + QString::fromStdString(dir.path().string()));
    EXPECT_EQ(vc->renderer()->vldata()->depth(), 463u);
    EXPECT_EQ(vc->selectedZLabel()->text(), "1/463");
}

// A study folder of two series opens on the stack with the most slices, in
// its order in space; the other series is never read.
TEST_F(ViewerWindows, OpeningAStudyFolderShowsItsPreferredStack)
{
    // The negative spacing makes positions fall as instance numbers rise, so file order and order
    // in space are opposite and a stack sorted by instance number would fail below.
    std::vector<StudySlice> slices = axialSeries("AX", "1.2.826.0.1.3680043.2.1125.1.1", 5, -2.5);
    const std::vector<StudySlice> other = axialSeries("CON", "1.2.826.0.1.3680043.2.1125.1.2", 3, 5.0);
    slices.insert(slices.end(), other.begin(), other.end());
    for (const StudySlice &slice : slices)
        slice.save(dir.path());
    QSignalSpy messages(vc, &ViewController2D::statusMessage);
    open(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == 5; }));
    // Eight files lie in the folder, but only the chosen series is counted. The entries are keyed
    // by text from "1" in the order of the stack.
    EXPECT_EQ(vc->dicomDictionary()->count(), 5u);
    EXPECT_EQ(vc->selectedZLabel()->text(), "1/5");
    // The spacing is positive although the positions were written with a step of -2.5.
    EXPECT_FLOAT_EQ(vc->renderer()->vldata()->cellspaceZ(), 2.5f);
    // Instance 5 lies lowest, so it is the first slice shown.
    EXPECT_EQ(vc->dicomDictionary()->objectForKey("1")->instanceNumber(), std::optional<std::string>("5"));
    EXPECT_EQ(messages.last().at(0).toString(), "Loaded 5 slice(s)");
}

TEST_F(ViewerWindows, ASingleFileHidesTheSlider)
{
    // One slice is written and then opened by its file path, not by the folder as in the other
    // tests.
    writeSeries(1);
    open(QString::fromStdString((dir / "slice1.dcm").string()));
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == 1; }));
    EXPECT_FALSE(vc->selectedZslider()->isVisible());
    // The count stays: a series of one.
    EXPECT_TRUE(vc->selectedZLabel()->isVisible());
    EXPECT_EQ(vc->selectedZLabel()->text(), "1/1");
    // The range has a single position, and QSlider limits a value to its range, so 5 must not
    // reach the renderer.
    vc->selectedZslider()->setValue(5);
    EXPECT_EQ(vc->renderer()->selectedZ(), 0);
}

TEST_F(ViewerWindows, AtMostTwo3DWindowsAndClosedSlotsAreReused)
{
    // A third slice is needed before the command opens anything; with two the slot stays empty.
    openSeries(2);
    vc->menuShow3DViewerAction();
    EXPECT_FALSE(vc->wc3D());  // two slices are not a volume

    // Reuses the folder: the first two files are written again and a third joins them.
    openSeries(3);
    vc->menuShow3DViewerAction();
    ASSERT_TRUE(vc->wc3D());
    EXPECT_TRUE(vc->wc3D()->isVisible());
    EXPECT_EQ(vc->vc3D()->renderer()->state().depth, 3u);
    vc->menuShow3DViewerAction();
    ASSERT_TRUE(vc->wc3D2());
    EXPECT_TRUE(vc->wc3D2()->isVisible());
    // Both pointers are kept so that the third call can be shown to replace neither window.
    WindowController3D *first = vc->wc3D();
    WindowController3D *second = vc->wc3D2();
    vc->menuShow3DViewerAction();
    EXPECT_EQ(vc->wc3D(), first);
    EXPECT_EQ(vc->wc3D2(), second);

    // Closing frees the first slot only. The next call has to fill that slot and leave the second
    // window alone.
    first->close();
    vc->menuShow3DViewerAction();
    EXPECT_TRUE(vc->wc3D()->isVisible());
    EXPECT_EQ(vc->wc3D2(), second);
    // The controller accessor must lead to the window now in the slot, whichever object that is
    // after reopening.
    EXPECT_EQ(vc->vc3D(), vc->wc3D()->vc());
}

TEST_F(ViewerWindows, MainWindowCommandsActOnlyWhileItIsActive)
{
    // Three slices make the 3D command effective, so a window that fails to appear later is due to
    // the active window and not to the volume.
    openSeries(3);
    QApplication::setActiveWindow(window.get());
    // Activation arrives through the event loop, and shortcuts depend on the active window, so the
    // key is sent only after the change has been seen.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window.get(); }));
    QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(vc->wc3D());
    WindowController3D *viewer = vc->wc3D();

    QApplication::setActiveWindow(viewer);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == viewer; }));
    QTest::keyClick(viewer, Qt::Key_3, Qt::ControlModifier);
    // The second slot is still free, so a command that leaked through from the 3D window would
    // have filled it.
    EXPECT_FALSE(vc->wc3D2());

    QWidget *about = AppDelegate::shared()->menuAboutAction();
    ASSERT_TRUE(about);
    QApplication::setActiveWindow(about);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == about; }));
    QTest::keyClick(about, Qt::Key_3, Qt::ControlModifier);
    EXPECT_FALSE(vc->wc3D2());
    QWidget *secondAbout = AppDelegate::shared()->menuAboutAction();
    // The first about window is still open, so a different pointer shows that each call makes its
    // own.
    EXPECT_NE(secondAbout, about);
}

TEST_F(ViewerWindows, ToolbarTogglesSliderGroupsAndColourTables)
{
    WindowController3D viewer;
    viewer.show();
    ViewController3D *content = viewer.vc();
    EXPECT_EQ(viewer.toolbar()->objectName(), "MyToolBar");
    EXPECT_FALSE(content->xslider()->isVisible());
    // Triggering prints the item's name without a line end. The same click shows all six cut
    // sliders and turns the intercept display on, and the next one reverses both.
    EXPECT_EQ(capturedStdout([&] { toolbarItem(viewer, "item4")->trigger(); }), "item4Action");
    for (QSlider *slider : {content->xslider(), content->xbtmslider(), content->yslider(), content->ybtmslider(),
                            content->zslider(), content->zbtmslider()})
        EXPECT_TRUE(slider->isVisible());
    EXPECT_TRUE(content->showIntercept());
    toolbarItem(viewer, "item4")->trigger();
    EXPECT_FALSE(content->xslider()->isVisible());
    EXPECT_FALSE(content->showIntercept());

    toolbarItem(viewer, "item1")->trigger();
    EXPECT_TRUE(content->zrotslider()->isVisible());
    EXPECT_TRUE(content->showZrot());

    // Items 3 and 2 select a colour table instead of toggling: item 3 leaves mode 1 in place
    // however often it is used, and item 2 goes back to 0.
    EXPECT_EQ(capturedStdout([&] { toolbarItem(viewer, "item3")->trigger(); }), "item3Action");
    EXPECT_EQ(content->renderer()->clutmode(), 1);
    EXPECT_EQ(capturedStdout([&] { toolbarItem(viewer, "item3")->trigger(); }), "item3Action");
    EXPECT_EQ(content->renderer()->clutmode(), 1);
    toolbarItem(viewer, "item2")->trigger();
    EXPECT_EQ(content->renderer()->clutmode(), 0);

    QAction *item1 = toolbarItem(viewer, "item1");
    EXPECT_EQ(item1->text(), "rotation Z");
    EXPECT_EQ(item1->toolTip(), "Show z-rotation slider");
    EXPECT_EQ(item1->property("paletteLabel").toString(), "camera");
    // A null pixmap would mean that the icon's image could not be loaded.
    EXPECT_FALSE(item1->icon().pixmap(32).isNull());
    // An unknown identifier still yields an item bearing that name, but with empty text, so
    // callers do not get null for it.
    EXPECT_EQ(viewer.toolbarItemForItemIdentifier("other")->objectName(), "other");
    EXPECT_TRUE(viewer.toolbarItemForItemIdentifier("other")->text().isEmpty());
}

TEST_F(ViewerWindows, ToolbarConfigurationIsKept)
{
    {
        // The scope destroys this window before the next one is built, so the second has to take
        // its toolbar from what was stored.
        WindowController3D viewer;
        EXPECT_EQ(viewer.toolbarItemIdentifiers(), WindowController3D::toolbarDefaultItemIdentifiers());
        // The unknown name is dropped: only item1 and item4 come back, in this order.
        viewer.setToolbarItemIdentifiers({"item1", "item4", "bogus"});
        viewer.setToolbarButtonStyle(Qt::ToolButtonIconOnly);
    }
    WindowController3D again;
    EXPECT_EQ(again.toolbarItemIdentifiers(), (QStringList{"item1", "item4"}));
    EXPECT_EQ(again.toolbar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(toolbarItem(again, "item2"));
}

TEST_F(ViewerWindows, CutAndRotationSlidersMapToTheRenderer)
{
    WindowController3D viewer;
    ViewController3D *content = viewer.vc();
    VLRenderer3D *renderer = content->renderer();
    // A bottom slider counts hundredths down from the middle: 20 gives 0.5 - 0.2 = 0.3, and 0
    // gives 0.5.
    content->xbtmslider()->setValue(20);
    EXPECT_FLOAT_EQ(renderer->xceptBtm(), 0.3f);
    content->ybtmslider()->setValue(0);
    EXPECT_FLOAT_EQ(renderer->yceptBtm(), 0.5f);
    // This slider maps straight to hundredths, 75 to 0.75, without the bottom sliders' reversal.
    content->zslider()->setValue(75);
    EXPECT_FLOAT_EQ(renderer->zcept(), 0.75f);
    // Slider positions are integers, so the rotation is held in hundredths: 314 stands for 3.14.
    content->zrotslider()->setValue(314);
    EXPECT_FLOAT_EQ(renderer->zrot(), 3.14f);
    renderer->setWw(400);
    EXPECT_EQ(content->wwLabel()->text(), "WW: 400");
    renderer->setWl(-600);
    EXPECT_EQ(content->wlLabel()->text(), "WL: -600");
}

namespace {

// The position is local to the widget. The button is the one that caused the event, and held lists
// those down afterwards, so a press names it twice and a release leaves held empty. Delivery is
// immediate.
void sendMouse(QWidget &widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// Drags across the view with one button in a few steps and lets go.
void dragAcross(QWidget &view, Qt::MouseButton button, QPointF from, const std::vector<QPointF> &steps)
{
    sendMouse(view, QEvent::MouseButtonPress, from, button, button);
    for (const QPointF &to : steps) {
        sendMouse(view, QEvent::MouseMove, to, Qt::NoButton, button);
        // Lets the event loop run between moves, so frames can be drawn in the middle of the drag
        // as they would be with a real hand.
        QTest::qWait(5);
    }
    // The release happens at the last step, so steps must hold at least one point.
    sendMouse(view, QEvent::MouseButtonRelease, steps.back(), button, Qt::NoButton);
}

// Level and width as they stand once the frames have caught up with the hand.
template <typename Renderer>
std::pair<qint64, qint64> settledWindow(const Renderer &renderer, qint64 level, qint64 width)
{
    // The outcome of the wait is ignored on purpose: returning the values reached lets the
    // caller's comparison print them when they are wrong.
    waitFor([&] { return renderer.wl() == level && renderer.ww() == width; }, 5000);
    return {renderer.wl(), renderer.ww()};
}

} // namespace

TEST_F(ViewerWindows, LevelAndWidthFollowTheMouseAndStopWhenItStops)
{
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window.get(); }));
    VLRenderer2D *renderer = vc->renderer();
    // The drag adds to the window on view, so the first frame must have reported 1384 before it
    // starts.
    ASSERT_TRUE(waitFor([&] { return vc->wwLabel()->text() == "WW: 1384"; }));
    dragAcross(*vc->view(), Qt::LeftButton, {100, 100}, {{110, 95}, {120, 90}, {130, 80}});
    // Width follows x (+30), level follows the upward movement (+20): once each.
    const std::pair<qint64, qint64> expected{738 + 20, 1384 + 30};
    EXPECT_EQ(settledWindow(*renderer, expected.first, expected.second), expected);
    // The button is up and the hand is still; a movement applied again on each frame would show as
    // drift during this pause.
    QTest::qWait(500);
    EXPECT_EQ(renderer->wl(), expected.first);
    EXPECT_EQ(renderer->ww(), expected.second);
    EXPECT_EQ(vc->wwLabel()->text(), "WW: 1414");
}

TEST_F(ViewerWindows, RightDragIn3DStopsWhenTheMouseStops)
{
    openSeries(3);
    vc->menuShow3DViewerAction();
    ASSERT_TRUE(vc->wc3D());
    WindowController3D *viewer = vc->wc3D();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    QApplication::setActiveWindow(viewer);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == viewer; }));
    VLRenderer3D *renderer = vc->vc3D()->renderer();
    // The starting window is read instead of assumed, since the expected values are relative to
    // it.
    const qint64 level = renderer->wl(), width = renderer->ww();
    dragAcross(*vc->vc3D()->view(), Qt::RightButton, {60, 60}, {{64, 58}, {70, 55}});
    // Twice the movement: +10 in x to the width, 5 up to the level.
    const std::pair<qint64, qint64> expected{level + 10, width + 20};
    EXPECT_EQ(settledWindow(*renderer, expected.first, expected.second), expected);
    QTest::qWait(500);
    EXPECT_EQ(renderer->wl(), expected.first);
    EXPECT_EQ(renderer->ww(), expected.second);
}

TEST_F(ViewerWindows, ToolbarRebuildsFreeWhatTheyReplace)
{
    WindowController3D viewer;
    // Runs deletions queued with deleteLater now, since nothing in this test returns to the event
    // loop to do so.
    const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    // One rebuild comes before the counting, so the baseline is a toolbar in the state a rebuild
    // leaves behind.
    viewer.setToolbarItemIdentifiers(WindowController3D::toolbarDefaultItemIdentifiers());
    settle();
    const qsizetype objects = viewer.findChildren<QObject *>().size();
    const qsizetype widgets = QApplication::allWidgets().size();
    for (int i = 0; i < 10; ++i) {
        // The shorter list drops items and adds a space, and the default list then restores them.
        // Over twenty rebuilds even one leaked object each time would show clearly in the counts.
        viewer.setToolbarItemIdentifiers({"item1", WindowController3D::spaceItem, "item4"});
        viewer.setToolbarItemIdentifiers(WindowController3D::toolbarDefaultItemIdentifiers());
    }
    // Without this, objects replaced but still queued for deletion would be counted as leaks.
    settle();
    EXPECT_EQ(viewer.findChildren<QObject *>().size(), objects);
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    // The reused items still act.
    EXPECT_EQ(capturedStdout([&] { toolbarItem(viewer, "item3")->trigger(); }), "item3Action");
    EXPECT_EQ(viewer.vc()->renderer()->clutmode(), 1);
}
