#include "WindowController2D.h"

#include "ui_WindowController2D.h"

#include "AppDelegate.h"
#include "VLCine.h"
#include "VLDeidentifyExport.h"
#include "VLMovieExport.h"
#include "VLPictureExport.h"
#include "VLPacsMenu.h"
#include "VLRenderer2D.h"
#include "VLAttributeDock.h"
#include "VLReadingDocument.h"
#include "VLSeriesBrowser.h"
#include "VLSliceDictionary.h"
#include "VLSlabToolbar.h"
#include "VLToolsToolbar.h"
#include "VLValueText.h"
#include "VLViewLayout.h"
#include "VLViewportGrid.h"
#include "VLDroppedPaths.h"
#include "VLFuseWithDialog.h"
#include "VLFusionControls.h"
#include "VLOverlayCommands.h"
#include "VLSegmentsDock.h"
#include "VLSeriesTree.h"
#include "VLViewOverlayState.h"
#include "VLRecentMenu.h"
#include "VLWindowMenu.h"
#include "VLWindowStyle.h"
#include "ViewController2D.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QDragEnterEvent>
#include <QDockWidget>
#include <QDropEvent>
#include <QResizeEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {
const char *geometryKey = "MainWindow/geometry";
const char *stateKey = "MainWindow/state";
const char *seriesBrowserKey = "MainWindow/seriesBrowserVisible";
const char *layoutKey = "MainWindow/layout";
// The docks' widths as the reader set them (series browser, attributes),
// which the saved state loses when the window closes while squeezed.
const char *dockWidthsKey = "MainWindow/dockWidths";
// The layouts in menu order, by the names the settings keep.
const std::pair<VLLayout, const char *> layoutNames[] = {
    {VLLayout::single, "single"}, {VLLayout::mpr, "mpr"}, {VLLayout::mpr3D, "mpr3d"}};
constexpr int seriesBrowserWidth = 300;
// Tag, keyword and VR take about 360 pixels at the default font: the rest is
// the value column.
constexpr int attributeDockWidth = 560;
constexpr int statusMessageMs = 8000;
} // namespace

WindowController2D::WindowController2D(QWidget *parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::WindowController2D>())
{
    ui_->setupUi(this);
    delete ui_->centralPlaceholder;
    viewController_ = new ViewController2D(this);
    setCentralWidget(viewController_);
    windowDidLoad();
    connectMenu();
    addSeriesBrowser();
    addAttributeDock();
    addReadingTools();

    progress_ = new QProgressBar(this);
    progress_->setMaximumWidth(240);
    progress_->setFormat(tr("%v of %m files"));
    progress_->hide();
    statusBar()->addPermanentWidget(progress_);
    connect(viewController_, &ViewController2D::statusMessage, this,
            [this](const QString &message) { statusBar()->showMessage(message, statusMessageMs); });
    connect(viewController_, &ViewController2D::loadProgress, this, &WindowController2D::showProgress);
    connect(viewController_, &ViewController2D::loadingChanged, this, &WindowController2D::setLoading);
    connect(viewController_, &ViewController2D::openFailed, this, &WindowController2D::showOpenFailure);

    const QSettings settings;
    restoreGeometry(settings.value(geometryKey).toByteArray());
    restoreState(settings.value(stateKey).toByteArray());
    restoreSeriesBrowser(settings);
    const QVariantList keptWidths = settings.value(dockWidthsKey).toList();
    const QList<QDockWidget *> docks = sideDocks();
    for (qsizetype i = 0; i < docks.size() && i < keptWidths.size(); ++i)
        if (const int kept = keptWidths[i].toInt(); kept > 0)
            dockWidths_[docks[i]] = kept;
    for (QDockWidget *dock : docks)
        dock->installEventFilter(this);
    restoreLayout(settings);
    addExportMenu();
    addRecentMenu();
    addStudyCommands();
    addPacsMenu();
    addFusionAndOverlays();
}

// Tearing the window down hides its dock on the way; that is not the reader's
// choice, so it must not reach the settings.
WindowController2D::~WindowController2D() { disconnect(seriesBrowserToggled_); }

void WindowController2D::windowDidLoad()
{
    VLWindowStyle::setBackgroundColour(this, VLWindowStyle::mainWindowColour());
}

