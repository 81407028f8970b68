#pragma once

// File ▸ Open…: one dialog that hands back a file or a folder, whichever the
// reader picked. Qt's folder mode greys its button for files and ignores a
// double-click on one, and its file mode walks into a folder instead of
// choosing it; this one takes a file on its button or a double-click, and a
// selected folder on its button (a double-click still walks into it).

#include <QFileDialog>

class VLFileOrFolderDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit VLFileOrFolderDialog(QWidget *parent, const QString &caption);

    // The file or folder chosen; empty until the dialog is accepted.
    QString chosen() const { return chosen_; }

public slots:
    void accept() override;

private:
    QString chosen_;
};
