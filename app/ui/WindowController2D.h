#pragma once

// The main window: the 2D viewer as its content, the menu bar and a status
// bar that reports loads (with a progress bar while a large series is read).
// Its geometry is kept between runs. The series browser docks beside the
// viewer; the View menu shows and hides it, and that choice is kept too.
// The reading tools sit in two toolbars ("Tools", "Slab"), the Window menu
// and the View menu's layouts; the status bar keeps the value under the
// pointer on its right.

#include "VLMovieExport.h"

#include <QMainWindow>
#include <QMap>
#include <QMessageBox>
#include <QPointer>

#include <memory>

class QActionGroup;
class QDockWidget;
class QLabel;
class QProgressBar;
class QSettings;
class VLDeidentifyExport;
class VLRecentMenu;
class VLPacsMenu;
class VLSeriesBrowser;
class VLAttributeDock;
class ViewController2D;
class VLSlabToolbar;
class VLToolsToolbar;
class VLWindowMenu;
class VLViewportLayout;
class VLFusionControls;
class VLOverlayCommands;
class VLSegmentsDock;

namespace Ui {
class WindowController2D;
}

class WindowController2D : public QMainWindow {
    Q_OBJECT

public:
    explicit WindowController2D(QWidget *parent = nullptr);
    ~WindowController2D() override;

    ViewController2D *viewController() const { return viewController_; }
    QProgressBar *progressBar() const { return progress_; }
    VLSeriesBrowser *seriesBrowser() const { return seriesBrowser_; }
    VLAttributeDock *attributeDock() const { return attributeDock_; }
    VLToolsToolbar *toolsToolbar() const { return tools_; }
    VLSlabToolbar *slabToolbar() const { return slab_; }
    VLWindowMenu *windowMenu() const { return windowMenu_; }
    QLabel *probeLabel() const { return probe_; }
    // Window level and width in the status bar while a multi-planar layout
    // hides the single view's texts.
    QLabel *windowValuesLabel() const { return windowValues_; }
    // Single, MPR and MPR with 3D, in the View menu's Layout submenu.
    QAction *layoutAction(int layout) const;
    // 1 × 1 … 3 × 1 viewports, in the same submenu and the toolbar's Layout button.
    QAction *viewportLayoutAction(const VLViewportLayout &layout) const;

    QAction *openDicomAction() const;
    QAction *importNrrdAction() const;
    QAction *show3DViewerAction() const;
    QAction *aboutAction() const;
    // File ▸ Export ▸ De-identified copy…; exportDeidentifiedCopy is what it
    // runs once a folder is chosen (tests call it directly).
    QAction *deidentifyAction() const { return deidentifyAction_; }
    void exportDeidentifiedCopy(const QString &outdir);
    VLDeidentifyExport *deidentifyExport() const { return deidentifyExport_; }
    VLMovieExport *movieExport() const { return movieExport_; }
    // File ▸ Open Recent.
    VLRecentMenu *recentMenu() const { return recentMenu_; }
    // File ▸ Add to Browser… and File ▸ Close Study.
    QAction *addToBrowserAction() const { return addToBrowser_; }
    QAction *closeStudyAction() const { return closeStudy_; }
    // Why the latest open failed: one message box that blocks nothing,
    // reused while it is up; null when none is shown.
    QMessageBox *openFailureBox() const { return openFailure_; }
    // File ▸ PACS Nodes…, Open from PACS… and the PACS submenu.
    VLPacsMenu *pacsMenu() const { return pacsMenu_; }
    // Starts an MP4 movie of the open volume as the window's window level
    // and width show it; the export's finished signal tells the outcome.
    void exportMovie(VLMovieExport::Request request);