// Open, import and show-3D act on this window only (their shortcuts are
// scoped to it); About is the application's.
void WindowController2D::connectMenu()
{
    connect(ui_->actionOpenDicom, &QAction::triggered, viewController_, &ViewController2D::menuOpenDicomAction);
    connect(ui_->actionImportNrrd, &QAction::triggered, viewController_, &ViewController2D::menuImportAction);
    connect(ui_->actionShow3DViewer, &QAction::triggered, viewController_, &ViewController2D::menuShow3DViewerAction);
    connect(ui_->actionQuit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    // One File ▸ Export menu: the other exports find it by its name.
    QMenu *exportMenu = new QMenu(tr("Export"), ui_->menuFile);
    exportMenu->setObjectName(QStringLiteral("menuExport"));
    QAction *exportNifti = exportMenu->addAction(tr("NIfTI…"));
    exportNifti->setObjectName(QStringLiteral("actionExportNifti"));
    connect(exportNifti, &QAction::triggered, viewController_, &ViewController2D::menuExportNiftiAction);
    ui_->menuFile->insertMenu(ui_->actionQuit, exportMenu);
    ui_->menuFile->insertSeparator(ui_->actionQuit);
    if (AppDelegate *delegate = AppDelegate::shared())
        connect(ui_->actionAbout, &QAction::triggered, delegate, &AppDelegate::menuAboutAction);
}

// The browser sits beside the 2D view; the View menu shows and hides it.
void WindowController2D::addSeriesBrowser()
{
    seriesBrowser_ = new VLSeriesBrowser(this);
    addDockWidget(Qt::LeftDockWidgetArea, seriesBrowser_);
    resizeDocks({seriesBrowser_}, {seriesBrowserWidth}, Qt::Horizontal);
    ui_->menuView->addAction(seriesBrowser_->toggleViewAction());
    viewController_->setSeriesBrowser(seriesBrowser_);
    // A segmentation or structure set opens over the series it names (the
    // file says which; openOverlay brings that series on view first).
    connect(seriesBrowser_, &VLSeriesBrowser::overlayActivated, this,
            [this](const QString &path, const QString &) { openOverlay(path); });
}

// The tag browser sits on the right, closed until View ▸ Attributes (Ctrl+T)
// opens it; it follows the slice on screen.
void WindowController2D::addAttributeDock()
{
    attributeDock_ = new VLAttributeDock(this);
    addDockWidget(Qt::RightDockWidgetArea, attributeDock_);
    attributeDock_->hide();
    QAction *toggle = attributeDock_->toggleViewAction();
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    ui_->menuView->addAction(toggle);
    connect(viewController_, &ViewController2D::fileOnScreenChanged, attributeDock_, &VLAttributeDock::showFile);
    // Opened for the first time, the dock is as wide as its value column needs;
    // after that it keeps the width the reader gives it.
    connect(toggle, &QAction::toggled, this, [this](bool visible) {
        if (visible && !attributeDock_->isFloating() && !dockWidths_.contains(attributeDock_))
            resizeDocks({attributeDock_}, {std::min(attributeDockWidth, width() / 2)}, Qt::Horizontal);
    });
}

// Whether the browser is shown is kept as the reader leaves it. The toggle
// fires on explicit showing and hiding only (the menu, the dock's close
// button), not when the window itself closes.
void WindowController2D::restoreSeriesBrowser(const QSettings &settings)
{
    seriesBrowser_->setVisible(settings.value(seriesBrowserKey, true).toBool());
    // A dock that goes with a minimised or closing window was not hidden by the reader.
    seriesBrowserToggled_ = connect(seriesBrowser_->toggleViewAction(), &QAction::toggled, this, [this](bool visible) {
        if (visible || (isVisible() && !isMinimized()))
            QSettings().setValue(seriesBrowserKey, visible);
    });
}

// The toolbars go above the view before the saved state is restored, so that
// their places and visibility come back too (they need their object names).
void WindowController2D::addReadingTools()
{
    addLayoutMenu();
    tools_ = new VLToolsToolbar(this);
    addToolBar(Qt::TopToolBarArea, tools_);
    addViewportLinking();
    auto *layoutButton = new QToolButton(tools_);
    layoutButton->setObjectName(QStringLiteral("layoutButton"));
    layoutButton->setText(tr("Layout"));
    layoutButton->setToolTip(tr("Layout: single, multi-planar or viewports side by side"));
    layoutButton->setMenu(layoutMenu_);
    layoutButton->setPopupMode(QToolButton::InstantPopup);
    tools_->addWidget(layoutButton);
    // The slab goes on a row of its own: beside the tools it fell behind the
    // toolbar's overflow arrow at the window's default width.
    addToolBarBreak(Qt::TopToolBarArea);
    slab_ = new VLSlabToolbar(this);
    addToolBar(Qt::TopToolBarArea, slab_);
    QMenu *slabMenu = ui_->menuView->addMenu(tr("Slab"));
    slabMenu->addActions(slab_->keyActions());
    ui_->menuView->addSeparator();
    ui_->menuView->addAction(tools_->fitAction());
    ui_->menuView->addAction(tools_->resetPlanesAction());
    windowMenu_ = new VLWindowMenu(this);
    menuBar()->insertMenu(ui_->menuHelp->menuAction(), windowMenu_);
    probe_ = new QLabel(this);
    probe_->setObjectName("probeLabel");
    statusBar()->addPermanentWidget(probe_);
    addWindowValues();
    connectTools();
    connectWindowMenu();
}

void WindowController2D::connectTools()
{
    VLCine *cine = viewController_->cine();
    connect(tools_->cineAction(), &QAction::triggered, cine, &VLCine::toggle);
    connect(cine, &VLCine::runningChanged, tools_, &VLToolsToolbar::showCineRunning);
    connect(tools_->cineRateBox(), &QSpinBox::valueChanged, cine, &VLCine::setRate);
    // A loop plays at its file's pace: the box shows the rounded rate, the
    // film keeps the exact frame time.
    connect(viewController_, &ViewController2D::frameTimeFound, cine, [this, cine](double milliseconds) {
        cine->setFrameTime(milliseconds);
        const QSignalBlocker quiet(tools_->cineRateBox());
        tools_->cineRateBox()->setValue(cine->rate());
    });
    VLViewLayout *views = viewController_->viewLayout();
    connect(tools_, &VLToolsToolbar::toolModeChanged, views, &VLViewLayout::setToolMode);
    connect(tools_->deleteAction(), &QAction::triggered, views, &VLViewLayout::deleteSelectedMeasurement);
    connect(tools_->fitAction(), &QAction::triggered, views, &VLViewLayout::fit);
    connect(tools_->resetPlanesAction(), &QAction::triggered, views, &VLViewLayout::resetPlanes);
    // A new volume starts thin in the panes; the toolbar's slab goes back on.
    const auto applySlab = [this, views] { views->applySlab(slab_->slab(), slab_->allPanes()); };
    connect(slab_, &VLSlabToolbar::slabChanged, this, applySlab);
    connect(viewController_, &ViewController2D::volumeChanged, this, applySlab);
    connect(views, &VLViewLayout::probed, probe_, &QLabel::setText);
}

void WindowController2D::addWindowValues()
{
    windowValues_ = new QLabel(this);
    windowValues_->setObjectName("windowValuesLabel");
    windowValues_->hide();
    statusBar()->addPermanentWidget(windowValues_);
    const VLRenderer2D *renderer = viewController_->renderer();
    const auto show = [this, renderer] {
        const std::shared_ptr<const VLData> &volume = viewController_->document()->volume();
        const VLValueMap map = volume ? volume->valueMap() : VLValueMap{};
        windowValues_->setText(tr("WL: %1  WW: %2")
                                   .arg(QString::fromStdString(VLValueText::level(renderer->wl(), map)))
                                   .arg(QString::fromStdString(VLValueText::width(renderer->ww(), map))));
    };
    connect(renderer, &VLRenderer2D::wlChanged, this, show);
    connect(renderer, &VLRenderer2D::wwChanged, this, show);
    connect(viewController_->viewLayout(), &VLViewLayout::layoutChanged, this, [this, show](VLLayout layout) {
        show();
        // Viewports name their own windows.
        windowValues_->setVisible(layout != VLLayout::single && layout != VLLayout::viewports);
    });
}

// The layout chosen in the menu is kept for the next start; one the window
// falls back from (an RGB volume) only shows in the menu.
void WindowController2D::addLayoutMenu()
{
    QMenu *menu = new QMenu(tr("Layout"), this);
    ui_->menuView->insertMenu(ui_->actionShow3DViewer, menu);
    layouts_ = new QActionGroup(this);
    const QString texts[] = {tr("Single"), tr("MPR"), tr("MPR with 3D")};
    for (const auto &[layout, name] : layoutNames) {
        QAction *action = menu->addAction(texts[static_cast<int>(layout)]);
        action->setObjectName(QStringLiteral("layout-%1").arg(name));
        action->setCheckable(true);
        action->setData(static_cast<int>(layout));
        layouts_->addAction(action);
    }
    addViewportLayouts(menu);
    connect(layouts_, &QActionGroup::triggered, this, [this](QAction *action) {
        if (const auto viewports = VLViewportLayout::parse(action->data().toString().toStdString())) {
            QSettings().setValue(layoutKey, action->data().toString());
            viewController_->viewLayout()->setViewportLayout(*viewports);
            return;
        }
        const auto layout = static_cast<VLLayout>(action->data().toInt());
        QSettings().setValue(layoutKey, QString::fromUtf8(layoutNames[static_cast<int>(layout)].second));
        viewController_->viewLayout()->setLayout(layout);
    });
    connect(viewController_->viewLayout(), &VLViewLayout::layoutChanged, this, [this](VLLayout layout) {
        if (layout == VLLayout::viewports)
            viewportLayoutAction(viewController_->viewLayout()->viewportGrid()->viewportLayout())->setChecked(true);
        else
            layoutAction(static_cast<int>(layout))->setChecked(true);
    });
}

// Viewports side by side, after the single and multi-planar layouts; each
// action's data is the layout's text, as the settings keep it.
void WindowController2D::addViewportLayouts(QMenu *menu)
{
    menu->addSeparator();
    for (VLViewportLayout::Kind kind : VLViewportLayout::kinds()) {
        const VLViewportLayout viewports(kind);
        const QString text = QString::fromStdString(viewports.text());
        QAction *action = menu->addAction(tr("%1 × %2").arg(viewports.rows()).arg(viewports.columns()));
        action->setObjectName(QStringLiteral("layout-") + text);
        action->setCheckable(true);
        action->setData(text);
        layouts_->addAction(action);
    }
    layoutMenu_ = menu;
}

QAction *WindowController2D::viewportLayoutAction(const VLViewportLayout &layout) const
{
    return findChild<QAction *>(QStringLiteral("layout-") + QString::fromStdString(layout.text()));
}

// View ▸ Link Viewports, Link Windows and Reference Lines act on the viewports.
void WindowController2D::addViewportLinking()
{
    VLViewportGrid *grid = viewController_->viewLayout()->viewportGrid();
    ui_->menuView->insertSeparator(ui_->actionShow3DViewer);
    QAction *link = new QAction(tr("Link Viewports"), this);
    link->setObjectName(QStringLiteral("actionLinkViewports"));
    link->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    link->setCheckable(true);
    link->setChecked(grid->linked());
    connect(link, &QAction::toggled, grid, &VLViewportGrid::setLinked);
    QAction *windows = new QAction(tr("Link Windows"), this);
    windows->setObjectName(QStringLiteral("actionLinkWindows"));
    windows->setCheckable(true);
    connect(windows, &QAction::toggled, grid, &VLViewportGrid::setWindowsLinked);
    ui_->menuView->insertActions(ui_->actionShow3DViewer, {link, windows});
    QMenu *lines = new QMenu(tr("Reference Lines"), this);
    QAction *ends = lines->addAction(tr("First and Last"));
    ends->setObjectName(QStringLiteral("actionReferenceFirstAndLast"));
    ends->setCheckable(true);
    connect(ends, &QAction::toggled, grid, &VLViewportGrid::setFirstAndLast);
    ui_->menuView->insertMenu(ui_->actionShow3DViewer, lines);
    ui_->menuView->insertSeparator(ui_->actionShow3DViewer);
}

void WindowController2D::restoreLayout(const QSettings &settings)
{
    const QString kept = settings.value(layoutKey, QStringLiteral("single")).toString();
    if (const auto viewports = VLViewportLayout::parse(kept.toStdString())) {
        viewController_->viewLayout()->setViewportLayout(*viewports);
        return;
    }
    VLLayout layout = VLLayout::single;
    for (const auto &[candidate, name] : layoutNames)
        if (kept == QLatin1String(name))
            layout = candidate;
    viewController_->viewLayout()->setLayout(layout);
}

QAction *WindowController2D::layoutAction(int layout) const
{
    const QList<QAction *> actions = layouts_->actions();
    return layout >= 0 && layout < actions.size() ? actions[layout] : nullptr;
}

void WindowController2D::connectWindowMenu()
{
    connect(windowMenu_, &VLWindowMenu::presetChosen, viewController_, &ViewController2D::applyWindow);
    connect(windowMenu_, &VLWindowMenu::fileWindowChosen, viewController_, &ViewController2D::restoreFileWindow);
    connect(windowMenu_, &VLWindowMenu::autoWindowChosen, viewController_, &ViewController2D::autoWindow);
    connect(viewController_, &ViewController2D::windowPresetsChanged, this,
            [this] { windowMenu_->setPresets(viewController_->windowPresets()); });
}

void WindowController2D::showProgress(qulonglong filesRead, qulonglong filesFound)
{
    progress_->setMaximum(static_cast<int>(filesFound));
    progress_->setValue(static_cast<int>(filesRead));
    progress_->show();
}

void WindowController2D::setLoading(bool loading)
{
    if (loading) {
        statusBar()->showMessage(tr("Loading…"));
        return;
    }
    progress_->hide();
    statusBar()->clearMessage();
}

// A status-bar message goes by unseen while a study loads: a failed open
// stays on screen, above the window, until the reader closes it. It blocks
// nothing, so a later open (or a drop) still goes ahead; that one's failure
// replaces the text rather than stacking boxes.
void WindowController2D::showOpenFailure(const QString &reason)
{
    if (!openFailure_) {
        openFailure_ = new QMessageBox(QMessageBox::Warning, tr("Cannot open"), QString(), QMessageBox::Ok, this);
        openFailure_->setObjectName(QStringLiteral("openFailureBox"));
        openFailure_->setAttribute(Qt::WA_DeleteOnClose);
        openFailure_->setWindowModality(Qt::NonModal);
    }
    openFailure_->setText(reason);
    openFailure_->show();
}

QList<QDockWidget *> WindowController2D::sideDocks() const
{
    return {seriesBrowser_, attributeDock_};
}

// A dock resized while the window keeps its width was resized by the reader
// (a separator drag, a dock shown, a state restored) or given its width back.
// One resized while the window's own resize is under way (its width already
// new, resizeEvent not yet run), or while the window is narrower than when
// the widths were taken, is squeezed by the window: that is not kept.
bool WindowController2D::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched != this && width() == windowWidth_ &&
        (width() >= dockWidthsAt_ || QGuiApplication::mouseButtons() != Qt::NoButton))
        rememberDockWidths(width());
    return QMainWindow::eventFilter(watched, event);
}

