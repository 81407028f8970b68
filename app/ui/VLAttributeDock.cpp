/*
 * Keeps a tree of attributes in step with a file path, reading the file only when the dock is
 * visible. showFile() records the path; reload() compares it with the path last shown, rebuilds
 * the rows if needed and reapplies the filter, so a search survives a change of file. Each row
 * displays a possibly shortened value and stores the whole one under a separate role, which
 * filtering and copying use.
 */
#include "VLAttributeDock.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Where a row keeps the whole value for the copy.
constexpr int fullValueRole = Qt::UserRole;

std::string text(const QString &value)
{
    return value.toStdString();
}

} // namespace

VLAttributeDock::VLAttributeDock(QWidget *parent) : QDockWidget(tr("Attributes"), parent)
{
    // QMainWindow identifies docks by object name when it saves and restores its layout.
    setObjectName(QStringLiteral("AttributesDock"));
    auto *contents = new QWidget(this);
    auto *layout = new QVBoxLayout(contents);
    layout->setContentsMargins(2, 2, 2, 2);
    search_ = new QLineEdit(contents);
    search_->setPlaceholderText(tr("Filter by tag, keyword or value"));
    search_->setClearButtonEnabled(true);
    tree_ = new QTreeWidget(contents);
    tree_->setColumnCount(4);
    tree_->setHeaderLabels({tr("Tag"), tr("Keyword"), tr("VR"), tr("Value")});
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets the view measure one row instead of all, which matters for files with many attributes.
    tree_->setUniformRowHeights(true);
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(true);
    tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copy = new QAction(tr("Copy"), tree_);
    copy->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to the tree, so Ctrl+C in the search box still copies the text selected
    // there.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &VLAttributeDock::copySelection);
    tree_->addAction(copy);
    layout->addWidget(search_);
    layout->addWidget(tree_);
    setWidget(contents);
    connect(search_, &QLineEdit::textChanged, this, &VLAttributeDock::applyFilter);
    // Catches up with a path that was set while the dock was hidden.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            reload();
    });
}

void VLAttributeDock::showFile(const QString &path)
{
    file_ = path;
    if (isVisible())
        reload();
}

void VLAttributeDock::reload()
{
    // Showing the dock again costs no read if the same file already has rows. A failed read leaves
    // its message as a row, so it is not retried for that path either.
    if (shownFile_ == file_ && (tree_->topLevelItemCount() > 0 || file_.isEmpty()))
        return;
    shownFile_ = file_;
    tree_->clear();
    if (file_.isEmpty())
        return;
    const auto read = VLAttributeTree::read(file_.toStdString());
    if (!read.ok()) {
        // The reason for the failure takes the place of the attributes, as the only row.
        auto *item = new QTreeWidgetItem(tree_);
        item->setText(ValueColumn, QString::fromStdString(read.failure().reason));
        return;
    }
    addNodes(nullptr, tree_, read.value());
    applyFilter();
}

void VLAttributeDock::addNodes(QTreeWidgetItem *parent, QTreeWidget *tree, const std::vector<VLAttributeNode> &nodes)
{
    for (const VLAttributeNode &node : nodes) {
        // A null parent marks the top level; the recursion below passes the new item, so nested
        // sequences keep their depth. The tree owns every item.
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(TagColumn, QString::fromStdString(node.tag));
        item->setText(KeywordColumn, QString::fromStdString(node.keyword));
        item->setText(VRColumn, QString::fromStdString(node.vr));
        item->setText(ValueColumn, QString::fromStdString(node.value));
        const QString full = QString::fromStdString(node.fullValue);
        item->setData(ValueColumn, fullValueRole, full);
        if (node.value != node.fullValue)
            item->setToolTip(ValueColumn, full);
        addNodes(item, tree, node.children);
    }
}

void VLAttributeDock::applyFilter()
{
    const QString needle = search_->text().trimmed();
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        filterItem(tree_->topLevelItem(i), needle);
}

// Hides the rows that neither match nor hold a match; returns whether the
// item stays. A match inside a sequence opens the rows above it.
bool VLAttributeDock::filterItem(QTreeWidgetItem *item, const QString &needle)
{
    bool below = false;
    // The recursive call stands before the "or" on purpose: the other way round, the first match
    // would skip the remaining children and leave their hidden state from the previous filter.
    for (int i = 0; i < item->childCount(); ++i)
        below = filterItem(item->child(i), needle) || below;
    // Rebuilds just the fields to match against, with the whole value, so a match beyond the
    // shortened text still counts.
    const VLAttributeNode node{text(item->text(TagColumn)), text(item->text(KeywordColumn)), {}, {},
                               text(item->data(ValueColumn, fullValueRole).toString()), {}};
    const bool keep = needle.isEmpty() || below || node.matches(text(needle));
    // With an empty needle every row is shown again. A match on a sequence row alone does not
    // unhide its children.
    item->setHidden(!keep);
    // With an empty needle any parent has something kept below it, so without the first test
    // clearing the search would expand the whole tree.
    if (!needle.isEmpty() && below)
        item->setExpanded(true);
    return keep;
}

QString VLAttributeDock::selectedText() const
{
    QStringList lines;
    // In the tree's order, not the order of selection.
    for (QTreeWidgetItemIterator it(tree_, QTreeWidgetItemIterator::Selected); *it; ++it) {
        const QTreeWidgetItem *item = *it;
        lines << QStringList{item->text(TagColumn), item->text(KeywordColumn), item->text(VRColumn),
                             item->data(ValueColumn, fullValueRole).toString()}
                     .join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void VLAttributeDock::copySelection() const
{
    const QString selected = selectedText();
    // With nothing selected the clipboard keeps its earlier content.
    if (!selected.isEmpty())
        QApplication::clipboard()->setText(selected);
}
