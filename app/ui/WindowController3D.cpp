/*
 * Assembles the 3D viewer window: a ViewController3D as central widget, its toolbars, and the
 * File, View and Preset menus, whose actions reach the drawing through vc_ and its renderer. Setup
 * is ordered, since later steps use the vc_, toolbar_ and presetMenu_ set by earlier ones.
 * shownItems_ is the record of the customisable toolbar's layout: a change replaces it, rebuilds
 * the toolbar from it and writes it to QSettings. A volume enters through showVolume; followVolume
 * decides between retitling, closing, and showing the new volume with the earlier table or preset
 * put back.
 */
#include "WindowController3D.h"

#include "ui_WindowController3D.h"

#include "AppDelegate.h"
#include "VLMovieExport.h"
#include "VLPatientViews.h"
#include "VLPictureExport.h"
#include "VLPresetMenu.h"
#include "VLPresets.h"
#include "VLRenderer3D.h"
#include "VLLog.h"
#include "VLWindowStyle.h"
#include "ViewController3D.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <cstdio>

// Both strings are also stored in QSettings as part of the layout. If one changed, rebuildToolbar
// would take the old string in a saved layout for an ordinary item.
const QString WindowController3D::spaceItem = QStringLiteral("space");
const QString WindowController3D::flexibleSpaceItem = QStringLiteral("flexibleSpace");

namespace {

// Renaming a key leaves the saved layout or style unread, and the default applies again.
const char *itemsKey = "MyToolBar/items";
const char *styleKey = "MyToolBar/buttonStyle";

// What one toolbar item looks like; paletteLabel names its group and appears in the toolbar's
// context menu, as in "B/W (CLUT)".
struct ItemLook {
    const char *identifier;
    const char *label;
    const char *paletteLabel;
    const char *toolTip;
    const char *image;
};

// The identifier ties a row to its handler in toolbarItemForItemIdentifier and to the default and
// allowed lists, so a further item needs an entry in each. It must begin with "item", which is how
// showToolbarMenu tells items from spaces.
const ItemLook itemLooks[] = {
    {"item1", "rotation Z", "camera", "Show z-rotation slider", "z-rotation.png"},
    {"item2", "default", "CLUT", "CLUT default", "CLUTdefault.png"},
    {"item3", "B/W", "CLUT", "CLUT B/W", "CLUTBW.png"},
    {"item4", "Clip", "clipping", "Show clipping sliders", "intercept.png"},
};

// fputs adds no newline, so successive names run together; the flush hands each one over at once
// even when stdout is a buffered pipe or file.
void writeActionName(const char *name)
{
    std::fputs(name, stdout);
    std::fflush(stdout);
}

// A flexible spacer takes up the width left over and pushes what follows to the far end; a plain
// one is a fixed gap of 16 pixels.
QWidget *spacer(QWidget *parent, bool flexible)
{
    auto *widget = new QWidget(parent);
    if (flexible)
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        widget->setFixedWidth(16);
    return widget;
}

} // namespace

// Stands outside the anonymous namespace because Q_INIT_RESOURCE declares an external function and
// cannot be used inside a namespace.
static void loadToolbarImages()
{
    // The images are compiled into this static library; its resources must be
    // registered by hand.
    Q_INIT_RESOURCE(icons);
}

WindowController3D::WindowController3D(QWidget *parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::WindowController3D>())
{
    // Registered before any toolbar item is made, since the items name their icons by :/icons/
    // paths.
    loadToolbarImages();
    ui_->setupUi(this);
    // The form's placeholder makes way for the real view; ui_->centralPlaceholder must not be used
    // after this.
    delete ui_->centralPlaceholder;
    setCentralWidget(new ViewController3D(this));
    // Has to follow setCentralWidget, because it gets vc_ by casting the central widget.
    windowDidLoad();
    if (AppDelegate *delegate = AppDelegate::shared())
        connect(ui_->actionAbout, &QAction::triggered, delegate, &AppDelegate::menuAboutAction);
}

// Defaulted here and not in the header, where Ui::WindowController3D is only declared and
// unique_ptr could not delete it.
WindowController3D::~WindowController3D() = default;