void WindowController2D::rememberDockWidths(int windowWidth)
{
    for (QDockWidget *dock : sideDocks())
        if (dock->isVisible() && !dock->isFloating())
            dockWidths_[dock] = dock->width();
    dockWidthsAt_ = windowWidth;
}

void WindowController2D::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    windowWidth_ = event->size().width();
    if (event->size().width() <= event->oldSize().width())
        return;
    // Growing: docks not yet measured are as the reader has them.
    for (QDockWidget *dock : sideDocks())
        if (dock->isVisible() && !dock->isFloating() && !dockWidths_.contains(dock))
            dockWidths_[dock] = dock->width();
    restoreDockWidths();
}

void WindowController2D::restoreDockWidths()
{
    QList<QDockWidget *> docks;
    QList<int> widths;
    for (QDockWidget *dock : sideDocks())
        if (dock->isVisible() && !dock->isFloating() && dockWidths_.contains(dock) &&
            dock->width() < dockWidths_.value(dock)) {
            docks << dock;
            widths << dockWidths_.value(dock);
        }
    if (!docks.isEmpty())
        resizeDocks(docks, widths, Qt::Horizontal);
}

void WindowController2D::closeEvent(QCloseEvent *event)
{
    QSettings settings;
    settings.setValue(geometryKey, saveGeometry());
    settings.setValue(stateKey, saveState());
    QVariantList widths;
    for (QDockWidget *dock : sideDocks())
        widths << dockWidths_.value(dock, 0);
    settings.setValue(dockWidthsKey, widths);
    // The 3D windows belong to this window's viewer; closing it ends the application.
    QApplication::closeAllWindows();
    event->accept();
}

