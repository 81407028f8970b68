/*
 * Lists the stacks of the open sources and returns the one picked for fusion. The constructor
 * fills the list and stores path, series and stack index in each item's data roles; choice() reads
 * them back from the current item, so the visible text is never parsed. ask() is the way in from a
 * document: it builds the dialog, declines when the list is empty and otherwise runs it modally.
 */
#include "VLFuseWithDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

namespace {

constexpr int pathRole = Qt::UserRole;
constexpr int seriesRole = Qt::UserRole + 1;
constexpr int stackRole = Qt::UserRole + 2;

} // namespace

VLFuseWithDialog::VLFuseWithDialog(const std::vector<VLCatalogueSource> &sources, const std::string &onViewUID,
                                   size_t onViewStack, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fuseWithDialog"));
    setWindowTitle(tr("Fuse With"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The stack to draw over the one on view:"), this));
    list_ = new QListWidget(this);
    layout->addWidget(list_);
    for (const VLCatalogueSource &source : sources) {
        // Counted per source before any line is made, because lineFor() has to know at the first
        // stack of a series whether others follow. Stacks without slices count too.
        std::map<std::string, size_t> stacksOfSeries;
        for (const VLStack &stack : source.stacks)
            ++stacksOfSeries[stack.seriesUID];
        for (const VLStack &stack : source.stacks) {
            // An empty stack is skipped, as lineFor() reads a stack's first header. The stack on
            // view is recognised by series and index together, so other stacks of its series stay
            // listed.
            if (stack.slices.empty() || (stack.seriesUID == onViewUID && stack.index == onViewStack))
                continue;
            // Constructed with the list as its parent, the item adds itself to the list, which
            // then owns it.
            auto *item = new QListWidgetItem(lineFor(stack, stacksOfSeries[stack.seriesUID] > 1), list_);
            item->setData(pathRole, QString::fromStdU16String(source.path.u16string()));
            item->setData(seriesRole, QString::fromStdString(stack.seriesUID));
            item->setData(stackRole, int(stack.index));
        }
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Fuse"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    const auto enable = [this, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(choice().has_value()); };
    connect(list_, &QListWidget::currentRowChanged, this, enable);
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    // Called once by hand because an empty list never changes its row, which would leave Fuse
    // enabled with nothing to choose.
    enable();
}

QString VLFuseWithDialog::lineFor(const VLStack &stack, bool severalStacks)
{
    const VLHeaderRecord &first = stack.first();
    QStringList parts;
    QString series = QString::fromStdString(first.modality);
    if (first.seriesNumber)
        series += QStringLiteral(" %1").arg(*first.seriesNumber);
    // Without a modality the number's leading space is trimmed off; without both the part is empty
    // and is dropped before the join.
    parts << series.trimmed();
    if (first.seriesDescription && !first.seriesDescription->empty())
        parts << QString::fromStdString(*first.seriesDescription);
    parts << (stack.depth() == 1 ? tr("1 slice") : tr("%1 slices").arg(stack.depth()));
    // The index counts from 0, so index 0 reads "stack 1".
    if (severalStacks)
        parts << tr("stack %1").arg(stack.index + 1);
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

std::optional<VLFuseWithDialog::Choice> VLFuseWithDialog::choice() const
{
    const QListWidgetItem *item = list_->currentItem();
    if (!item)
        return std::nullopt;
    return Choice{item->data(pathRole).toString(), item->data(seriesRole).toString(), item->data(stackRole).toInt()};
}

std::optional<VLFuseWithDialog::Choice> VLFuseWithDialog::ask(const VLReadingDocument &document, QWidget *parent)
{
    const VLOpenedVolume &opened = document.opened();
    VLFuseWithDialog dialog(document.sources(), opened.stack ? opened.stack->seriesUID : std::string(),
                            opened.stack ? opened.stack->index : 0, parent);
    if (dialog.list()->count() == 0) {
        QMessageBox::information(parent, tr("Fuse With"),
                                 tr("No other stack is listed: open or add the study that holds the stack to fuse"));
        return std::nullopt;
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}
