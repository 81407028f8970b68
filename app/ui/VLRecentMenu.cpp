/*
 * Keeps a menu in step with the stored list of recent studies. The list itself lives in
 * VLRecentStudies; each change made here is stored first, then rebuild() replaces the entries
 * above two permanent actions.
 */
#include "VLRecentMenu.h"

#include "VLRecentStudies.h"

#include <QGuiApplication>

VLRecentMenu::VLRecentMenu(QWidget *parent) : QMenu(tr("Open Recent"), parent)
{
    setObjectName(QStringLiteral("menuOpenRecent"));
    // The separator and Clear stay in the menu for good: QMenu cuts every
    // connection from an action to itself when the action is removed.
    separator_ = addSeparator();
    clear_ = addAction(tr("Clear"));
    clear_->setObjectName(QStringLiteral("actionClearRecent"));
    connect(clear_, &QAction::triggered, this, [this] {
        VLRecentStudies::clear();
        rebuild();
    });
    connect(this, &QMenu::aboutToShow, this, &VLRecentMenu::rebuild);
    rebuild();
}

void VLRecentMenu::rebuild()
{
    // actions() returns a copy of the list, so removing actions inside the loop does not disturb
    // it.
    for (QAction *action : actions())
        if (action != separator_ && action != clear_) {
            removeAction(action);
            // Deferred, because a rebuild may be caused by an entry whose triggered signal is
            // still being delivered.
            action->deleteLater();
        }
    const QList<QStringList> entries = VLRecentStudies::entries();
    for (const QStringList &entry : entries) {
        QAction *action = new QAction(VLRecentStudies::label(entry), this);
        action->setData(entry);
        action->setToolTip(entry.join(QLatin1Char('\n')));
        action->setEnabled(VLRecentStudies::available(entry));
        // Inserting each one just before the separator keeps the stored order from top to bottom.
        insertAction(separator_, action);
        // The entry is captured by value to outlive the loop, and the modifiers are read at the
        // moment of choosing.
        connect(action, &QAction::triggered, this,
                [this, entry] { choose(entry, QGuiApplication::keyboardModifiers()); });
    }
    clear_->setEnabled(!entries.isEmpty());
}

void VLRecentMenu::choose(const QStringList &entry, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier)
        emit entryAdded(entry);
    else
        emit entryChosen(entry);
}

void VLRecentMenu::remember(const QStringList &paths)
{
    VLRecentStudies::add(paths);
    rebuild();
}