QAction *WindowController2D::openDicomAction() const { return ui_->actionOpenDicom; }
QAction *WindowController2D::importNrrdAction() const { return ui_->actionImportNrrd; }
QAction *WindowController2D::show3DViewerAction() const { return ui_->actionShow3DViewer; }
QAction *WindowController2D::aboutAction() const { return ui_->actionAbout; }

// File ▸ Export, made here when no other export has made it yet, with the
// de-identified copy of the open series in it.
void WindowController2D::addExportMenu()
{
    QMenu *exportMenu = ui_->menuFile->findChild<QMenu *>("menuExport");
    if (exportMenu == nullptr) {
        exportMenu = new QMenu(tr("Export"), ui_->menuFile);
        exportMenu->setObjectName("menuExport");
        ui_->menuFile->insertMenu(ui_->actionQuit, exportMenu);
        ui_->menuFile->insertSeparator(ui_->actionQuit);
    }
    deidentifyAction_ = exportMenu->addAction(tr("De-identified copy…"));
    deidentifyExport_ = new VLDeidentifyExport(this);
    connect(deidentifyExport_, &VLDeidentifyExport::finished, this,
            [this](const QString &message) { statusBar()->showMessage(message, statusMessageMs); });
    connect(deidentifyAction_, &QAction::triggered, this, [this] {
        const QString outdir = QFileDialog::getExistingDirectory(this, tr("Folder for the de-identified copy"));
        if (!outdir.isEmpty())
            exportDeidentifiedCopy(outdir);
    });
    addMovieExport(exportMenu);
    addPictureExport(exportMenu);
}

