#pragma once

// File ▸ Open Recent: the recent studies, newest first, each opening what it
// names again; entries whose files or folders are gone are shown disabled.
// Clear empties the list. Chosen with Ctrl held, an entry is added to the
// series browser beside what is open. The menu is rebuilt each time it opens, so it
// follows what other windows and runs have opened.

#include <QMenu>
#include <QStringList>

class VLRecentMenu : public QMenu {
    Q_OBJECT

public:
    explicit VLRecentMenu(QWidget *parent = nullptr);

    QAction *clearAction() const { return clear_; }

public slots:
    // Lists the entries anew (also done before the menu shows).
    void rebuild();
    // Keeps paths as the newest entry.
    void remember(const QStringList &paths);

    // What choosing entry does: with Ctrl held it is added beside the
    // studies open, else it opens in their place.
    void choose(const QStringList &entry, Qt::KeyboardModifiers modifiers);

signals:
    void entryChosen(const QStringList &paths);
    void entryAdded(const QStringList &paths);

private:
    QAction *separator_ = nullptr;
    QAction *clear_ = nullptr;
};
