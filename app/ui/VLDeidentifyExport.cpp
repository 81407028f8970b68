/*
 * Writes de-identified copies on a worker thread and reports the outcome as one sentence through
 * finished(). start() rejects a second run or an empty list; otherwise the worker plans the files,
 * checks the output folder, prepares it and runs the plan. Each failing stage ends the export with
 * its reason as the sentence.
 */
#include "VLDeidentifyExport.h"

#include "VLDeidentifyRun.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

// The whole export, run on a worker: the sentence the status bar shows.
QString exportCopies(const std::vector<std::filesystem::path> &files, const std::filesystem::path &outdir)
{
    std::filesystem::path root;
    // The plan comes first because root is passed to it here and then used by the refusal check.
    const VLResult<VLDeidentifyPlan> plan = VLDeidentifyRun::planFiles(files, outdir, root);
    if (!plan.ok())
        return QObject::tr("De-identified copy: %1").arg(QString::fromStdString(plan.failure().reason));
    // An empty reason means no objection. The folder is prepared only after this check passes, so
    // a refused one is not prepared.
    std::string reason = VLDeidentifyRun::refusal(root, outdir);
    if (reason.empty())
        reason = VLDeidentifyRun::prepareOutput(outdir);
    if (!reason.empty())
        return QObject::tr("De-identified copy refused: %1").arg(QString::fromStdString(reason));
    const VLDeidentifyReport report = VLDeidentifyRun::run(plan.value(), {});
    QString message = QObject::tr("De-identified copy: %1 %2 written to %3")
                          .arg(report.files)
                          .arg(report.files == 1 ? QObject::tr("file") : QObject::tr("files"))
                          .arg(QString::fromStdString(outdir.string()));
    // The first reason is usually the reason for all (burned-in text, not DICOM).
    if (!report.skipped.empty())
        message += QObject::tr("; %1 skipped (%2: %3)")
                       .arg(report.skipped.size())
                       .arg(QString::fromStdString(report.skipped.front().path.filename().string()),
                            QString::fromStdString(report.skipped.front().reason));
    return message;
}

} // namespace

VLDeidentifyExport::VLDeidentifyExport(QObject *parent) : QObject(parent)
{
    // The watcher delivers the result in its own thread, so listeners need not deal with the
    // worker.
    connect(&watcher_, &QFutureWatcher<QString>::finished, this, [this] { emit finished(watcher_.result()); });
}

bool VLDeidentifyExport::start(const std::vector<std::filesystem::path> &files, const QString &outdir)
{
    if (watcher_.isRunning()) {
        // This finished() is emitted during the call while the earlier export goes on, so the
        // signal alone does not mean that the worker is idle.
        emit finished(tr("A de-identified copy is still being written."));
        return false;
    }
    if (files.empty()) {
        emit finished(tr("De-identified copy: no DICOM series is open."));
        return false;
    }
    // The arguments are copied for the worker, so the caller may change its list right away.
    watcher_.setFuture(QtConcurrent::run(exportCopies, files, std::filesystem::path(outdir.toStdString())));
    return true;
}
