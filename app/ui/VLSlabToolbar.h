#pragma once

// The "Slab" toolbar: how thick the multi-planar panes gather their samples
// (millimetres, 0 = a thin plane), how they combine them (maximum, minimum
// or mean intensity) and whether the setting goes to every pane or to the
// active one only. ] and [ make the slab 5 mm thicker or thinner, M cycles
// the mode; all three act through the widgets, so they always agree.

#include "VLMprState.h"

#include <QList>
#include <QToolBar>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

class VLSlabToolbar : public QToolBar {
    Q_OBJECT

public:
    static constexpr double keyStepMillimetres = 5.0;
    static constexpr double maximumMillimetres = 500.0;

    explicit VLSlabToolbar(QWidget *parent = nullptr);

    VLSlab slab() const;
    bool allPanes() const;

    QDoubleSpinBox *thicknessBox() const { return thickness_; }
    QComboBox *modeBox() const { return mode_; }
    QCheckBox *allPanesBox() const { return allPanes_; }
    // Thicker, thinner and next mode with their keys, for the window's menu
    // (an action on the toolbar itself would show as a button).
    QList<QAction *> keyActions() const { return keyActions_; }

public slots:
    void thicker();
    void thinner();
    void cycleMode();

signals:
    // Thickness, mode or the pane choice changed.
    void slabChanged();

private:
    void addKey(const QString &name, const QKeySequence &key, void (VLSlabToolbar::*slot)());

    QDoubleSpinBox *thickness_ = nullptr;
    QComboBox *mode_ = nullptr;
    QCheckBox *allPanes_ = nullptr;
    QList<QAction *> keyActions_;
};
