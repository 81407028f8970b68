#pragma once

// The "Tools" toolbar: what a left drag does (window/level, or drawing a
// length, angle or ellipse measurement), removing the selected measurement,
// fitting the picture, restoring orthogonal planes, and the cine film with
// its rate. Each command carries its key, active while the main window is.

#include "VLMprView.h"

#include <QToolBar>

class QActionGroup;
class QSpinBox;

class VLToolsToolbar : public QToolBar {
    Q_OBJECT

public:
    explicit VLToolsToolbar(QWidget *parent = nullptr);

    VLToolMode toolMode() const;
    QAction *toolAction(VLToolMode mode) const;
    QAction *deleteAction() const { return delete_; }
    QAction *fitAction() const { return fit_; }
    QAction *resetPlanesAction() const { return resetPlanes_; }
    QAction *cineAction() const { return cine_; }
    QSpinBox *cineRateBox() const { return cineRate_; }

public slots:
    void setToolMode(VLToolMode mode);
    // Shows whether the film runs, without asking it to start or stop.
    void showCineRunning(bool running);

signals:
    void toolModeChanged(VLToolMode mode);

private:
    QAction *addCommand(const QString &name, const char *objectName, const QKeySequence &key);
    void addToolModes();
    void addCine();

    QActionGroup *tools_ = nullptr;
    QAction *delete_ = nullptr;
    QAction *fit_ = nullptr;
    QAction *resetPlanes_ = nullptr;
    QAction *cine_ = nullptr;
    QSpinBox *cineRate_ = nullptr;
};