// vc_ comes first because the menus use its renderer, and addPresetMenu must run before
// addViewMenu, which inserts its menu in front of presetMenu_.
void WindowController3D::windowDidLoad()
{
    VLWindowStyle::setBackgroundColour(this, VLWindowStyle::mainWindowColour());
    vc_ = qobject_cast<ViewController3D *>(centralWidget());
    connect(vc_, &ViewController3D::statusMessage, this,
            [this](const QString &message) { statusBar()->showMessage(message); });

    toolbar_ = new QToolBar(QStringLiteral("MyToolBar"), this);
    toolbar_->setObjectName(QStringLiteral("MyToolBar"));
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(32, 32));
    // With this policy a right-click emits customContextMenuRequested, so showToolbarMenu opens in
    // place of QMainWindow's own menu for showing and hiding toolbars.
    toolbar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(toolbar_, &QToolBar::customContextMenuRequested, this, &WindowController3D::showToolbarMenu);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    // On a first run neither key exists, so the default items appear with text under their icons.
    // Nothing is written back until a setter calls saveToolbar.
    const QSettings settings;
    shownItems_ = settings.value(itemsKey, toolbarDefaultItemIdentifiers()).toStringList();
    toolbar_->setToolButtonStyle(static_cast<Qt::ToolButtonStyle>(
        settings.value(styleKey, static_cast<int>(Qt::ToolButtonTextUnderIcon)).toInt()));
    rebuildToolbar();
    addPresetMenu();
    addMovieMenu();
    addViewMenu();
}

