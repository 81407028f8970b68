/*
 * Builds the toolbar's actions, each with a name, an object name and a key, and keeps the choice
 * of tool in an exclusive action group. The mode travels as an int in the action's data:
 * addToolModes stores it, toolMode and toolAction read it back, so no separate member has to agree
 * with the checked button. A choice goes out as toolModeChanged, whether it came from a click, a
 * key or setToolMode.
 */
#include "VLToolsToolbar.h"

#include "VLCine.h"

#include <QActionGroup>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {
struct ToolEntry {
    VLToolMode mode;
    const char *name;
    const char *objectName;
    Qt::Key key;
};
// One row for a tool, in the order of the buttons. The names are only marked for translation here;
// tr in addToolModes translates them. Escape, as the key of window/level, leaves a measuring tool.
const ToolEntry toolEntries[] = {
    {VLToolMode::windowLevel, QT_TRANSLATE_NOOP("VLToolsToolbar", "Window/Level"), "toolWindowLevel", Qt::Key_Escape},
    {VLToolMode::length, QT_TRANSLATE_NOOP("VLToolsToolbar", "Length"), "toolLength", Qt::Key_L},
    {VLToolMode::angle, QT_TRANSLATE_NOOP("VLToolsToolbar", "Angle"), "toolAngle", Qt::Key_A},
    {VLToolMode::ellipse, QT_TRANSLATE_NOOP("VLToolsToolbar", "Ellipse"), "toolEllipse", Qt::Key_E},
};
} // namespace

VLToolsToolbar::VLToolsToolbar(QWidget *parent) : QToolBar(tr("Tools"), parent)
{
    setObjectName("toolsToolbar");
    addToolModes();
    addSeparator();
    delete_ = addCommand(tr("Delete Measurement"), "deleteMeasurement", QKeySequence(Qt::Key_Delete));
    fit_ = addCommand(tr("Fit"), "fit", QKeySequence(Qt::Key_F));
    resetPlanes_ = addCommand(tr("Reset Planes"), "resetPlanes", QKeySequence(Qt::Key_R));
    addSeparator();
    addCine();
}

QAction *VLToolsToolbar::addCommand(const QString &name, const char *objectName, const QKeySequence &key)
{
    QAction *action = addAction(name);
    action->setObjectName(objectName);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    // The key is written in the platform's own notation, as in "Length (L)".
    action->setToolTip(QStringLiteral("%1 (%2)").arg(name, key.toString(QKeySequence::NativeText)));
    return action;
}

void VLToolsToolbar::addToolModes()
{
    tools_ = new QActionGroup(this);
    tools_->setExclusive(true);
    for (const ToolEntry &entry : toolEntries) {
        QAction *action = addCommand(tr(entry.name), entry.objectName, QKeySequence(entry.key));
        action->setCheckable(true);
        action->setData(static_cast<int>(entry.mode));
        tools_->addAction(action);
    }
    toolAction(VLToolMode::windowLevel)->setChecked(true);
    connect(tools_, &QActionGroup::triggered, this,
            [this](QAction *action) { emit toolModeChanged(static_cast<VLToolMode>(action->data().toInt())); });
}

void VLToolsToolbar::addCine()
{
    cine_ = addCommand(tr("Play"), "cine", QKeySequence(Qt::Key_Space));
    cine_->setCheckable(true);
    cineRate_ = new QSpinBox(this);
    cineRate_->setObjectName("cineRate");
    cineRate_->setRange(VLCine::minimumRate, VLCine::maximumRate);
    cineRate_->setValue(VLCine::defaultRate);
    cineRate_->setSuffix(tr(" /s"));
    cineRate_->setToolTip(tr("Slices per second"));
    addWidget(cineRate_);
}

VLToolMode VLToolsToolbar::toolMode() const
{
    // Window/level stands in when no action is checked.
    const QAction *checked = tools_->checkedAction();
    return checked ? static_cast<VLToolMode>(checked->data().toInt()) : VLToolMode::windowLevel;
}

QAction *VLToolsToolbar::toolAction(VLToolMode mode) const
{
    for (QAction *action : tools_->actions())
        if (action->data().toInt() == static_cast<int>(mode))
            return action;
    return nullptr;
}

void VLToolsToolbar::setToolMode(VLToolMode mode)
{
    // setChecked does not make the group emit triggered, so the signal is sent by hand below, even
    // when the mode was already set. The mode needs a row in toolEntries, as toolAction gives null
    // without one.
    toolAction(mode)->setChecked(true);
    emit toolModeChanged(mode);
}

void VLToolsToolbar::showCineRunning(bool running)
{
    const QSignalBlocker quiet(cine_);
    cine_->setChecked(running);
}
