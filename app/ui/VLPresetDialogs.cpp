#include "VLPresetDialogs.h"

#include <QInputDialog>
#include <QMessageBox>

namespace {

QString askName(QWidget *parent, const QString &suggestion)
{
    bool accepted = false;
    const QString name = QInputDialog::getText(parent, QObject::tr("Save Preset"), QObject::tr("Preset name:"),
                                               QLineEdit::Normal, suggestion, &accepted);
    return accepted ? name.trimmed() : QString();
}

void showError(QWidget *parent, const QString &message)
{
    QMessageBox::warning(parent, QObject::tr("Save Preset"), message);
}

} // namespace

VLPresetDialogs VLPresetDialogs::dialogs() { return {askName, showError}; }
