/*
 * Supplies the real message boxes behind the two replaceable hooks, both blocking until answered.
 */
#include "VLPresetDialogs.h"

#include <QInputDialog>
#include <QMessageBox>

namespace {

QString askNameInDialog(QWidget *parent, const QString &suggestion)
{
    bool accepted = false;
    const QString name = QInputDialog::getText(parent, QObject::tr("Save Preset"), QObject::tr("Preset name:"),
                                               QLineEdit::Normal, suggestion, &accepted);
    // Cancelling and entering only spaces give the same empty result; " Bone " comes back as
    // "Bone".
    return accepted ? name.trimmed() : QString();
}

void showErrorInBox(QWidget *parent, const QString &message)
{
    QMessageBox::warning(parent, QObject::tr("Save Preset"), message);
}

} // namespace

VLPresetDialogs VLPresetDialogs::dialogs() { return {askNameInDialog, showErrorInBox}; }
