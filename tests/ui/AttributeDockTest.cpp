// The tag browser in the main window: View ▸ Attributes shows the slice on
// screen, follows the slider, filters as one types and copies rows as text.

#include "StudyFixture.h"
#include "TempDir.h"
#include "VLAttributeDock.h"
#include "VLRenderer2D.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include "QtTestWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

namespace {

// The visible row of a top-level attribute, or null.
QTreeWidgetItem *row(QTreeWidget *tree, const QString &tag)
{
    // The text must match exactly, in the form "(7FE0,0010)" with upper-case digits. Nested items
    // are not searched.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(VLAttributeDock::TagColumn) == tag)
            return tree->topLevelItem(i);
    return nullptr;
}

int visibleRows(QTreeWidget *tree)
{
    int count = 0;
    // isHidden is the row's own flag, which filtering changes, so scrolling does not affect the
    // count.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        count += !tree->topLevelItem(i)->isHidden();
    return count;
}

} // namespace

// The steps build on each other: the copied row at the end shows 3 because the slider was left on
// the third slice.
TEST(AttributeDock, FollowsTheSliceFiltersAndCopies)
{
    // Cleared before the window is built, so that settings stored by an earlier run cannot
    // influence its starting state.
    QSettings().clear();
    TempDir dir;
    for (StudySlice &slice : axialSeries("AX", "1.2.826.0.1.3680043.2.1125.9.1", 3, 2.0)) {
        slice.name += ".dcm";
        slice.save(dir.path());
    }
    WindowController2D window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ViewController2D *vc = window.viewController();
    VLAttributeDock *dock = window.attributeDock();
    ASSERT_FALSE(dock->isVisible());
    EXPECT_EQ(dock->toggleViewAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));

    vc->openPath(QString::fromStdString(dir.path().string()));
    // The slices may arrive after openPath returns, so the test waits for the full depth before
    // showing the dock.
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == 3; }));
    dock->toggleViewAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return dock->isVisible(); }));
    QTreeWidget *tree = dock->tree();
    // Looks the row up afresh on each call, because the tree's items may be replaced when the
    // slice changes. A missing row gives an empty string, which keeps the waits going.
    const auto instance = [&] {
        QTreeWidgetItem *item = row(tree, "(0020,0013)");
        return item ? item->text(VLAttributeDock::ValueColumn) : QString();
    };
    ASSERT_TRUE(waitFor([&] { return instance() == "1"; })) << instance().toStdString();
    ASSERT_NE(row(tree, "(7FE0,0010)"), nullptr);
    EXPECT_TRUE(row(tree, "(7FE0,0010)")->text(VLAttributeDock::ValueColumn).endsWith("bytes"));

    // The slider counts from 0, so 2 selects the third slice.
    vc->selectedZslider()->setValue(2);
    ASSERT_TRUE(waitFor([&] { return instance() == "3"; })) << instance().toStdString();

    // The filter has to match the attribute name regardless of case, and the tag text as well.
    dock->searchBox()->setText("instancenumber");
    EXPECT_EQ(visibleRows(tree), 1);
    dock->searchBox()->setText("(0020,0013)");
    EXPECT_EQ(visibleRows(tree), 1);
    dock->searchBox()->clear();
    EXPECT_GT(visibleRows(tree), 10);

    row(tree, "(0020,0013)")->setSelected(true);
    EXPECT_EQ(dock->selectedText(), "(0020,0013)\tInstanceNumber\tIS\t3");
}
