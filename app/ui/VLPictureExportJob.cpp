/*
 * Draws a 3D picture one tile per zero-delay timer call, then saves it. A non-null picture_ is
 * what marks a run as going on: start() sets it, and end() clears it on success, failure or
 * cancel. Code that may let events run has to test picture_ again afterwards, since a cancel can
 * come in between.
 */
#include "VLPictureExportJob.h"

#include "VLPictureExport.h"
#include "VLTiledPicture3D.h"

#include <QProgressDialog>
#include <QTimer>

VLPictureExportJob::VLPictureExportJob(QWidget *parent) : QObject(parent), parent_(parent) {}

VLPictureExportJob::~VLPictureExportJob()
{
    // Quietly: whoever listened may be going too.
    blockSignals(true);
    cancel();
}

bool VLPictureExportJob::start(const VLRenderer3D &look, QSize size, const QString &path)
{
    if (isRunning()) {
        // Emitted directly, because end() would discard the picture of the export still running.
        emit finished(tr("A picture is being exported already"));
        return false;
    }
    picture_ = std::make_unique<VLTiledPicture3D>();
    QString problem;
    if (!picture_->prepare(look, size, &problem)) {
        end(tr("No picture was exported: %1").arg(problem));
        return false;
    }
    path_ = path;
    next_ = 0;
    dialog_ = new QProgressDialog(tr("Exporting the picture…"), tr("Cancel"), 0, picture_->tileCount(), parent_);
    dialog_->setWindowModality(Qt::WindowModal);
    // Zero shows the dialog without Qt's default delay.
    dialog_->setMinimumDuration(0);
    connect(dialog_, &QProgressDialog::canceled, this, &VLPictureExportJob::cancel);
    QTimer::singleShot(0, this, &VLPictureExportJob::step);
    return true;
}

// One tile per pass, so events are handled in between.
void VLPictureExportJob::step()
{
    if (!picture_)
        return; // cancelled meanwhile
    // The dialog's cancel() slot marks it cancelled without a signal.
    if (dialog_ && dialog_->wasCanceled()) {
        cancel();
        return;
    }
    QString problem;
    if (!picture_->drawTile(next_, &problem)) {
        end(tr("No picture was exported: %1").arg(problem));
        return;
    }
    ++next_;
    if (dialog_)
        dialog_->setValue(next_); // handles events: Cancel may end the export here
    // After such a cancel picture_ is null, and the tile count below would be read through it.
    if (!picture_)
        return;
    if (next_ < picture_->tileCount()) {
        QTimer::singleShot(0, this, &VLPictureExportJob::step);
        return;
    }
    const QImage image = picture_->image();
    QString error;
    if (!VLPictureExport::save(image, path_, &error)) {
        end(tr("No picture was exported: cannot write %1: %2").arg(path_, error));
        return;
    }
    end(tr("Exported a picture of %1 × %2 pixels to %3").arg(image.width()).arg(image.height()).arg(path_));
}

void VLPictureExportJob::cancel()
{
    if (!picture_)
        return;
    end(tr("The picture export was cancelled; nothing was written"));
}

void VLPictureExportJob::end(const QString &message)
{
    // Cleared before finished is emitted, so listeners already see isRunning() as false.
    picture_.reset();
    if (dialog_) {
        // Disconnected first, so that nothing the closing dialog emits comes back to cancel().
        // Deletion is deferred because this can run inside the dialog's own signal or its
        // setValue().
        dialog_->disconnect(this);
        dialog_->deleteLater();
    }
    dialog_ = nullptr;
    emit finished(message);
}