    // Fusion and overlays: View ▸ Fuse With…, File ▸ Open Overlay…, the
    // "Fusion" toolbar and the Segments dock (see VLOverlayCommands).
    QAction *fuseWithAction() const { return fuseWith_; }
    QAction *openOverlayAction() const { return openOverlay_; }
    // View ▸ Remove Overlays: every label map, segmentation and structure set.
    QAction *removeOverlaysAction() const { return removeOverlays_; }
    VLOverlayCommands *overlayCommands() const { return overlayCommands_; }
    VLFusionControls *fusionControls() const { return fusionControls_; }
    VLSegmentsDock *segmentsDock() const { return segmentsDock_; }
    // What View ▸ Fuse With… runs once a stack is chosen, and a drop with
    // Shift held: that stack of the catalogue over the one on view.
    void fuseWith(const QString &path, const QString &seriesUID, int stack);
    // The overlays given with --overlay when the window starts: each goes
    // over the stack the start opens, once it is on view.
    void openOverlaysOnStart(const QStringList &paths);

public slots:
    // A label map, segmentation or structure set over the stack on view
    // (File ▸ Open Overlay…, or one activated in the series browser, which
    // opens the series it references first when that is listed).
    void openOverlay(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    // The docks keep the widths the reader gave them through a shrink of the
    // window and get them back when it grows again.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Files and folders dropped on the window open as if chosen in the menu
    // (several as one study).
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // A series dragged from the browser with Shift held is fused with the
    // stack on view when it lands on the view.
    void dragMoveEvent(QDragMoveEvent *event) override;

private:
    void windowDidLoad();
    void connectMenu();
    void showProgress(qulonglong filesRead, qulonglong filesFound);
    void setLoading(bool loading);
    void showOpenFailure(const QString &reason);
    void addSeriesBrowser();
    void addAttributeDock();
    void restoreSeriesBrowser(const QSettings &settings);
    void addReadingTools();
    void connectTools();
    void connectWindowMenu();
    void addLayoutMenu();
    void addViewportLayouts(QMenu *menu);
    void addViewportLinking();
    void restoreLayout(const QSettings &settings);
    void addWindowValues();
    void addExportMenu();
    void addMovieExport(QMenu *exportMenu);
    void addPictureExport(QMenu *exportMenu);
    void addRecentMenu();
    void addStudyCommands();
    void addPacsMenu();
    void addFusionAndOverlays();
    void addFusionCommands();
    void addOverlayCommands();
    bool fusesOnDrop(const QDropEvent &event) const;
    QList<QDockWidget *> sideDocks() const;
    void rememberDockWidths(int windowWidth);
    void restoreDockWidths();

    std::unique_ptr<Ui::WindowController2D> ui_;
    ViewController2D *viewController_ = nullptr;
    QProgressBar *progress_ = nullptr;
    VLSeriesBrowser *seriesBrowser_ = nullptr;
    VLAttributeDock *attributeDock_ = nullptr;
    VLToolsToolbar *tools_ = nullptr;
    VLSlabToolbar *slab_ = nullptr;
    VLWindowMenu *windowMenu_ = nullptr;
    QLabel *probe_ = nullptr;
    QLabel *windowValues_ = nullptr;
    QActionGroup *layouts_ = nullptr;
    QMenu *layoutMenu_ = nullptr;
    QMetaObject::Connection seriesBrowserToggled_;
    QAction *deidentifyAction_ = nullptr;
    VLDeidentifyExport *deidentifyExport_ = nullptr;
    VLMovieExport *movieExport_ = nullptr;
    VLRecentMenu *recentMenu_ = nullptr;
    QAction *addToBrowser_ = nullptr;
    QAction *closeStudy_ = nullptr;
    VLPacsMenu *pacsMenu_ = nullptr;
    VLOverlayCommands *overlayCommands_ = nullptr;
    VLFusionControls *fusionControls_ = nullptr;
    VLSegmentsDock *segmentsDock_ = nullptr;
    QAction *fuseWith_ = nullptr;
    QAction *openOverlay_ = nullptr;
    QAction *removeOverlays_ = nullptr;
    QPointer<QMessageBox> openFailure_;
    // The docks' widths as the reader left them, and the window's width then.
    QMap<QDockWidget *, int> dockWidths_;
    int dockWidthsAt_ = 0;
    // The window's width as its last resizeEvent left it.
    int windowWidth_ = 0;
};