// File ▸ Export ▸ Picture… (Ctrl+E): the active pane as PNG.
void WindowController2D::addPictureExport(QMenu *exportMenu)
{
    VLPictureExport::addCommand(exportMenu, tr("Picture…"), QStringLiteral("actionExportPicture"), this,
                                *viewController_, statusMessageMs);
}

void WindowController2D::addMovieExport(QMenu *exportMenu)
{
    QAction *movie = exportMenu->addAction(tr("Movie…"));
    movie->setObjectName(QStringLiteral("actionExportMovie"));
    movieExport_ = new VLMovieExport(this);
    connect(movieExport_, &VLMovieExport::finished, this,
            [this](const QString &message) { statusBar()->showMessage(message, statusMessageMs); });
    connect(movie, &QAction::triggered, this, [this] {
        if (std::optional<VLMovieExport::Request> request = VLMovieExport::ask(this, QSize(800, 600), false, viewController_->exportName()))
            exportMovie(std::move(*request));
    });
}

void WindowController2D::exportMovie(VLMovieExport::Request request)
{
    const VLReadingDocument &document = *viewController_->document();
    request.volume = document.volume();
    request.wl = document.window().wl;
    request.ww = document.window().ww;
    movieExport_->start(request);
}

// The open series is the slice dictionary's files; a NRRD volume has none.
void WindowController2D::exportDeidentifiedCopy(const QString &outdir)
{
    std::vector<std::filesystem::path> files;
    if (const auto dictionary = viewController_->dicomDictionary())
        for (const auto &[key, entry] : dictionary->entries())
            files.push_back(entry.file);
    if (deidentifyExport_->start(files, outdir))
        statusBar()->showMessage(tr("Writing the de-identified copy…"));
}

