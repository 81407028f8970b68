/*
 * Supplies the file dialogs behind the chooser's replaceable functions. Each function runs a modal
 * dialog on its own stack and turns a cancelled choice into an empty string, so callers have one
 * value to test. The plain Qt dialogs share runDialog() for this.
 */
#include "VLFileChooser.h"

#include "VLFileOrFolderDialog.h"

#include <QFileDialog>

namespace {

QString runDialog(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString chooseDicom(QWidget *parent)
{
    VLFileOrFolderDialog dialog(parent, QObject::tr("Open DICOM file or folder"));
    // DICOM files often have no extension at all, so every file is shown first.
    dialog.setNameFilters({QObject::tr("All files (*)"), QObject::tr("NIfTI (*.nii *.nii.gz *.NII *.NII.GZ)")});
    // Reads chosen() rather than selectedFiles(), since accept() of this dialog stores the
    // absolute path there.
    return dialog.exec() == QDialog::Accepted ? dialog.chosen() : QString();
}

QString chooseHeader(QWidget *parent)
{
    QFileDialog dialog(parent, QObject::tr("Import NRRD header"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QObject::tr("NRRD header (*.nrrd *.nhdr *.NRRD *.NHDR)"));
    return runDialog(dialog);
}

QString chooseData(QWidget *parent, const QString &encoding)
{
    QFileDialog dialog(parent, QObject::tr("Choose the NRRD data file"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The encoding serves as the extension: "raw" gives the filter "raw data (*.raw)". Without an
    // encoding no filter is set.
    if (!encoding.isEmpty())
        dialog.setNameFilter(QObject::tr("%1 data (*.%1)").arg(encoding));
    return runDialog(dialog);
}

QString chooseNiftiFile(QWidget *parent)
{
    QFileDialog dialog(parent, QObject::tr("Export NIfTI"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QObject::tr("Compressed NIfTI (*.nii.gz)"), QObject::tr("NIfTI (*.nii)")});
    dialog.selectFile(QStringLiteral("volume.nii.gz"));
    return runDialog(dialog);
}

} // namespace

// The order must follow the struct's members; three of the four share a signature, so a swap would
// still compile.
VLFileChooser VLFileChooser::dialogs() { return {chooseDicom, chooseHeader, chooseData, chooseNiftiFile}; }
