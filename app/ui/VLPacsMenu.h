#pragma once

// The archive commands of the main window's File menu: PACS Nodes…, Open
// from PACS… (Ctrl+Shift+O) and a PACS submenu with Clear Cache… and Cache
// Limit…. It owns the node store (secrets in the platform's secret store)
// and the two dialogs, made when first asked for; a complete retrieve comes
// out as openFolder for the window to open like any folder.

#include "VLPacsClientFactory.h"

#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QWidget;
class VLPacsCache;
class VLPacsNodeStore;
class VLPacsNodesDialog;
class VLPacsSearchDialog;

class VLPacsMenu : public QObject {
    Q_OBJECT

public:
    // Puts the commands into fileMenu before the action given.
    VLPacsMenu(QMenu *fileMenu, QAction *before, QWidget *window);
    ~VLPacsMenu() override;

    QAction *nodesAction() const { return nodes_; }
    QAction *openAction() const { return open_; }
    QAction *clearCacheAction() const { return clearCache_; }
    QAction *cacheLimitAction() const { return cacheLimit_; }

    // Before the dialogs are first shown (tests use their own store and client).
    void setStore(std::shared_ptr<VLPacsNodeStore> store) { store_ = std::move(store); }
    void setClientFactory(VLPacsClientFactory factory) { factory_ = std::move(factory); }

    VLPacsNodesDialog *nodesDialog();
    VLPacsSearchDialog *searchDialog();

    // Empties the cache; the message that says what it freed or why not.
    static QString clearCache(VLPacsCache &cache);

public slots:
    void showNodes();
    void showSearch();
    void confirmClearCache();
    void askCacheLimit();

signals:
    // A complete retrieve: the folder, and the series in it to show (empty: the study's preferred one).
    void openFolder(const QString &folder, const QString &seriesUID);

private:
    std::shared_ptr<VLPacsNodeStore> store();

    QWidget *window_;
    std::shared_ptr<VLPacsNodeStore> store_;
    VLPacsClientFactory factory_;
    VLPacsNodesDialog *nodesDialog_ = nullptr;
    VLPacsSearchDialog *searchDialog_ = nullptr;
    QAction *nodes_ = nullptr;
    QAction *open_ = nullptr;
    QAction *clearCache_ = nullptr;
    QAction *cacheLimit_ = nullptr;
};