// Between Open and Import; every path the view controller is asked to open
// (menu, command line, drop, this menu) becomes the newest entry.
void WindowController2D::addRecentMenu()
{
    recentMenu_ = new VLRecentMenu(ui_->menuFile);
    ui_->menuFile->insertMenu(ui_->actionImportNrrd, recentMenu_)->setObjectName(QStringLiteral("actionOpenRecent"));
    connect(viewController_, &ViewController2D::pathsChosen, recentMenu_, &VLRecentMenu::remember);
    connect(recentMenu_, &VLRecentMenu::entryChosen, viewController_, &ViewController2D::openPaths);
    connect(recentMenu_, &VLRecentMenu::entryAdded, viewController_, &ViewController2D::addPaths);
    setAcceptDrops(true);
}

// Beside Open: another study listed beside the open ones, and one closed.
void WindowController2D::addStudyCommands()
{
    addToBrowser_ = new QAction(tr("Add to Browser…"), this);
    addToBrowser_->setObjectName(QStringLiteral("actionAddToBrowser"));
    addToBrowser_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    addToBrowser_->setShortcutContext(Qt::WindowShortcut);
    closeStudy_ = new QAction(tr("Close Study"), this);
    closeStudy_->setObjectName(QStringLiteral("actionCloseStudy"));
    ui_->menuFile->insertActions(recentMenu_->menuAction(), {addToBrowser_, closeStudy_});
    connect(addToBrowser_, &QAction::triggered, viewController_, &ViewController2D::menuAddToBrowserAction);
    connect(closeStudy_, &QAction::triggered, viewController_, &ViewController2D::closeStudy);
}

