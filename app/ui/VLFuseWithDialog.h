#pragma once

// View ▸ Fuse With…: every stack of the studies open (the catalogue the
// series browser lists), one line each, to choose the one drawn over the
// stack on view. The stack on view itself is left out.

#include "VLReadingDocument.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QListWidget;

class VLFuseWithDialog : public QDialog {
    Q_OBJECT

public:
    struct Choice {
        QString path;
        QString seriesUID;
        int stack = 0;
    };

    VLFuseWithDialog(const std::vector<VLCatalogueSource> &sources, const std::string &onViewUID, size_t onViewStack,
                     QWidget *parent = nullptr);

    QListWidget *list() const { return list_; }
    // The stack selected; nothing while none is.
    std::optional<Choice> choice() const;
    // "CT 3 · Abdomen · 120 slices", with the stack's number when its series has several.
    static QString lineFor(const VLStack &stack, bool severalStacks);

    // Shows the dialog; nothing when it was cancelled or there was nothing to choose.
    static std::optional<Choice> ask(const VLReadingDocument &document, QWidget *parent);

private:
    QListWidget *list_ = nullptr;
};
