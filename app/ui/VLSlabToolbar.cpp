/*
 * Builds the controls for slab thickness, mode and pane choice and reports a change in them
 * through one signal, slabChanged. The widgets are the only store of the setting: slab() and
 * allPanes() read it from them, and the keys write to them, so a key press takes the same route as
 * a click. The signal carries no values, so a receiver asks for them.
 */
#include "VLSlabToolbar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>

VLSlabToolbar::VLSlabToolbar(QWidget *parent) : QToolBar(tr("Slab"), parent)
{
    setObjectName("slabToolbar");
    addWidget(new QLabel(tr("Slab "), this));
    thickness_ = new QDoubleSpinBox(this);
    thickness_->setObjectName("slabThickness");
    thickness_->setRange(0.0, maximumMillimetres);
    thickness_->setDecimals(1);
    thickness_->setSingleStep(1.0);
    thickness_->setSuffix(tr(" mm"));
    // The special text replaces the number at the minimum of the range, so 0 reads "thin".
    thickness_->setSpecialValueText(tr("thin"));
    thickness_->setToolTip(tr("Slab thickness ([ thinner, ] thicker)"));
    addWidget(thickness_);

    mode_ = new QComboBox(this);
    mode_->setObjectName("slabMode");
    mode_->addItem(tr("Maximum"), static_cast<int>(VLSlabMode::maximum));
    mode_->addItem(tr("Minimum"), static_cast<int>(VLSlabMode::minimum));
    mode_->addItem(tr("Mean"), static_cast<int>(VLSlabMode::mean));
    mode_->setToolTip(tr("How the slab combines its samples (M)"));
    addWidget(mode_);

    allPanes_ = new QCheckBox(tr("All panes"), this);
    allPanes_->setObjectName("slabAllPanes");
    allPanes_->setChecked(true);
    allPanes_->setToolTip(tr("The slab goes to every pane, else to the active pane only"));
    addWidget(allPanes_);

    // Connected only now, so that filling the widgets above emits no slabChanged during
    // construction.
    connect(thickness_, &QDoubleSpinBox::valueChanged, this, &VLSlabToolbar::slabChanged);
    connect(mode_, &QComboBox::currentIndexChanged, this, &VLSlabToolbar::slabChanged);
    connect(allPanes_, &QCheckBox::toggled, this, &VLSlabToolbar::slabChanged);
    addKey(tr("Thicker slab"), QKeySequence(Qt::Key_BracketRight), &VLSlabToolbar::thicker);
    addKey(tr("Thinner slab"), QKeySequence(Qt::Key_BracketLeft), &VLSlabToolbar::thinner);
    addKey(tr("Next slab mode"), QKeySequence(Qt::Key_M), &VLSlabToolbar::cycleMode);
}

void VLSlabToolbar::addKey(const QString &name, const QKeySequence &key, void (VLSlabToolbar::*slot)())
{
    // The shortcut works only once the action has been added to a widget in the window; being a
    // child of the toolbar is not enough.
    auto *action = new QAction(name, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    keyActions_.append(action);
    connect(action, &QAction::triggered, this, slot);
}

VLSlab VLSlabToolbar::slab() const
{
    // The mode comes from the item's data, not its position, so the entries can be reordered
    // freely.
    return {thickness_->value(), static_cast<VLSlabMode>(mode_->currentData().toInt())};
}

bool VLSlabToolbar::allPanes() const { return allPanes_->isChecked(); }

// The spin box also stops at maximumMillimetres: from 498 a step leads to 500, and a further one
// changes nothing and emits nothing.
void VLSlabToolbar::thicker() { thickness_->setValue(thickness_->value() + keyStepMillimetres); }

// The spin box stops at 0, so a thin slab stays thin.
void VLSlabToolbar::thinner() { thickness_->setValue(thickness_->value() - keyStepMillimetres); }

void VLSlabToolbar::cycleMode() { mode_->setCurrentIndex((mode_->currentIndex() + 1) % mode_->count()); }