void WindowController2D::dragEnterEvent(QDragEnterEvent *event)
{
    // A series from the browser is taken in so that its moves are heard:
    // whether it may land depends on Shift and on where it is.
    if (VLDroppedPaths::acceptable(event->mimeData()) ||
        event->mimeData()->hasFormat(QString::fromLatin1(VLSeriesTree::stackMimeType)))
        event->acceptProposedAction();
}

void WindowController2D::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(VLSeriesTree::stackMimeType))) {
        QMainWindow::dragMoveEvent(event);
        return;
    }
    if (fusesOnDrop(*event))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool WindowController2D::fusesOnDrop(const QDropEvent &event) const
{
    if (!(event.modifiers() & Qt::ShiftModifier) ||
        !event.mimeData()->hasFormat(QString::fromLatin1(VLSeriesTree::stackMimeType)))
        return false;
    const QWidget *view = centralWidget();
    return view->rect().contains(view->mapFrom(this, event.position().toPoint()));
}

void WindowController2D::dropEvent(QDropEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(VLSeriesTree::stackMimeType))) {
        if (!fusesOnDrop(*event)) {
            statusBar()->showMessage(tr("Hold Shift while dropping a series on the view to fuse it"), statusMessageMs);
            return;
        }
        const QStringList lines =
            QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(VLSeriesTree::stackMimeType)))
                .split(QLatin1Char('\n'));
        bool number = false;
        const int stack = lines.size() >= 3 ? lines[2].trimmed().toInt(&number) : 0;
        if (!number || lines[0].isEmpty() || lines[1].trimmed().isEmpty())
            return;
        event->acceptProposedAction();
        fuseWith(lines[0], lines[1].trimmed(), stack);
        return;
    }
    const QStringList paths = VLDroppedPaths::from(event->mimeData());
    if (paths.isEmpty()) {
        statusBar()->showMessage(tr("Only files and folders can be dropped here: a DICOM file or folder, a NRRD "
                                    "header or a NIfTI file"),
                                 statusMessageMs);
        return;
    }
    event->acceptProposedAction();
    // With Ctrl held the drop joins the studies open instead of replacing them.
    if (event->modifiers() & Qt::ControlModifier)
        viewController_->addPaths(paths);
    else
        viewController_->openPaths(paths);
}

// The archive commands sit with the other ways to open, before Export; a
// complete retrieve opens like a folder chosen in File ▸ Open, listed beside
// the studies open.
void WindowController2D::addPacsMenu()
{
    QMenu *exportMenu = ui_->menuFile->findChild<QMenu *>("menuExport");
    pacsMenu_ = new VLPacsMenu(ui_->menuFile, exportMenu != nullptr ? exportMenu->menuAction() : ui_->actionQuit, this);
    connect(pacsMenu_, &VLPacsMenu::openFolder, this, [this](const QString &folder, const QString &seriesUID) {
        viewController_->openRetrieved(folder, seriesUID);
    });
}

