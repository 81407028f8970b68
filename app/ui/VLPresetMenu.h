#pragma once

// A 3D window's "Preset" menu: the shared library's presets (built-in ones
// first, then the user's), the current one checked; the blend mode as an
// exclusive submenu; lighting on or off; and Save Preset, which keeps the
// current preset with the window as it is now under a name the user gives.
// The window's toolbar pops up the same menu.

#include "VLPresetDialogs.h"
#include "VLTransferFunction.h"

#include <QMenu>

class QActionGroup;
class VLRenderer3D;

class VLPresetMenu : public QMenu {
    Q_OBJECT

public:
    VLPresetMenu(VLRenderer3D *renderer, QWidget *parent = nullptr);

    // The checked preset's name, empty when none is.
    QString currentPreset() const { return current_; }
    // Checks the preset without applying it (the colour-table items set the
    // renderer themselves); the blend and shading checks follow the renderer.
    void checkPreset(const QString &name);

    QAction *presetAction(const QString &name) const;
    QAction *blendAction(VLBlendMode mode) const;
    QAction *shadingAction() const { return shading_; }
    QAction *saveAction() const { return save_; }

    void setDialogs(const VLPresetDialogs &dialogs) { dialogs_ = dialogs; }

    // The preset that is the renderer's colour table clutmode: "default" for
    // 0, "bw" for 1.
    static QString tableName(qint64 clutmode);

public slots:
    void choosePreset(const QString &name);
    void savePreset();

signals:
    // After a preset was applied: the renderer's window changed with it.
    void presetApplied();
    void statusMessage(const QString &message);

private:
    void addBlendMenu();
    void rebuildPresets();
    void syncFromRenderer();
    void failSaving(const QString &message);

    VLRenderer3D *renderer_;
    VLPresetDialogs dialogs_ = VLPresetDialogs::dialogs();
    QString current_;
    QActionGroup *presets_ = nullptr;
    QActionGroup *blends_ = nullptr;
    QAction *userPresetsStart_ = nullptr; // the separator before the user's presets, if any
    QAction *presetsEnd_ = nullptr;       // the separator after the preset list
    QAction *shading_ = nullptr;
    QAction *save_ = nullptr;
};
