// What a reader meets on opening: a path that cannot open says why in a
// message box and leaves what was open (or nothing, at start) on view, the
// Open dialog takes a file or a folder, and the status bar's probe follows
// the slice under a pointer that stays put.

#include "DicomFixture.h"
#include "MainWindowTest.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLData.h"
#include "VLFileOrFolderDialog.h"
#include "VLMTKView.h"
#include "VLRecentStudies.h"
#include "VLRenderer2D.h"
#include "VLSeriesBrowser.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QCursor>
#include <QSignalSpy>
#include <QSlider>
#include <QSettings>
#include <QTreeWidget>
#include <QWheelEvent>

#include <fstream>

namespace {

QString q(const std::filesystem::path &path) { return QString::fromStdString(path.string()); }

class OpenAndProbe : public MainWindowTest {
protected:
    void TearDown() override
    {
        MainWindowTest::TearDown();
        QSettings().clear();
    }

    // count MR slices of 8 x 8 in folder, every sample of slice i (from 1) being 100 i.
    std::filesystem::path writeSeries(const std::filesystem::path &folder, int count)
    {
        std::filesystem::create_directories(folder);
        for (int i = 1; i <= count; ++i) {
            DicomFixture slice = DicomFixture::ramp(8, 8);
            slice.words.assign(64, uint16_t(100 * i));
            slice.texts[DCM_Modality] = "MR";
            slice.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.2.1125.24.1";
            slice.texts[DCM_InstanceNumber] = std::to_string(i);
            slice.save(folder / ("slice" + std::to_string(i) + ".dcm"));
        }
        return folder;
    }

    void open(const std::filesystem::path &path)
    {
        VLFileChooser chooser = VLFileChooser::dialogs();
        chooser.chooseDicomFileOrFolder = [path](QWidget *) { return q(path); };
        vc->setFileChooser(chooser);
        vc->menuOpenDicomAction();
    }

    void openSeries(const std::filesystem::path &folder, int count)
    {
        open(writeSeries(folder, count));
        ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == uint64_t(count); }));
    }

    QString failureText() const
    {
        QMessageBox *box = window->openFailureBox();
        return box && box->isVisible() ? box->text() : QString();
    }

    TempDir dir;
};

} // namespace

// Whatever was on view stays: the sample, or a series opened before; the
// series browser keeps its listing and Open Recent learns nothing.
TEST_F(OpenAndProbe, WhatCannotOpenSaysWhyInAMessageBoxAndKeepsTheView)
{
    std::ofstream(dir / "notes.txt") << "not an image";
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_directories(dir / "unusable");
    std::ofstream(dir / "unusable" / "readme") << "nothing to see";
    struct Case {
        const char *name;
        std::filesystem::path path;
        QString message;
    };
    const std::vector<Case> cases{
        {"a text file", dir / "notes.txt", q(dir / "notes.txt") + " is not a DICOM, NRRD or NIfTI file"},
        {"an empty folder", dir / "empty", "No DICOM, NRRD or NIfTI files found in " + q(dir / "empty")},
        {"a folder of no images", dir / "unusable", "No DICOM, NRRD or NIfTI files found in " + q(dir / "unusable")},
    };
    for (const bool seriesOpen : {false, true}) {
        if (seriesOpen) {
            openSeries(dir / "series", 3);
            ASSERT_TRUE(waitFor(
                [&] { return window->seriesBrowser()->stackCount("1.2.826.0.1.3680043.2.1125.24.1") == 1; }));
            QSettings().clear();
        }
        const uint64_t depth = seriesOpen ? 3u : 463u;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (seriesOpen ? " over a series" : " over the sample"));
            if (window->openFailureBox())
                window->openFailureBox()->close();
            QSignalSpy failed(vc, &ViewController2D::openFailed);
            open(c.path);
            ASSERT_TRUE(waitFor([&] { return failed.count() > 0; }));
            ASSERT_TRUE(waitFor([&] { return !failureText().isEmpty(); }));
            EXPECT_EQ(failureText(), c.message);
            EXPECT_EQ(vc->renderer()->vldata()->depth(), depth);
            EXPECT_FALSE(vc->showsNothing());
            EXPECT_TRUE(VLRecentStudies::entries().isEmpty());
            if (seriesOpen) {
                EXPECT_EQ(window->seriesBrowser()->stackCount("1.2.826.0.1.3680043.2.1125.24.1"), 1);
            }
        }
    }
    // What opens is remembered.
    open(dir / "series");
    ASSERT_TRUE(waitFor([&] { return !VLRecentStudies::entries().isEmpty(); }));
    EXPECT_EQ(VLRecentStudies::entries().first(), QStringList{q(dir / "series")});
}

