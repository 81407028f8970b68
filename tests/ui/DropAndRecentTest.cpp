// Drops on the main window and File ▸ Open Recent, driven as a user would:
// files and folders dropped open as one study off the window's thread, what
// cannot open says so in the status bar, and the recent list keeps ten
// entries in QSettings whatever another version wrote there.

#include "MainWindowTest.h"
#include "QtTestWait.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLData.h"
#include "VLRecentMenu.h"
#include "VLRecentStudies.h"
#include "VLRenderer2D.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <fstream>

namespace {

constexpr const char *series = "1.2.826.0.1.3680043.2.1125.8.1";

QString q(const std::filesystem::path &path) { return QString::fromStdString(path.string()); }

class DropAndRecent : public MainWindowTest {
protected:
    // Recent studies must not reach the next suite.
    void TearDown() override
    {
        MainWindowTest::TearDown();
        QSettings().clear();
    }

    // Delivers a drop of data on the middle of the window, as a file manager would.
    void drop(QMimeData &data)
    {
        const QPointF centre(window->width() / 2.0, window->height() / 2.0);
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent event(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
    }

    void dropPaths(const std::vector<std::filesystem::path> &paths)
    {
        QList<QUrl> urls;
        for (const std::filesystem::path &path : paths)
            urls.append(QUrl::fromLocalFile(q(path)));
        QMimeData data;
        data.setUrls(urls);
        drop(data);
    }

    std::vector<std::filesystem::path> writeSeries(const std::filesystem::path &folder, size_t count)
    {
        std::filesystem::create_directories(folder);
        std::vector<std::filesystem::path> files;
        for (const StudySlice &slice : axialSeries("S", series, count, 2.0)) {
            slice.save(folder);
            files.push_back(folder / slice.name);
        }
        return files;
    }

    QString lastStatus() const { return window->statusBar()->currentMessage(); }

    TempDir dir;
};

} // namespace

TEST_F(DropAndRecent, DroppedFilesAndFoldersOpenAsOneStudy)
{
    const std::vector<std::filesystem::path> files = writeSeries(dir / "series", 5);
    struct Case {
        const char *name;
        std::vector<std::filesystem::path> paths;
        uint64_t depth;
    };
    const std::vector<Case> cases{
        {"a folder", {dir / "series"}, 5},
        {"three of its files", {files[0], files[2], files[4]}, 3},
        {"one file", {files[1]}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy changed(vc, &ViewController2D::volumeChanged);
        dropPaths(c.paths);
        ASSERT_TRUE(waitFor([&] { return changed.count() > 0; }));
        EXPECT_EQ(vc->renderer()->vldata()->depth(), c.depth);
        ASSERT_FALSE(VLRecentStudies::entries().isEmpty());
        EXPECT_EQ(VLRecentStudies::entries().first().size(), qsizetype(c.paths.size()));
    }
}

// Ten thousand files are listed and scanned on the loader's worker: the drop
// returns at once, the window's timers keep firing, and the status bar says
// that none of them is a volume.
TEST_F(DropAndRecent, ADropOfTenThousandFilesKeepsTheWindowTurning)
{
    std::vector<std::filesystem::path> files;
    std::filesystem::create_directories(dir / "many");
    for (int i = 0; i < 10000; ++i) {
        files.push_back(dir / "many" / ("f" + std::to_string(i)));
        std::ofstream(files.back()) << "x";
    }
    QSignalSpy loading(vc, &ViewController2D::loadingChanged);
    QSignalSpy messages(vc, &ViewController2D::statusMessage);
    int ticks = 0;
    bool tickedWhileLoading = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        tickedWhileLoading = tickedWhileLoading || messages.isEmpty();
    });
    timer.start(0);
    dropPaths(files);
    // Nothing was listed on this thread: the answer can only come through the event loop.
    EXPECT_EQ(messages.count(), 0);
    ASSERT_FALSE(loading.isEmpty());
    EXPECT_TRUE(loading.first().at(0).toBool());
    ASSERT_TRUE(waitFor([&] { return messages.count() > 0; }, 120000));
    EXPECT_TRUE(tickedWhileLoading);
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(messages.last().at(0).toString().startsWith("none of the 10000 files and folders given"))
        << messages.last().at(0).toString().toStdString();
    EXPECT_EQ(vc->renderer()->vldata()->depth(), 463u);
    // What did not open is not remembered; had it opened, so large a set
    // would be remembered as its folder.
    EXPECT_TRUE(VLRecentStudies::entries().isEmpty());
    QStringList paths;
    for (const std::filesystem::path &file : files)
        paths.append(q(file));
    VLRecentStudies::add(paths);
    ASSERT_FALSE(VLRecentStudies::entries().isEmpty());
    EXPECT_EQ(VLRecentStudies::entries().first(), QStringList{q(dir / "many")});
}

