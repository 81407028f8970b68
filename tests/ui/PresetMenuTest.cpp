// The 3D windows' Preset menu, its toolbar pop-up, the blend and shading
// choices and Save Preset, on a scratch user preset folder.

#include "TempDir.h"
#include "VLPresetMenu.h"
#include "VLPresets.h"
#include "VLRenderer3D.h"
#include "ViewController3D.h"
#include "WindowController3D.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <fstream>

namespace {

// The order counts: the list is compared whole with the library's names, and its last entry is the
// one expected just before the separator that precedes user presets.
const QStringList builtIns = {"default", "bw", "ct-bone", "ct-soft-tissue", "ct-lung",
                              "ct-angio", "ct-skin", "mr-default", "mip"};

// Gives nullptr for an unknown identifier, and the caller triggers the result unchecked, so the
// steps below must name items the toolbar has.
QAction *toolbarItem(WindowController3D &window, const QString &identifier)
{
    for (QAction *action : window.toolbar()->actions())
        if (action->objectName() == identifier)
            return action;
    return nullptr;
}

// Goes through the library's names and needs the menu to have an action for each. Returning a list
// lets a test show that one preset is checked and no other is.
QStringList checkedPresets(const VLPresetMenu &menu)
{
    QStringList checked;
    for (const QString &name : VLPresets::shared().library().names())
        if (menu.presetAction(name)->isChecked())
            checked << name;
    return checked;
}

// The preset library is shared by the whole process, so each test points it at its own scratch
// folder and puts it back afterwards.
class PresetMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        // Runs before the test body builds a window, so the first menu already lists the scratch
        // folder's presets.
        VLPresets::shared().reload(userFolder());
    }

    void TearDown() override
    {
        QApplication::closeAllWindows();
        // The scratch folder is a member and outlives this call, so the shared library lets go of
        // it while it still exists.
        VLPresets::shared().reload();
    }

    QString userFolder() const { return QString::fromStdString(dir.path().string()); }

    // Save Preset in the window, answering the name dialog with name; the
    // error messages shown go to errors.
    void save(WindowController3D &window, const QString &name)
    {
        // Replacing both dialogs keeps trigger() from stopping at a modal window. showError holds
        // this, which is sound because the viewers are locals of the test body and go before the
        // fixture. An empty name stands for a cancelled dialog.
        VLPresetDialogs dialogs;
        dialogs.askName = [name](QWidget *, const QString &) { return name; };
        dialogs.showError = [this](QWidget *, const QString &message) { errors << message; };
        window.presetMenu()->setDialogs(dialogs);
        window.presetMenu()->saveAction()->trigger();
    }

    QStringList filesIn(const QString &folder) const
    {
        // Hidden files are listed too, so a leftover whose name starts with a dot would show;
        // folders are not.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TempDir dir;
    // Adds up over several saves, so a test that counts messages clears it before each one.
    QStringList errors;
};

} // namespace

TEST_F(PresetMenu, ListsTheBuiltInsInMenuBarAndToolbarWithTheStartingTableChecked)
{
    WindowController3D viewer;
    VLPresetMenu *menu = viewer.presetMenu();
    EXPECT_EQ(VLPresets::shared().library().names(), builtIns);
    for (const QString &name : builtIns)
        EXPECT_TRUE(menu->presetAction(name)) << name.toStdString();
    EXPECT_EQ(checkedPresets(*menu), QStringList{"default"});
    // Menu bar and toolbar button must share one menu object, so there is a single set of check
    // marks to keep right.
    EXPECT_TRUE(viewer.menuBar()->actions().contains(menu->menuAction()));
    EXPECT_EQ(viewer.presetButton()->menu(), menu);
    // The customisable toolbar keeps its own items only.
    EXPECT_EQ(viewer.toolbarItemIdentifiers(), WindowController3D::toolbarDefaultItemIdentifiers());
    EXPECT_FALSE(viewer.toolbar()->isAncestorOf(viewer.presetButton()));
}

TEST_F(PresetMenu, ChoosingAPresetSetsTheRendererItsWindowAndTheChecks)
{
    WindowController3D viewer;
    VLRenderer3D *renderer = viewer.vc()->renderer();
    VLPresetMenu *menu = viewer.presetMenu();
    // One viewer takes all three in turn, so each preset has to replace whatever the one before it
    // left behind.
    for (const QString &name : {QStringLiteral("ct-bone"), QStringLiteral("mip"), QStringLiteral("ct-lung")}) {
        SCOPED_TRACE(name.toStdString());
        const VLTransferFunction expected = *VLPresets::shared().library().preset(name);
        menu->presetAction(name)->trigger();
        // The renderer's window is in whole numbers, so a fraction in the preset is dropped: a
        // level of 40.5 would be expected as 40.
        EXPECT_EQ(renderer->wl(), static_cast<qint64>(expected.level));
        EXPECT_EQ(renderer->ww(), static_cast<qint64>(expected.width));
        EXPECT_EQ(renderer->preset().colours, expected.colours);
        EXPECT_EQ(renderer->blend(), expected.blend);
        EXPECT_EQ(viewer.vc()->wlLabel()->text(), QString("WL: %1").arg(renderer->wl()));
        EXPECT_EQ(viewer.vc()->wwLabel()->text(), QString("WW: %1").arg(renderer->ww()));
        EXPECT_EQ(checkedPresets(*menu), QStringList{name});
        EXPECT_TRUE(menu->blendAction(expected.blend)->isChecked());
        EXPECT_EQ(menu->shadingAction()->isChecked(), expected.shading.enabled);
    }
}