// Fusion and overlays come last: the toolbar and the dock are not part of
// the state restored above, since both show only while there is something
// to show.
void WindowController2D::addFusionAndOverlays()
{
    overlayCommands_ = new VLOverlayCommands(viewController_, this);
    connect(overlayCommands_, &VLOverlayCommands::statusMessage, this,
            [this](const QString &message) { statusBar()->showMessage(message, statusMessageMs); });
    connect(overlayCommands_, &VLOverlayCommands::failed, this, &WindowController2D::showOpenFailure);
    addFusionCommands();
    addOverlayCommands();
}

// View ▸ Fuse With…, Show Fusion (F2) and Remove Fusion; the toolbar below
// the others.
void WindowController2D::addFusionCommands()
{
    fusionControls_ = new VLFusionControls(overlayCommands_->state(), this);
    addToolBar(Qt::TopToolBarArea, fusionControls_);
    fusionControls_->hide();
    fuseWith_ = new QAction(tr("Fuse With…"), this);
    fuseWith_->setObjectName(QStringLiteral("actionFuseWith"));
    connect(fuseWith_, &QAction::triggered, this, [this] {
        if (viewController_->showsNothing()) {
            statusBar()->showMessage(tr("No volume is open to fuse a stack with"), statusMessageMs);
            return;
        }
        if (const auto choice = VLFuseWithDialog::ask(*viewController_->document(), this))
            fuseWith(choice->path, choice->seriesUID, choice->stack);
    });
    ui_->menuView->addSeparator();
    ui_->menuView->addActions({fuseWith_, fusionControls_->showAction(), fusionControls_->removeAction()});
}

// File ▸ Open Overlay… after the ways to open a study, and the Segments
// dock on the right, shown when an overlay is drawn.
void WindowController2D::addOverlayCommands()
{
    openOverlay_ = new QAction(tr("Open Overlay…"), this);
    openOverlay_->setObjectName(QStringLiteral("actionOpenOverlay"));
    ui_->menuFile->insertAction(ui_->actionImportNrrd, openOverlay_);
    connect(openOverlay_, &QAction::triggered, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(
            this, tr("Overlay to draw over the stack"), QString(),
            tr("Label maps, segmentations and structure sets (*.nii *.nii.gz *.nrrd *.nhdr *.dcm);;All files (*)"));
        if (!chosen.isEmpty())
            openOverlay(chosen);
    });
    segmentsDock_ = new VLSegmentsDock(overlayCommands_->state(), this);
    // Over a PET stack with SUV, each segment's row gives its SUVmax and SUVmean too.
    segmentsDock_->setUptakeSource([this] {
        const VLOpenedVolume &opened = viewController_->document()->opened();
        return std::make_pair(opened.gridVolume(), opened.uptake.factor());
    });
    addDockWidget(Qt::RightDockWidgetArea, segmentsDock_);
    segmentsDock_->hide();
    ui_->menuView->addAction(segmentsDock_->toggleViewAction());
    removeOverlays_ = new QAction(tr("Remove Overlays"), this);
    removeOverlays_->setObjectName(QStringLiteral("actionRemoveOverlays"));
    ui_->menuView->addAction(removeOverlays_);
    connect(removeOverlays_, &QAction::triggered, overlayCommands_->state(), &VLViewOverlayState::removeOverlays);
    connect(overlayCommands_, &VLOverlayCommands::overlayShown, this, [this] {
        segmentsDock_->show();
        segmentsDock_->raise();
    });
}

void WindowController2D::fuseWith(const QString &path, const QString &seriesUID, int stack)
{
    overlayCommands_->fuseWith(path, seriesUID, stack);
}

void WindowController2D::openOverlay(const QString &path) { overlayCommands_->openOverlay(path); }

void WindowController2D::openOverlaysOnStart(const QStringList &paths)
{
    for (const QString &path : paths)
        openOverlay(path);
}
