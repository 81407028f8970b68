#include "VLFileOrFolderDialog.h"

#include <QFileInfo>

VLFileOrFolderDialog::VLFileOrFolderDialog(QWidget *parent, const QString &caption) : QFileDialog(parent, caption)
{
    // Existing files keep the button live for a file and for a folder alike;
    // which one was meant is settled in accept().
    setFileMode(QFileDialog::ExistingFile);
    setOption(QFileDialog::DontUseNativeDialog, true);
    setLabelText(QFileDialog::Accept, tr("Choose"));
}

// The button, Enter and a double-click on a file all come here; a
// double-click on a folder opens it without coming here.
void VLFileOrFolderDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    const QFileInfo info(files.constFirst());
    if (!info.exists())
        return;
    chosen_ = info.absoluteFilePath();
    QDialog::accept();
}