TEST_F(PresetMenu, ColourTableItemsStillSwitchTablesAndTheChecksFollow)
{
    WindowController3D viewer;
    VLRenderer3D *renderer = viewer.vc()->renderer();
    VLPresetMenu *menu = viewer.presetMenu();
    // Gives the table items a window of their own to keep, ahead of the first step.
    renderer->setWl(100);
    renderer->setWw(200);
    // A step is a toolbar item or a preset chosen in the menu.
    const struct {
        const char *step;
        // item3 and bw lead to 1, item2 and default to 0; the other presets leave the mode alone.
        // So ct-bone after item2 stays at 0, while ct-lung after bw stays at 1.
        qint64 clutmode;
        const char *inUse;
    } cases[] = {{"item3", 1, "bw"},      {"item3", 1, "bw"},   {"item2", 0, "default"}, {"ct-bone", 0, "ct-bone"},
                 {"item2", 0, "default"}, {"bw", 1, "bw"},      {"ct-lung", 1, "ct-lung"}, {"item3", 1, "bw"},
                 {"mip", 1, "mip"},       {"item2", 0, "default"}, {"default", 0, "default"}};
    // The steps share one viewer, so their order is part of the test. item3 comes twice at the
    // start because choosing the table already in use must not clear its check mark.
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.step);
        const QString step = QString::fromUtf8(entry.step);
        const bool item = step.startsWith("item");
        // Read before the step, as a table item is held to it afterwards; a preset may bring
        // another level.
        const qint64 wl = renderer->wl();
        (item ? toolbarItem(viewer, step) : menu->presetAction(step))->trigger();
        EXPECT_EQ(renderer->clutmode(), entry.clutmode);
        EXPECT_EQ(renderer->state().preset.name, entry.inUse);
        EXPECT_EQ(checkedPresets(*menu), QStringList{entry.inUse});
        EXPECT_TRUE(menu->blendAction(renderer->blend())->isChecked());
        EXPECT_EQ(menu->shadingAction()->isChecked(), renderer->shading());
        if (item) { // a table keeps the window
            EXPECT_EQ(renderer->wl(), wl);
        }
    }
}

TEST_F(PresetMenu, BlendAndShadingChoicesSetTheRenderer)
{
    WindowController3D viewer;
    VLRenderer3D *renderer = viewer.vc()->renderer();
    VLPresetMenu *menu = viewer.presetMenu();
    // Each mode differs from the one before it, so every trigger after the first has to change
    // something.
    for (VLBlendMode mode : {VLBlendMode::maximum, VLBlendMode::minimum, VLBlendMode::mean, VLBlendMode::composite}) {
        SCOPED_TRACE(static_cast<int>(mode));
        menu->blendAction(mode)->trigger();
        EXPECT_EQ(renderer->blend(), mode);
        // The four choices exclude one another: the chosen one is checked and the other three are
        // not.
        for (VLBlendMode other : {VLBlendMode::composite, VLBlendMode::maximum, VLBlendMode::minimum, VLBlendMode::mean})
            EXPECT_EQ(menu->blendAction(other)->isChecked(), other == mode);
    }
    for (bool on : {true, false}) {
        // Triggering flips the item, so it is done only when the state differs. If shading starts
        // on, the first round merely checks that the renderer agrees and the second turns it off.
        if (menu->shadingAction()->isChecked() != on)
            menu->shadingAction()->trigger();
        EXPECT_EQ(renderer->shading(), on);
    }
}

