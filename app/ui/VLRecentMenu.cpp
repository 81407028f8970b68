#include "VLRecentMenu.h"

#include "VLRecentStudies.h"

VLRecentMenu::VLRecentMenu(QWidget *parent) : QMenu(tr("Open Recent"), parent)
{
    setObjectName(QStringLiteral("menuOpenRecent"));
    clear_ = new QAction(tr("Clear"), this);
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
    // The entries' actions go; Clear is kept (it is owned by the menu).
    for (QAction *action : actions())
        if (action != clear_) {
            removeAction(action);
            if (action->parent() == this)
                action->deleteLater();
        }
    removeAction(clear_);
    const QList<QStringList> entries = VLRecentStudies::entries();
    for (const QStringList &entry : entries) {
        QAction *action = addAction(VLRecentStudies::label(entry));
        action->setData(entry);
        action->setToolTip(entry.join(QLatin1Char('\n')));
        action->setEnabled(VLRecentStudies::available(entry));
        connect(action, &QAction::triggered, this, [this, entry] { emit entryChosen(entry); });
    }
    addSeparator();
    addAction(clear_);
    clear_->setEnabled(!entries.isEmpty());
}

void VLRecentMenu::remember(const QStringList &paths)
{
    VLRecentStudies::add(paths);
    rebuild();
}
