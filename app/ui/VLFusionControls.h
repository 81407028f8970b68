#pragma once

// The "Fusion" toolbar: the fused stack's colour table (hot iron, rainbow,
// grey, labels), its window (level and width in its own units) and its
// opacity (0–100 %), a button that shows and hides it (F2) and one that
// removes it, and the warning for a stack of another frame of reference. It
// shows while a stack is fused. Every widget acts on the view's overlay
// state and follows it back, so the keys, the menu and the widgets agree.

#include <QToolBar>

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class VLViewOverlayState;

class VLFusionControls : public QToolBar {
    Q_OBJECT

public:
    VLFusionControls(VLViewOverlayState *state, QWidget *parent = nullptr);

    QComboBox *lutBox() const { return lut_; }
    QDoubleSpinBox *levelBox() const { return level_; }
    QDoubleSpinBox *widthBox() const { return width_; }
    QSlider *opacitySlider() const { return opacity_; }
    QLabel *warningLabel() const { return warning_; }
    // Checkable, F2; for the View menu too, so the key works while the
    // toolbar is hidden by the reader.
    QAction *showAction() const { return show_; }
    QAction *removeAction() const { return remove_; }

    // The warning about registration, or none.
    void setWarning(const QString &warning);

private:
    void addWidgets();
    void connectWidgets();
    // The state's fusion into the widgets, without echoing back.
    void follow();

    VLViewOverlayState *state_;
    QComboBox *lut_ = nullptr;
    QDoubleSpinBox *level_ = nullptr;
    QDoubleSpinBox *width_ = nullptr;
    QSlider *opacity_ = nullptr;
    QLabel *opacityText_ = nullptr;
    QLabel *warning_ = nullptr;
    QAction *show_ = nullptr;
    QAction *remove_ = nullptr;
    bool shown_ = false;
};