TEST_F(PresetMenu, SavePresetWritesIntoTheUserFolderAndBothWindowsListIt)
{
    WindowController3D first;
    WindowController3D second;
    VLRenderer3D *renderer = first.vc()->renderer();
    first.presetMenu()->presetAction("ct-bone")->trigger();
    // Moves the window after the preset was chosen, so the file must hold what the renderer shows
    // now and not the preset's own level and width.
    renderer->setWl(500);
    renderer->setWw(900);

    save(first, "mine");

    EXPECT_TRUE(errors.isEmpty());
    // The whole listing is compared, so a temporary file left by the save would fail here.
    EXPECT_EQ(filesIn(userFolder()), QStringList{"mine.json"});
    QFile file(QDir(userFolder()).filePath("mine.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString problem;
    const std::optional<VLTransferFunction> saved = VLPresetLibrary::parse(file.readAll(), "mine", &problem);
    ASSERT_TRUE(saved) << problem.toStdString();
    EXPECT_EQ(saved->level, 500);
    EXPECT_EQ(saved->width, 900);
    // The colours must match what windowed(500, 900) makes of ct-bone, the same window as was set
    // above.
    EXPECT_EQ(saved->colours, VLPresets::shared().library().preset("ct-bone")->windowed(500, 900).colours);
    // The second window took no part in the save; it can list the preset only if the change to the
    // shared library reaches windows already open.
    for (WindowController3D *window : {&first, &second})
        EXPECT_TRUE(window->presetMenu()->presetAction("mine"));
    // After the built-ins, parted from them.
    const QList<QAction *> entries = second.presetMenu()->actions();
    const qsizetype mine = entries.indexOf(second.presetMenu()->presetAction("mine"));
    // indexOf() gives -1 for an action not in the menu, and the two entries before it are read
    // next. The expected run is mip, separator, mine.
    ASSERT_GE(mine, 2);
    EXPECT_TRUE(entries[mine - 1]->isSeparator());
    EXPECT_EQ(entries[mine - 2], second.presetMenu()->presetAction(builtIns.last()));
    EXPECT_EQ(checkedPresets(*first.presetMenu()), QStringList{"mine"});
    // The list of presets is shared but the choice is not: saving in the first window leaves the
    // second on its starting table.
    EXPECT_EQ(checkedPresets(*second.presetMenu()), QStringList{"default"});

    // The saved preset brings its window back.
    second.presetMenu()->presetAction("mine")->trigger();
    EXPECT_EQ(second.vc()->renderer()->wl(), 500);
    EXPECT_EQ(second.vc()->renderer()->ww(), 900);
}

TEST_F(PresetMenu, NamesThatWouldLeaveTheUserFolderOrHideABuiltInAreRefusedWithAMessage)
{
    WindowController3D viewer;
    QDir(userFolder()).mkpath("sub");
    // Despite its name this is the preset folder in use for this test. It lies one level down in
    // the scratch folder, so that "../x" would put its file in userFolder(), where the checks
    // below can see it.
    const QString outside = QDir(userFolder()).filePath("sub");
    VLPresets::shared().reload(outside);
    for (const QString &name : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("ct-bone")}) {
        SCOPED_TRACE(name.toStdString());
        errors.clear();
        save(viewer, name);
        // One refusal gives exactly one message; the status bar has to say something as well.
        EXPECT_EQ(errors.size(), 1);
        EXPECT_FALSE(viewer.statusBar()->currentMessage().isEmpty());
        EXPECT_TRUE(filesIn(outside).isEmpty());
        // The folder sub is not counted, since filesIn() lists files only.
        EXPECT_TRUE(filesIn(userFolder()).isEmpty());
        // A refused ct-bone must neither replace the built-in nor appear beside it.
        EXPECT_EQ(VLPresets::shared().library().names(), builtIns);
    }
    errors.clear();
    // Cancelling is not an error: no message and no file.
    save(viewer, QString()); // cancelled
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(filesIn(outside).isEmpty());
}

TEST_F(PresetMenu, AFileThatCannotBeUsedIsRefusedOnceWhileTheOthersLoad)
{
    QFile good(QDir(userFolder()).filePath("good.json"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    // The contents come from ct-bone, yet the preset is expected under the name of its file, good.
    good.write(VLPresetLibrary::serialise(*VLPresets::shared().library().preset("ct-bone")));
    // Closed before the reload, so that what was written is in the file when the library reads it.
    good.close();
    // JSON that breaks off after a key. The stream is a temporary and closes at the end of this
    // statement, before the reload.
    std::ofstream(dir / "bad.json") << "{ \"name\": \"bad\", \"colours\": ";
    VLPresets::shared().reload(userFolder());

    WindowController3D first;
    EXPECT_TRUE(first.presetMenu()->presetAction("good"));
    EXPECT_FALSE(first.presetMenu()->presetAction("bad"));
    EXPECT_TRUE(first.presetMenu()->presetAction("ct-bone"));
    // The first window built after the reload reports the refused file and the second stays
    // silent, so the order of the two matters.
    EXPECT_TRUE(first.statusBar()->currentMessage().contains("bad.json"));
    WindowController3D second;
    EXPECT_TRUE(second.presetMenu()->presetAction("good"));
    EXPECT_TRUE(second.statusBar()->currentMessage().isEmpty());
}

TEST_F(PresetMenu, TargetFrameTimeComesFromTheSettings)
{
    // Numbers above zero count, also when given as text: "33.5" gives 33.5. An absent setting,
    // zero, -5 and "fast" all fall back to 50.
    const struct {
        QVariant setting;
        double expected;
    } cases[] = {{QVariant(), 50}, {20, 20}, {QString("33.5"), 33.5}, {-5, 50}, {0, 50}, {QString("fast"), 50}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.setting.toString().toStdString());
        QSettings settings;
        // An invalid QVariant stands for no setting, so the key is removed rather than written
        // with an empty value.
        if (entry.setting.isValid())
            settings.setValue("3D/targetFrameMs", entry.setting);
        else
            settings.remove("3D/targetFrameMs");
        EXPECT_EQ(ViewController3D::targetFrameMs(), entry.expected);
    }
}
