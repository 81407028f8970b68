#pragma once

// The file dialogs of the 2D viewer's commands. Each returns the chosen path,
// or an empty text when the user cancelled. Tests replace them.

#include <QString>

#include <functional>

class QWidget;

struct VLFileChooser {
    // A DICOM file or a folder of them, or a NIfTI file.
    std::function<QString(QWidget *parent)> chooseDicomFileOrFolder;
    // A NRRD header (extension nrrd or NRRD).
    std::function<QString(QWidget *parent)> chooseNrrdHeader;
    // The header's data file: files with the encoding as their extension.
    std::function<QString(QWidget *parent, const QString &encoding)> chooseNrrdData;
    // Where a NIfTI export goes (.nii or .nii.gz).
    std::function<QString(QWidget *parent)> chooseNiftiTarget;

    // The dialogs a user sees.
    static VLFileChooser dialogs();
};
