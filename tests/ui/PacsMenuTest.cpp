// The archive commands in the main window's File menu, and a complete
// retrieve opening in the window like a folder.

#include "QtTestWait.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLData.h"
#include "VLPacsCache.h"
#include "VLPacsMenu.h"
#include "VLRenderer2D.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QSettings>

#include <fstream>

TEST(PacsMenu, FileMenuOffersTheArchiveCommandsAndOpensWhatArrives)
{
    // Clears stored settings before the window is built, so that it does not start from what an
    // earlier run left behind.
    QSettings().clear();
    TempDir dir;
    WindowController2D window;
    VLPacsMenu *pacs = window.pacsMenu();
    ASSERT_NE(pacs, nullptr);
    EXPECT_NE(window.findChild<QMenu *>("menuPacs"), nullptr);
    EXPECT_EQ(pacs->openAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    for (QAction *action : {pacs->openAction(), pacs->nodesAction(), pacs->clearCacheAction(), pacs->cacheLimitAction()})
        EXPECT_FALSE(action->text().isEmpty());

    // Both series go into the same folder but differ in length, 3 slices against 5. The depth of
    // the loaded volume therefore tells whether the series named in the signal was opened or the
    // other one.
    for (const StudySlice &slice : axialSeries("IM", "1.2.826.0.1.3680043.2.1125.1.1", 3, 2.0))
        slice.save(dir.path());
    for (const StudySlice &slice : axialSeries("OTHER", "1.2.826.0.1.3680043.2.1125.1.2", 5, 2.0))
        slice.save(dir.path());
    // Emits by hand what a complete retrieve would lead to, so no archive is needed.
    emit pacs->openFolder(QString::fromStdString(dir.path().string()), "1.2.826.0.1.3680043.2.1125.1.1");
    ASSERT_TRUE(waitFor([&] {
        // There may be no volume yet while loading goes on, hence the null check before its depth
        // is read.
        const auto volume = window.viewController()->renderer()->vldata();
        return volume && volume->depth() == 3;
    }));
}

// Clear Cache empties the cache and says how much it freed.
TEST(PacsMenu, ClearingTheCacheSaysWhatItFreed)
{
    TempDir dir;
    VLPacsCache cache(dir / "pacs");
    std::filesystem::create_directories(dir / "pacs" / "1.2.3");
    // The temporary stream closes at the end of the statement, so all 3000 bytes are on disk
    // before the cache is measured.
    std::ofstream(dir / "pacs" / "1.2.3" / "1.2.3.4.dcm") << std::string(3000, 'x');
    const QString message = VLPacsMenu::clearCache(cache);
    EXPECT_TRUE(message.contains(QLocale().formattedDataSize(3000))) << message.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "pacs" / "1.2.3"));
}
