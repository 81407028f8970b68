#pragma once

// File ▸ Export ▸ De-identified copy… of the main window: writes
// de-identified copies of the open series' files into a chosen folder on a
// worker thread and reports the outcome as one sentence for the status bar.

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <filesystem>
#include <vector>

class VLDeidentifyExport : public QObject {
    Q_OBJECT

public:
    explicit VLDeidentifyExport(QObject *parent = nullptr);

    // Starts copying files into outdir; false (and finished is emitted with
    // the reason) when there is nothing to copy or a copy is still running.
    bool start(const std::vector<std::filesystem::path> &files, const QString &outdir);
    bool isRunning() const { return watcher_.isRunning(); }

signals:
    void finished(const QString &message);

private:
    QFutureWatcher<QString> watcher_;
};
