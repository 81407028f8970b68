// Segmentations and structure sets in the series browser: listed under the
// series they reference (or their study when it lists no such series), and
// opened with a double-click or Enter, which names the file and the series.

#include "OverlayFixture.h"
#include "QtTestWait.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLSeriesBrowser.h"
#include "VLSeriesTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

const std::string ctUID = "1.2.826.0.1.3680043.2.1125.1.1";

void doubleClick(QWidget &widget, QPoint at)
{
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(&widget, &second);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
}

void writeStudy(const std::filesystem::path &folder)
{
    for (const StudySlice &slice : axialSeries("CT", ctUID, 3, 2.0))
        slice.save(folder);
    SegFixture seg;
    seg.studyUID = StudySlice::study;
    seg.referencedSeriesUID = ctUID;
    seg.segments = {{1, "Liver", std::nullopt}, {2, "Spleen", std::nullopt}};
    seg.frames = {{1, std::array<double, 3>{0, 0, 0}, {}, {}}};
    seg.save(folder / "seg.dcm");
    RtStructFixture rt;
    rt.studyUID = StudySlice::study;
    rt.referencedSeriesUID = "1.2.826.0.1.3680043.2.1125.1.77"; // not in the folder
    rt.rois = {{1, "Body", std::nullopt, {}}, {2, "Cord", std::nullopt, {}}, {3, "Lung", std::nullopt, {}}};
    rt.save(folder / "rt.dcm");
}

QTreeWidgetItem *overlayRow(VLSeriesBrowser &browser, const QString &modality)
{
    for (QTreeWidgetItem *row : static_cast<VLSeriesTree *>(browser.tree())->overlayItems())
        if (row->text(VLSeriesBrowser::ModalityColumn) == modality)
            return row;
    return nullptr;
}

} // namespace

TEST(OverlayBrowser, ListsOverlaysUnderTheirSeriesAndOpensThemOnDoubleClick)
{
    TempDir dir;
    writeStudy(dir.path());
    const QString folder = QString::fromStdString(dir.path().string());
    VLSeriesBrowser browser;
    browser.resize(700, 400);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    QSignalSpy listed(&browser, &VLSeriesBrowser::overlaysListed);
    browser.showScanOf(folder);
    ASSERT_TRUE(waitFor([&] { return listed.count() == 1; }));
    EXPECT_EQ(listed[0][1].toInt(), 2);

    QTreeWidgetItem *seg = overlayRow(browser, "SEG");
    QTreeWidgetItem *rt = overlayRow(browser, "RTSTRUCT");
    ASSERT_TRUE(seg && rt);
    // The segmentation under the CT's row; the structure set, whose series is
    // not here, under the study.
    EXPECT_EQ(seg->parent(), browser.itemFor(QString::fromStdString(ctUID), 0));
    EXPECT_EQ(rt->parent(), browser.itemFor(QString::fromStdString(ctUID), 0)->parent());
    EXPECT_EQ(seg->text(VLSeriesBrowser::DescriptionColumn), "Organs");
    EXPECT_EQ(seg->text(VLSeriesBrowser::SlicesColumn), "2 segments");
    EXPECT_EQ(rt->text(VLSeriesBrowser::SlicesColumn), "3 regions");
    EXPECT_EQ(browser.stackCount(QString::fromStdString(ctUID)), 1);
    // They are no stacks: nothing to drag.
    EXPECT_EQ(browser.mimeData(seg), nullptr);

    QSignalSpy opened(&browser, &VLSeriesBrowser::overlayActivated);
    QSignalSpy stacks(&browser, &VLSeriesBrowser::stackActivated);
    QTreeWidget *tree = browser.tree();
    tree->scrollToItem(seg);
    const QRect row = tree->visualItemRect(seg);
    doubleClick(*tree->viewport(), QPoint(row.left() + 20, row.center().y()));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toString(), QString::fromStdString((dir / "seg.dcm").string()));
    EXPECT_EQ(opened[0][1].toString(), QString::fromStdString(ctUID));
    tree->setCurrentItem(rt);
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened[1][0].toString(), QString::fromStdString((dir / "rt.dcm").string()));
    EXPECT_EQ(opened[1][1].toString(), "1.2.826.0.1.3680043.2.1125.1.77");
    EXPECT_EQ(stacks.count(), 0);
    // The study of a selected overlay row is the top row.
    tree->setCurrentItem(seg);
    EXPECT_EQ(browser.selectedStudy(), rt->parent());
}