TEST_F(DropAndRecent, WhatCannotOpenSaysSoInTheStatusBar)
{
    std::ofstream(dir / "notes.txt") << "not a volume";
    std::ofstream(dir / "gone.dcm") << "soon gone";
    QMimeData vanished;
    vanished.setUrls({QUrl::fromLocalFile(q(dir / "gone.dcm"))});
    std::filesystem::remove(dir / "gone.dcm");
    QMimeData text;
    text.setText(QStringLiteral("just some words"));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.invalid/study.dcm"))});
    QMimeData notVolume;
    notVolume.setUrls({QUrl::fromLocalFile(q(dir / "notes.txt"))});
    struct Case {
        const char *name;
        QMimeData *data;
        const char *message;
    };
    const std::vector<Case> cases{
        {"a file that vanished before it was read", &vanished, "does not exist"},
        {"text", &text, "Only files and folders can be dropped here"},
        {"a remote address", &remote, "Only files and folders can be dropped here"},
        {"a file that is no volume", &notVolume, "is not a DICOM, NRRD or NIfTI file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window->statusBar()->clearMessage();
        drop(*c.data);
        ASSERT_TRUE(waitFor([&] { return lastStatus().contains(QString::fromUtf8(c.message)); }))
            << lastStatus().toStdString();
        EXPECT_EQ(vc->renderer()->vldata()->depth(), 463u);
    }
}

TEST_F(DropAndRecent, OpenRecentKeepsTheLastTenNewestFirst)
{
    for (int i = 0; i < 12; ++i) {
        std::filesystem::create_directories(dir / ("s" + std::to_string(i)));
        VLRecentStudies::add({q(dir / ("s" + std::to_string(i)))});
    }
    VLRecentStudies::add({q(dir / "s5")}); // again: to the top, not twice
    QList<QStringList> entries = VLRecentStudies::entries();
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries[0], QStringList{q(dir / "s5")});
    EXPECT_EQ(entries[1], QStringList{q(dir / "s11")});
    EXPECT_EQ(entries[9], QStringList{q(dir / "s2")});

    // A deleted folder's entry stays, disabled; Clear removes them all.
    std::filesystem::remove_all(dir / "s11");
    VLRecentMenu *menu = window->recentMenu();
    menu->rebuild();
    QList<QAction *> listed;
    for (QAction *action : menu->actions())
        if (action->data().isValid())
            listed.append(action);
    ASSERT_EQ(listed.size(), 10);
    EXPECT_EQ(listed[0]->text(), q(dir / "s5"));
    EXPECT_TRUE(listed[0]->isEnabled());
    EXPECT_EQ(listed[1]->text(), q(dir / "s11"));
    EXPECT_FALSE(listed[1]->isEnabled());
    ASSERT_TRUE(menu->clearAction()->isEnabled());
    menu->clearAction()->trigger();
    EXPECT_TRUE(VLRecentStudies::entries().isEmpty());
    EXPECT_FALSE(menu->clearAction()->isEnabled());
    for (QAction *action : menu->actions())
        EXPECT_FALSE(action->data().isValid()) << action->text().toStdString();
}

TEST_F(DropAndRecent, ARecentEntryOpensAgain)
{
    writeSeries(dir / "series", 4);
    VLRecentStudies::add({q(dir / "series")});
    VLRecentMenu *menu = window->recentMenu();
    menu->rebuild();
    QSignalSpy changed(vc, &ViewController2D::volumeChanged);
    menu->actions().first()->trigger();
    ASSERT_TRUE(waitFor([&] { return changed.count() > 0; }));
    EXPECT_EQ(vc->renderer()->vldata()->depth(), 4u);
}

// Settings written by a newer version: keys this one does not know are left
// alone, entries of other shapes are passed over, a longer list is cut.
TEST_F(DropAndRecent, SettingsFromANewerVersionAreReadAsFarAsTheyAreUnderstood)
{
    window.reset();
    {
        QSettings settings;
        settings.setValue("futureFeature/enabled", true);
        settings.setValue("MainWindow/unknownFromTheFuture", QByteArray("\x01\x02", 2));
        // Fifteen entries: three of shapes this version does not know, then
        // twelve studies, each with a key of a newer version beside its paths.
        settings.beginWriteArray(VLRecentStudies::settingsKey, 15);
        const QVariant odd[] = {QVariant(42), QVariant(QVariantMap{{"path", "/x"}}),
                                QVariant(QVariantList{QVariant(QStringLiteral("/a")), QVariant(7)})};
        for (int i = 0; i < 3; ++i) {
            settings.setArrayIndex(i);
            settings.setValue("paths", odd[i]);
        }
        for (int i = 0; i < 12; ++i) {
            settings.setArrayIndex(3 + i);
            settings.setValue("paths", QStringList{QStringLiteral("/study%1").arg(i)});
            settings.setValue("pinned", i % 2 == 0);
        }
        settings.endArray();
    }
    window = std::make_unique<WindowController2D>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QList<QStringList> entries = VLRecentStudies::entries();
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.first(), QStringList{"/study0"});
    EXPECT_EQ(entries.last(), QStringList{"/study9"});
    window->recentMenu()->rebuild();
    EXPECT_TRUE(QSettings().value("futureFeature/enabled").toBool());
}
