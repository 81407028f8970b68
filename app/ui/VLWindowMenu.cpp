/*
 * Builds a menu with a fixed lower part, the file and automatic window, and an upper part that
 * setPresets() replaces for each list of presets. A choice only goes out as a signal; the menu
 * changes no window itself.
 */
#include "VLWindowMenu.h"

VLWindowMenu::VLWindowMenu(QWidget *parent) : QMenu(tr("&Window"), parent)
{
    setObjectName("windowMenu");
    // Kept as the anchor that presets are inserted before, so it must outlive each rebuild.
    presetsEnd_ = addSeparator();
    fileWindow_ = addKeyed(tr("File Window"), QKeySequence(Qt::Key_0));
    connect(fileWindow_, &QAction::triggered, this, &VLWindowMenu::fileWindowChosen);
    autoWindow_ = addKeyed(tr("Auto Window"), QKeySequence(Qt::Key_W));
    connect(autoWindow_, &QAction::triggered, this, &VLWindowMenu::autoWindowChosen);
}

QAction *VLWindowMenu::addKeyed(const QString &text, const QKeySequence &key)
{
    QAction *action = addAction(text);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

// The presets go above the separator; the first nine get the number keys.
void VLWindowMenu::setPresets(const std::vector<VLWindowPreset> &presets)
{
    // Deleting an action also takes it out of the menu and frees its number key, which would
    // otherwise be ambiguous with that of the new preset.
    for (QAction *action : presetActions_)
        delete action;
    presetActions_.clear();
    presets_ = presets;
    for (size_t index = 0; index < presets_.size(); ++index) {
        const VLWindowPreset &preset = presets_[index];
        auto *action = new QAction(
            tr("%1 (level %2, width %3)").arg(QString::fromStdString(preset.name)).arg(preset.level).arg(preset.width),
            this);
        if (index < keyedPresets) {
            // The digit keys have consecutive codes: index 0 gets 1 and index 8 gets 9. Key 0
            // stays with the file window.
            action->setShortcut(QKeySequence(Qt::Key_1 + static_cast<int>(index)));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        // Level and width are captured by value, because the reference into presets_ does not
        // outlast the next list.
        connect(action, &QAction::triggered, this,
                [this, level = preset.level, width = preset.width] { emit presetChosen(level, width); });
        // Each one goes directly before the separator and so after the previous preset, which
        // keeps the list's order.
        insertAction(presetsEnd_, action);
        presetActions_.push_back(action);
    }
    // With no presets the separator would stand at the top of the menu with nothing above it.
    presetsEnd_->setVisible(!presets_.empty());
}

QAction *VLWindowMenu::presetAction(size_t index) const
{
    return index < presetActions_.size() ? presetActions_[index] : nullptr;
}
