/*
 * Adds the archive commands to a menu and answers them with two dialogs and two cache prompts.
 * Both dialogs are made on first use and then kept, and they share the one node store that store()
 * returns, so an edit in one can be picked up by the other through reloadNodes. The cache commands
 * work apart from the dialogs, on the standard cache and on a limit kept in QSettings. A folder
 * reported by the search dialog is passed straight on as openFolder.
 */
#include "VLPacsMenu.h"

#include "VLKeychainSecretStore.h"
#include "VLPacsCache.h"
#include "VLPacsNodeStore.h"
#include "VLPacsNodesDialog.h"
#include "VLPacsSearchDialog.h"

#include <QAction>
#include <QInputDialog>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>

namespace {
const char *cacheLimitKey = "pacs/cacheLimitBytes";
constexpr uint64_t gib = 1ull << 30;
} // namespace

VLPacsMenu::VLPacsMenu(QMenu *fileMenu, QAction *before, QWidget *window)
    : QObject(window), window_(window), factory_(&VLPacsClient::make)
{
    nodes_ = new QAction(tr("PACS Nodes…"), this);
    nodes_->setObjectName(QStringLiteral("actionPacsNodes"));
    open_ = new QAction(tr("Open from PACS…"), this);
    open_->setObjectName(QStringLiteral("actionOpenFromPacs"));
    open_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    open_->setShortcutContext(Qt::WindowShortcut);
    // Each insertion goes directly before the same action, so the menu reads in the order of the
    // calls: open, nodes, the PACS submenu, a separator, then that action.
    fileMenu->insertActions(before, {open_, nodes_});

    QMenu *pacs = new QMenu(tr("PACS"), fileMenu);
    pacs->setObjectName(QStringLiteral("menuPacs"));
    clearCache_ = pacs->addAction(tr("Clear Cache…"));
    clearCache_->setObjectName(QStringLiteral("actionClearPacsCache"));
    cacheLimit_ = pacs->addAction(tr("Cache Limit…"));
    cacheLimit_->setObjectName(QStringLiteral("actionPacsCacheLimit"));
    fileMenu->insertMenu(before, pacs);
    fileMenu->insertSeparator(before);

    connect(nodes_, &QAction::triggered, this, &VLPacsMenu::showNodes);
    connect(open_, &QAction::triggered, this, &VLPacsMenu::showSearch);
    connect(clearCache_, &QAction::triggered, this, &VLPacsMenu::confirmClearCache);
    connect(cacheLimit_, &QAction::triggered, this, &VLPacsMenu::askCacheLimit);
}

VLPacsMenu::~VLPacsMenu() = default;

std::shared_ptr<VLPacsNodeStore> VLPacsMenu::store()
{
    // Made on first need, so a store given through setStore beforehand is used and no keychain
    // store is created.
    if (!store_)
        store_ = std::make_shared<VLPacsNodeStore>(std::make_shared<VLKeychainSecretStore>());
    return store_;
}

VLPacsNodesDialog *VLPacsMenu::nodesDialog()
{
    if (nodesDialog_ == nullptr) {
        // The dialog takes the store and the factory by value, so a setStore or setClientFactory
        // made later does not reach it.
        nodesDialog_ = new VLPacsNodesDialog(store(), factory_, window_);
        connect(nodesDialog_, &QDialog::finished, this, [this] {
            // Tests the member instead of calling searchDialog(), which would create a dialog
            // nobody has asked for.
            if (searchDialog_ != nullptr)
                searchDialog_->reloadNodes();
        });
    }
    return nodesDialog_;
}

VLPacsSearchDialog *VLPacsMenu::searchDialog()
{
    if (searchDialog_ == nullptr) {
        searchDialog_ = new VLPacsSearchDialog(store(), factory_, window_);
        connect(searchDialog_, &VLPacsSearchDialog::retrievedFolder, this, &VLPacsMenu::openFolder);
    }
    return searchDialog_;
}

void VLPacsMenu::showNodes()
{
    nodesDialog()->show();
    nodesDialog()->raise();
}

void VLPacsMenu::showSearch()
{
    // Reloaded at each showing, because the dialog is kept and its nodes may have changed since.
    searchDialog()->reloadNodes();
    searchDialog()->show();
    searchDialog()->raise();
}

QString VLPacsMenu::clearCache(VLPacsCache &cache)
{
    VLResult<uint64_t> freed = cache.clear();
    if (!freed.ok())
        return tr("The cache could not be cleared: %1").arg(QString::fromStdString(freed.failure().reason));
    return tr("The cache was cleared: %1 freed.").arg(QLocale().formattedDataSize(qint64(freed.value())));
}

void VLPacsMenu::confirmClearCache()
{
    VLPacsCache cache = VLPacsCache::standard();
    const QString size = QLocale().formattedDataSize(qint64(cache.sizeBytes()));
    const auto answer = QMessageBox::question(
        window_, tr("Clear Cache"),
        tr("Remove every study retrieved from archives (%1)? They will be retrieved again when opened.").arg(size));
    // Closing the box counts as a refusal too: nothing but Yes clears the cache.
    if (answer != QMessageBox::Yes)
        return;
    QMessageBox::information(window_, tr("Clear Cache"), clearCache(cache));
}

// Applies to retrieves started after the change.
void VLPacsMenu::askCacheLimit()
{
    QSettings settings;
    // The limit is stored in bytes but edited in whole GiB, rounded down and never below 1: a
    // stored 2.5 GiB is offered as 2.
    const uint64_t limit = settings.value(cacheLimitKey, qulonglong(VLPacsCache::defaultLimitBytes)).toULongLong();
    bool ok = false;
    const int chosen = QInputDialog::getInt(window_, tr("Cache Limit"),
                                            tr("Keep at most this many GiB of retrieved studies:"),
                                            int(std::max<uint64_t>(1, limit / gib)), 1, 100000, 1, &ok);
    // Cancelling leaves the stored limit alone. An entry of 5 is stored as 5368709120 bytes.
    if (ok)
        settings.setValue(cacheLimitKey, qulonglong(uint64_t(chosen) * gib));
}