// View ▸ Anterior … Inferior, and the same six as letters (A P L R S I) on a
// toolbar of their own so that the customisable one keeps its four items.
void WindowController3D::addViewMenu()
{
    QMenu *view = new QMenu(tr("View"), menuBar());
    view->setObjectName(QStringLiteral("menuView3D"));
    menuBar()->insertMenu(presetMenu_->menuAction(), view);
    auto *bar = new QToolBar(tr("Views"), this);
    bar->setObjectName(QStringLiteral("ViewsToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (VLPatientView patientView : VLPatientViews::all) {
        const QString name = QString::fromUtf8(VLPatientViews::name(patientView));
        QAction *action = view->addAction(name);
        action->setObjectName(QStringLiteral("actionView") + name);
        // The toolbar shows the side's letter, as the orientation marker does.
        action->setIconText(name.left(1));
        action->setToolTip(tr("Look at the volume from the patient's %1 side").arg(name.toLower()));
        // patientView is captured by value, as the loop variable is gone by the time the action
        // fires.
        connect(action, &QAction::triggered, this, [this, patientView] { vc_->renderer()->showPatientView(patientView); });
        // The same action serves menu and toolbar, so enabling or disabling it changes both places
        // at once.
        bar->addAction(action);
        viewActions_ << action;
    }
    addToolBar(Qt::TopToolBarArea, bar);
    // Needs viewActions_ to be filled; showVolume repeats the call for each volume it shows.
    enablePatientViews();
}

// A volume without a patient orientation (the sample) has no sides to look from.
void WindowController3D::enablePatientViews()
{
    // With no drawn volume the result is the same as for one without orientation: the actions are
    // disabled.
    const std::shared_ptr<const VLData> volume = vc_->renderer()->drawnVolume();
    const bool oriented = volume && volume->hasPatientOrientation();
    for (QAction *action : viewActions_)
        action->setEnabled(oriented);
}

// File ▸ Export Movie…: the turn, drawn by a renderer of the export's own.
void WindowController3D::addMovieMenu()
{
    QMenu *file = new QMenu(tr("File"), menuBar());
    file->setObjectName(QStringLiteral("menuFile3D"));
    // File goes in front of the first menu. On an empty bar value(0) gives a null action, and
    // insertMenu then appends.
    menuBar()->insertMenu(menuBar()->actions().value(0), file);
    QAction *movie = file->addAction(tr("Export Movie…"));
    movie->setObjectName(QStringLiteral("actionExportMovie3D"));
    movieExport_ = new VLMovieExport(this);
    connect(movieExport_, &VLMovieExport::finished, this,
            [this](const QString &message) { statusBar()->showMessage(message); });
    connect(movie, &QAction::triggered, this, [this] {
        // An empty answer starts nothing. Otherwise only path, size, frame rate and frames per
        // turn are passed on; exportMovie adds the volume and the look.
        if (const auto request = VLMovieExport::ask(this, QSize(800, 600), true, vc_->exportName()))
            exportMovie(request->path, request->drawing.size, request->fps, request->drawing.turnFrames);
    });
    // File ▸ Export Picture… (Ctrl+E): the view as PNG.
    VLPictureExport::addCommand(file, tr("Export Picture…"), QStringLiteral("actionExportPicture3D"), this, *vc_, 0);
    addCloseAction(file);
}

// File ▸ Close (Ctrl+W), while this window is the active one.
void WindowController3D::addCloseAction(QMenu *file)
{
    file->addSeparator();
    QAction *close = file->addAction(tr("Close"));
    close->setObjectName(QStringLiteral("actionClose3D"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
}

bool WindowController3D::canShow(const VLData &volume, bool grey) { return grey && volume.depth() >= 3; }

// Does not test canShow itself: followVolume does so first, and other callers must too. The volume
// is dereferenced, so it may not be null. The renderer is updated before enablePatientViews, which
// asks it for the volume being drawn.
void WindowController3D::showVolume(const std::shared_ptr<const VLData> &volume, const QString &title)
{
    VLRenderer3D *renderer = vc_->renderer();
    renderer->updateVolumeDataWithVLData(*volume);
    // A known orientation opens on the front of the patient, head up; the
    // sample keeps the plain opening view.
    renderer->showPatientView(VLPatientView::anterior);
    enablePatientViews();
    // Kept only so that followVolume can recognise the same volume; a weak pointer does not hold
    // the view's volume in memory.
    shown_ = volume;
    setWindowTitle(title);
}

void WindowController3D::followVolume(const std::shared_ptr<const VLData> &volume, bool grey, const QString &title)
{
    // A closed window is never shown again: a new one opens instead.
    if (!isVisible())
        return;
    VLRenderer3D *renderer = vc_->renderer();
    // Compares identity, not content. Once the old volume is freed lock() gives null, so a new one
    // allocated at the same address is not mistaken for it.
    if (volume == shown_.lock()) {
        setWindowTitle(title); // more is known about the same volume
        return;
    }
    // For example, moving from a grey series of 40 slices to one of 2, or to a colour image,
    // closes the window.
    if (!canShow(*volume, grey)) {
        vlLog("3D viewer closed: the volume now shown is not one it draws");
        close();
        return;
    }
    // Both are read before showVolume, because the new volume arrives with the default table and
    // the choice would be lost.
    const qint64 clutmode = renderer->clutmode();
    const QString preset = presetMenu_->currentPreset();
    showVolume(volume, title);
    takePreset(clutmode, preset);
    // Comes last, since takePreset can change the window that the labels show.
    vc_->refreshWindowLabels();
}

// A new volume comes with the default table at its own window: the table
// chosen here comes back at that window, a preset from the menu at its own.
void WindowController3D::takePreset(qint64 clutmode, const QString &preset)
{
    VLRenderer3D *renderer = vc_->renderer();
    if (clutmode != renderer->clutmode())
        renderer->setClutmode(clutmode);
    const QString table = VLPresetMenu::tableName(clutmode);
    // A preset is chosen again only if it is more than the plain table and the library still has
    // it. With clutmode 1 and its own table as the preset, setClutmode has done the work and just
    // the check mark is set; a preset since removed falls back to the table in the same way.
    if (!preset.isEmpty() && preset != table && VLRenderer3D::hasPreset(preset))
        presetMenu_->choosePreset(preset);
    else
        presetMenu_->checkPreset(table);
}

void WindowController3D::exportMovie(const QString &path, QSize size, int fps, int turnFrames)
{
    const VLRenderer3D *look = vc_->renderer();
    VLMovieExport::Request request;
    request.volume = look->drawnVolume();
    request.wl = look->wl();
    request.ww = look->ww();
    request.drawing.kind = VLMovieFrames::Kind::rotate3D;
    request.drawing.size = size;
    request.drawing.turnFrames = turnFrames;
    // A plain pointer to this window's own renderer, whereas level, width and volume are read from
    // it at the time of the call.
    request.drawing.look3D = look;
    request.fps = fps;
    request.path = path;
    // The outcome arrives through the finished signal, which addMovieMenu connected to the status
    // bar.
    movieExport_->start(request);
}

void WindowController3D::addPresetMenu()
{
    presetMenu_ = new VLPresetMenu(vc_->renderer(), this);
    // Placed in front of the form's Help menu; addViewMenu later uses this menu as its own anchor.
    menuBar()->insertMenu(ui_->menuHelp->menuAction(), presetMenu_);
    connect(presetMenu_, &VLPresetMenu::presetApplied, vc_, &ViewController3D::refreshWindowLabels);
    connect(presetMenu_, &VLPresetMenu::statusMessage, this,
            [this](const QString &message) { statusBar()->showMessage(message); });

    auto *bar = new QToolBar(tr("Preset"), this);
    bar->setObjectName(QStringLiteral("PresetToolBar"));
    bar->setMovable(false);
    presetButton_ = new QToolButton(bar);
    presetButton_->setObjectName(QStringLiteral("presetButton"));
    presetButton_->setText(tr("Preset"));
    presetButton_->setToolTip(tr("Volume-rendering preset, blend mode and shading"));
    // The button pops up the same menu object as the menu bar, so check marks agree in both.
    presetButton_->setMenu(presetMenu_);
    presetButton_->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(presetButton_);
    addToolBar(Qt::TopToolBarArea, bar);

    const QString problems = VLPresets::shared().takeProblemsMessage();
    // An empty message would clear the status bar, so only real text is passed on.
    if (!problems.isEmpty())
        statusBar()->showMessage(problems);
}

// Finds the look in itemLooks and the handler in the chain of comparisons below, so "item3" gets
// the label "B/W" and item3Action. Each call makes another action owned by the window; toolbarItem
// is the way to get the reused one.
QAction *WindowController3D::toolbarItemForItemIdentifier(const QString &identifier)
{
    auto *item = new QAction(this);
    item->setObjectName(identifier);
    for (const ItemLook &look : itemLooks) {
        if (identifier != look.identifier)
            continue;
        item->setText(QString::fromUtf8(look.label));
        item->setIconText(QString::fromUtf8(look.label));
        // QAction has no field for a palette label, so it travels as a dynamic property.
        item->setProperty("paletteLabel", QString::fromUtf8(look.paletteLabel));
        item->setToolTip(QString::fromUtf8(look.toolTip));
        item->setIcon(QIcon(QStringLiteral(":/icons/") + QString::fromUtf8(look.image)));
    }
    if (identifier == "item1")
        connect(item, &QAction::triggered, this, &WindowController3D::item1Action);
    else if (identifier == "item2")
        connect(item, &QAction::triggered, this, &WindowController3D::item2Action);
    else if (identifier == "item3")
        connect(item, &QAction::triggered, this, &WindowController3D::item3Action);
    else if (identifier == "item4")
        connect(item, &QAction::triggered, this, &WindowController3D::item4Action);
    return item;
}

// The order matters beyond the first run: showToolbarMenu rebuilds the layout from this list
// whenever an item is switched on or off.
QStringList WindowController3D::toolbarDefaultItemIdentifiers()
{
    return {spaceItem, "item1", spaceItem, "item2", "item3", spaceItem, "item4", flexibleSpaceItem};
}

QStringList WindowController3D::toolbarAllowedItemIdentifiers()
{
    return {flexibleSpaceItem, spaceItem, "item1", "item2", "item3", "item4"};
}

// Identifiers that are not allowed are dropped without notice: {"item1", "other", "space"} becomes
// {"item1", "space"}. Spaces may repeat, but a repeated item shows once, because a toolbar holds
// an action only once.
void WindowController3D::setToolbarItemIdentifiers(const QStringList &identifiers)
{
    const QStringList allowed = toolbarAllowedItemIdentifiers();
    // The argument must not be a reference to shownItems_ itself, which is emptied here before the
    // loop reads the argument.
    shownItems_.clear();
    for (const QString &identifier : identifiers)
        if (allowed.contains(identifier))
            shownItems_ << identifier;
    rebuildToolbar();
    saveToolbar();
}

void WindowController3D::setToolbarButtonStyle(Qt::ToolButtonStyle style)
{
    // Set before saving, because saveToolbar reads the style back from the toolbar.
    toolbar_->setToolButtonStyle(style);
    saveToolbar();
}

// QToolBar::clear deletes neither the actions nor the spacers: the four items
// are made once and reused, and the spacers of one layout live in a holder
// that the next rebuild deletes.
void WindowController3D::rebuildToolbar()
{
    // Cleared first, so the old spacers have left the toolbar when their holder is deleted. On the
    // first call spacers_ is null and the delete does nothing.
    toolbar_->clear();
    delete spacers_;
    spacers_ = new QObject(this);
    for (const QString &identifier : shownItems_) {
        if (identifier == spaceItem || identifier == flexibleSpaceItem) {
            // Every gap needs an action of its own, since one action cannot appear twice. The
            // action owns its default widget, which is why the spacer is made without a parent and
            // goes when the holder does.
            auto *space = new QWidgetAction(spacers_);
            space->setDefaultWidget(spacer(nullptr, identifier == flexibleSpaceItem));
            toolbar_->addAction(space);
        } else {
            toolbar_->addAction(toolbarItem(identifier));
        }
    }
}

QAction *WindowController3D::toolbarItem(const QString &identifier)
{
    // The first lookup inserts a null entry, which is then filled through the reference.
    // toolbarItemForItemIdentifier must not add to items_, as a rehash would leave the reference
    // dangling.
    QAction *&item = items_[identifier];
    if (!item)
        item = toolbarItemForItemIdentifier(identifier);
    return item;
}

void WindowController3D::saveToolbar() const
{
    QSettings settings;
    settings.setValue(itemsKey, shownItems_);
    // Stored as the enum's number, for example 3 for text under the icon, and cast back in
    // windowDidLoad.
    settings.setValue(styleKey, static_cast<int>(toolbar_->toolButtonStyle()));
}

// The toolbar's own menu: which items it shows, and how its buttons look.
void WindowController3D::showToolbarMenu(const QPoint &position)
{
    // Lives on the stack: exec blocks until the menu closes, and the toggles and styles go with
    // it.
    QMenu menu(this);
    for (const ItemLook &look : itemLooks) {
        const QString identifier = QString::fromUtf8(look.identifier);
        QAction *toggle = menu.addAction(QStringLiteral("%1 (%2)").arg(look.label, look.paletteLabel));
        toggle->setCheckable(true);
        // Set before the connection below, so that showing the current state does not itself
        // trigger a rebuild.
        toggle->setChecked(shownItems_.contains(identifier));
        connect(toggle, &QAction::toggled, this, [this, identifier](bool shown) {
            // Keep the default order: rebuild from the defaults, leaving out hidden items.
            QStringList items;
            for (const QString &candidate : toolbarDefaultItemIdentifiers()) {
                const bool isItem = candidate.startsWith("item");
                // Spaces stay whatever is hidden, the toggled item follows its new state and the
                // others keep theirs. Hiding item2 from the defaults gives space, item1, space,
                // item3, space, item4, flexibleSpace. A layout in another order returns to the
                // default order here.
                const bool keep = !isItem || (candidate == identifier ? shown : shownItems_.contains(candidate));
                if (keep)
                    items << candidate;
            }
            setToolbarItemIdentifiers(items);
        });
    }
    menu.addAction(QStringLiteral("Restore Default Items"), this,
                   [this] { setToolbarItemIdentifiers(toolbarDefaultItemIdentifiers()); });
    menu.addSeparator();
    // The group is exclusive by default, so one style is checked at a time; a style outside the
    // three choices leaves none checked.
    auto *styles = new QActionGroup(&menu);
    const std::pair<const char *, Qt::ToolButtonStyle> choices[] = {
        {"Icon and Text", Qt::ToolButtonTextUnderIcon},
        {"Icon Only", Qt::ToolButtonIconOnly},
        {"Text Only", Qt::ToolButtonTextOnly},
    };
    for (const auto &[title, style] : choices) {
        QAction *choice = menu.addAction(QString::fromUtf8(title));
        choice->setCheckable(true);
        choice->setChecked(toolbar_->toolButtonStyle() == style);
        styles->addAction(choice);
        // A named copy for the lambda, because a structured binding cannot be captured before
        // C++20.
        const Qt::ToolButtonStyle chosen = style;
        // triggered fires for the style the user picks, whereas toggled would also fire for the
        // one losing its check mark.
        connect(choice, &QAction::triggered, this, [this, chosen] { setToolbarButtonStyle(chosen); });
    }
    // The position arrives in the toolbar's coordinates, while exec expects screen coordinates.
    menu.exec(toolbar_->mapToGlobal(position));
}

void WindowController3D::item1Action()
{
    writeActionName("item1Action");
    vc_->showZrotSlider();
}

void WindowController3D::item2Action()
{
    writeActionName("item2Action");
    chooseTable(0);
}

void WindowController3D::item3Action()
{
    writeActionName("item3Action");
    chooseTable(1);
}

void WindowController3D::item4Action()
{
    writeActionName("item4Action");
    vc_->showInterceptSlider();
}

// The two colour tables are the built-in presets "default" and "bw". A table
// is in use only while its preset is: after another preset was chosen, the
// item brings its table back even though clutmode has not changed. The Preset
// menu checks the table in use.
void WindowController3D::chooseTable(qint64 clutmode)
{
    VLRenderer3D *renderer = vc_->renderer();
    const QString table = VLPresetMenu::tableName(clutmode);
    // With clutmode 1 but another preset in use the names differ, so setClutmode(1) runs; if the
    // table's own preset is already in use the renderer is left alone.
    if (renderer->clutmode() != clutmode || QString::fromStdString(renderer->state().preset.name) != table)
        renderer->setClutmode(clutmode);
    presetMenu_->checkPreset(table);
}
