#pragma once

// What a drop on the main window carries: the local files and folders among
// its URLs. Only the URLs are looked at here (no file is opened or even
// stat'ed), so a drop of thousands of files costs the window's thread
// nothing; listing and reading happen on the loader's worker.

#include <QStringList>

class QMimeData;

class VLDroppedPaths {
public:
    // The local paths in drop order; empty when nothing local was dropped.
    static QStringList from(const QMimeData *data);
    // Whether a drag may be dropped at all (it carries at least one URL).
    static bool acceptable(const QMimeData *data);
};
