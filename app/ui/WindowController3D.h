#pragma once

// A 3D viewer window: its colour and its toolbar "MyToolBar", whose four
// items toggle the rotation and cut slider groups and choose the colour
// table. Which items the toolbar shows and how its buttons look (icons,
// text or both, from the toolbar's context menu) are kept between runs.
// The volume-rendering presets, blend mode and lighting live in the "Preset"
// menu, which a second small toolbar also pops up, so the customisable one
// keeps exactly its four items.
//
// The window shows the volume of the view it was opened from and follows it
// (followVolume); its title names what it shows. File ▸ Close (Ctrl+W)
// closes it. The View menu and a small toolbar turn the camera to the six
// patient views; a volume with a patient orientation opens on the anterior
// one, head up.

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <memory>

class QAction;
class QMenu;
class VLData;
class QToolBar;
class QToolButton;
class VLMovieExport;
class VLPresetMenu;
class ViewController3D;

namespace Ui {
class WindowController3D;
}

class WindowController3D : public QMainWindow {
    Q_OBJECT

public:
    // Identifiers of the toolbar's separators.
    static const QString spaceItem;
    static const QString flexibleSpaceItem;

    explicit WindowController3D(QWidget *parent = nullptr);
    ~WindowController3D() override;

    ViewController3D *vc() const { return vc_; }
    // Shows a volume of at least 3 grey slices under the title given, at its
    // own window, with the default preset.
    void showVolume(const std::shared_ptr<const VLData> &volume, const QString &title);
    // Whether the 3D viewer draws such a volume: 3 slices or more, grey.
    static bool canShow(const VLData &volume, bool grey);
    QToolBar *toolbar() const { return toolbar_; }
    VLPresetMenu *presetMenu() const { return presetMenu_; }
    QToolButton *presetButton() const { return presetButton_; }
    VLMovieExport *movieExport() const { return movieExport_; }
    // View ▸ Anterior … Inferior, in that order.
    QList<QAction *> patientViewActions() const { return viewActions_; }
    // Starts an MP4 of the view turning 360° about the vertical axis from
    // how it looks now; the export's finished signal tells the outcome.
    void exportMovie(const QString &path, QSize size, int fps, int turnFrames);

    // The toolbar's delegate: a new item for the identifier (an action with
    // only the identifier set when it is not one of the four).
    QAction *toolbarItemForItemIdentifier(const QString &identifier);
    static QStringList toolbarDefaultItemIdentifiers();
    static QStringList toolbarAllowedItemIdentifiers();

    // The identifiers the toolbar shows now, in order.
    QStringList toolbarItemIdentifiers() const { return shownItems_; }
    void setToolbarItemIdentifiers(const QStringList &identifiers);
    void setToolbarButtonStyle(Qt::ToolButtonStyle style);

public slots:
    // The view this window was opened from shows another volume: so does the
    // window, keeping the preset chosen here while the library still has it.
    // A volume it cannot draw closes it, so it never goes on showing one the
    // view no longer shows.
    void followVolume(const std::shared_ptr<const VLData> &volume, bool grey, const QString &title);
    void item1Action();
    void item2Action();
    void item3Action();
    void item4Action();

private:
    void windowDidLoad();
    void addPresetMenu();
    void addMovieMenu();
    void addCloseAction(QMenu *file);
    void addViewMenu();
    void enablePatientViews();
    void takePreset(qint64 clutmode, const QString &preset);
    void chooseTable(qint64 clutmode);
    void rebuildToolbar();
    // The toolbar's action for one of the four items, made at its first use.
    QAction *toolbarItem(const QString &identifier);
    void saveToolbar() const;
    void showToolbarMenu(const QPoint &position);

    std::unique_ptr<Ui::WindowController3D> ui_;
    // The view's volume this window shows (the renderer holds a copy of it).
    std::weak_ptr<const VLData> shown_;
    ViewController3D *vc_ = nullptr;
    QToolBar *toolbar_ = nullptr;
    QStringList shownItems_;
    QHash<QString, QAction *> items_;  // children of this window
    QObject *spacers_ = nullptr;       // owns the current layout's spacers
    VLPresetMenu *presetMenu_ = nullptr;
    VLMovieExport *movieExport_ = nullptr;
    QToolButton *presetButton_ = nullptr;
    QList<QAction *> viewActions_;
};