// A path given at start that cannot open leaves the window empty with its
// reason: never the sample, which nobody asked for. The next open shows.
TEST_F(OpenAndProbe, APathGivenAtStartThatCannotOpenShowsNoSample)
{
    std::ofstream(dir / "notdicom.txt") << "plain text";
    QSignalSpy failed(vc, &ViewController2D::openFailed);
    vc->openOnStart({q(dir / "notdicom.txt")});
    EXPECT_TRUE(vc->showsNothing());
    EXPECT_FALSE(vc->view()->isVisible());
    ASSERT_TRUE(waitFor([&] { return failed.count() > 0; }));
    ASSERT_TRUE(waitFor([&] { return !failureText().isEmpty(); }));
    EXPECT_EQ(failureText(), q(dir / "notdicom.txt") + " is not a DICOM, NRRD or NIfTI file");
    EXPECT_TRUE(vc->showsNothing());
    EXPECT_FALSE(vc->view()->isVisible());
    EXPECT_FALSE(vc->selectedZslider()->isVisible());

    openSeries(dir / "series", 3);
    EXPECT_FALSE(vc->showsNothing());
    EXPECT_TRUE(vc->view()->isVisible());
}

// The dialog of File ▸ Open… hands back a file on its button or a
// double-click, and a selected folder on its button.
TEST(FileOrFolderDialog, ChoosesAFileOrAFolder)
{
    TempDir dir;
    DicomFixture::ramp(2, 2).save(dir / "one.dcm");
    std::filesystem::create_directories(dir / "study");
    struct Case {
        const char *name;
        const char *entry;
        bool doubleClick;
    };
    const Case cases[] = {
        {"a file on the button", "one.dcm", false},
        {"a file by double-click", "one.dcm", true},
        {"a folder on the button", "study", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VLFileOrFolderDialog dialog(nullptr, "Open DICOM file or folder");
        dialog.setDirectory(q(dir.path()));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The dialog shows its files as a list or as details, whichever it was left at.
        QAbstractItemView *list = dialog.findChild<QAbstractItemView *>("treeView");
        if (!list || !list->isVisible())
            list = dialog.findChild<QAbstractItemView *>("listView");
        ASSERT_NE(list, nullptr);
        QModelIndex entry;
        ASSERT_TRUE(waitFor([&] {
            const QAbstractItemModel *model = list->model();
            for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, list->rootIndex());
                if (index.data().toString() == QLatin1String(c.entry))
                    entry = index;
            }
            return entry.isValid();
        }));
        if (c.doubleClick) {
            // What a double-click does: its press selects the row, then the
            // view activates it.
            list->setCurrentIndex(entry);
            emit list->activated(entry);
        } else {
            list->setCurrentIndex(entry);
            QDialogButtonBox *buttons = dialog.findChild<QDialogButtonBox *>("buttonBox");
            ASSERT_NE(buttons, nullptr);
            QPushButton *choose = nullptr;
            for (QAbstractButton *button : buttons->buttons())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    choose = qobject_cast<QPushButton *>(button);
            ASSERT_NE(choose, nullptr);
            ASSERT_TRUE(waitFor([&] { return choose->isEnabled(); }));
            choose->click();
        }
        ASSERT_TRUE(waitFor([&] { return dialog.result() == QDialog::Accepted; }));
        EXPECT_EQ(dialog.chosen(), q(dir / c.entry));
    }
}

// The pointer stays put while the wheel moves the slice under it: the status
// bar reads the new slice's voxel and value there.
TEST_F(OpenAndProbe, TheProbeFollowsTheSliceUnderAStillPointer)
{
    openSeries(dir / "series", 3);
    VLMTKView *view = vc->view();
    const QPointF centre(view->width() / 2.0, view->height() / 2.0);
    QCursor::setPos(view->mapToGlobal(centre.toPoint()));
    QMouseEvent move(QEvent::MouseMove, centre, view->mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    const QRegularExpression probe("^voxel (\\d+), (\\d+), (\\d+) · .* mm · ([\\d.]+)$");
    const auto slice = [&] { return probe.match(window->probeLabel()->text()).captured(3).toInt(); };
    const auto value = [&] { return probe.match(window->probeLabel()->text()).captured(4).toDouble(); };
    ASSERT_TRUE(probe.match(window->probeLabel()->text()).hasMatch()) << window->probeLabel()->text().toStdString();
    const int before = slice();
    EXPECT_DOUBLE_EQ(value(), 100.0 * (before + 1));
    for (const int notches : {1, -1}) {
        SCOPED_TRACE(notches);
        const int selected = vc->renderer()->selectedZ();
        QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        ASSERT_TRUE(waitFor([&] { return vc->renderer()->selectedZ() != selected; }));
        const QString text = window->probeLabel()->text();
        ASSERT_TRUE(probe.match(text).hasMatch()) << text.toStdString();
        EXPECT_EQ(slice(), vc->renderer()->selectedZ()) << text.toStdString();
        EXPECT_DOUBLE_EQ(value(), 100.0 * (slice() + 1)) << text.toStdString();
    }
}
