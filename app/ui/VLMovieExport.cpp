/*
 * Asks for a movie's settings, then draws and encodes it frame by frame on the GUI thread. start()
 * sets up a renderer, the frames and the writer in that order; step() does one frame and queues
 * itself again until the last, when the file is finished. A non-null frames_ marks an export in
 * progress, and step() and cancel() do nothing without it. Once set-up has begun, success, failure
 * and cancelling all go through end(), which releases the frames, renderer and dialog and emits
 * finished.
 */
#include "VLMovieExport.h"

#include "VLData.h"
#include "VLRenderer2D.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTimer>

namespace {

QSpinBox *spinBox(QWidget *parent, int low, int high, int value)
{
    auto *box = new QSpinBox(parent);
    // The range comes first: a new box holds 0 to 99, so a value of 180 set earlier would be cut
    // to 99.
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

} // namespace

VLMovieExport::VLMovieExport(QWidget *parent) : QObject(parent), parent_(parent) {}

VLMovieExport::~VLMovieExport()
{
    // An export still running is cancelled, so finished can be emitted while this object is being
    // destroyed.
    cancel();
}

std::optional<VLMovieExport::Request> VLMovieExport::ask(QWidget *parent, QSize initialSize, bool turnOnly,
                                                        const VLExportName &name)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(tr("Export Movie"));
    auto *form = new QFormLayout(&dialog);
    auto *kind = new QComboBox(&dialog);
    // The order matters: rows 1 to 3 index the planes below and row 4 is the turn, while row 0
    // leaves the request's defaults.
    kind->addItems({tr("Cine through the slices"), tr("Cine through the axial planes"),
                    tr("Cine through the coronal planes"), tr("Cine through the sagittal planes"),
                    tr("3D view turning 360°")});
    if (turnOnly) {
        kind->setCurrentIndex(4);
        kind->setEnabled(false);
    }
    // The turn's frames: 180 is 2° a frame.
    QSpinBox *turnFrames = spinBox(&dialog, 1, 3600, 180);
    QSpinBox *width = spinBox(&dialog, 2, 16384, initialSize.width());
    QSpinBox *height = spinBox(&dialog, 2, 16384, initialSize.height());
    QSpinBox *fps = spinBox(&dialog, 1, 120, 25);
    form->addRow(tr("Movie:"), kind);
    form->addRow(tr("Width:"), width);
    form->addRow(tr("Height:"), height);
    form->addRow(tr("Frames per second:"), fps);
    form->addRow(tr("Frames of the turn:"), turnFrames);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Volume, level and width are not filled in here; the caller has to set them before start(),
    // which refuses a request without a volume.
    Request request;
    const int chosen = kind->currentIndex();
    static const VLPlane planes[] = {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal};
    if (chosen >= 1 && chosen <= 3)
        request.drawing.plane = planes[chosen - 1];
    if (chosen == 4)
        request.drawing.kind = VLMovieFrames::Kind::rotate3D;
    request.drawing.turnFrames = turnFrames->value();
    request.drawing.size = QSize(width->value(), height->value());
    request.fps = fps->value();
    const QString suggested = chosen == 4 ? name.turn3D() : name.cine();
    request.path = QFileDialog::getSaveFileName(parent, tr("Export Movie"), suggested, tr("MP4 movies (*.mp4)"));
    if (request.path.isEmpty())
        return std::nullopt;
    if (!request.path.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        request.path += QLatin1String(".mp4");
    return request;
}

bool VLMovieExport::start(const Request &request)
{
    if (isRunning()) {
        emit finished(tr("A movie is being exported already"));
        return false;
    }
    if (!request.volume || request.volume->depth() == 0) {
        emit finished(tr("Nothing is open to make a movie of"));
        return false;
    }
    // A renderer of the export's own on the same volume, at the window's
    // level and width, so the window's view is left alone.
    source_ = std::make_unique<VLRenderer2D>(nullptr, request.volume);
    source_->show(request.volume, VLWindowValues{request.wl, request.ww, VLFrameState2D::photometricOther});
    VLMovieFrames::Settings drawing = request.drawing;
    // The adjusted size goes to the frames and the writer alike, so the images and the encoder
    // agree.
    drawing.size = QSize(VLMovieWriter::evenSide(drawing.size.width()), VLMovieWriter::evenSide(drawing.size.height()));
    frames_ = std::make_unique<VLMovieFrames>();
    QString problem;
    if (!frames_->prepare(*source_, drawing, &problem)) {
        end(problem);
        return false;
    }
    VLMovieWriter::Settings settings{drawing.size.width(), drawing.size.height(), request.fps,
                                     VLMovieWriter::Pixels::rgb};
    const VLResult<bool> opened = writer_.open(request.path.toStdString(), settings);
    if (!opened.ok()) {
        end(QString::fromStdString(opened.failure().reason));
        return false;
    }
    path_ = request.path;
    next_ = 0;
    dialog_ = new QProgressDialog(tr("Exporting the movie…"), tr("Cancel"), 0, frames_->count(), parent_);
    dialog_->setWindowModality(Qt::WindowModal);
    // Shows the dialog at once instead of after Qt's default delay.
    dialog_->setMinimumDuration(0);
    connect(dialog_, &QProgressDialog::canceled, this, &VLMovieExport::cancel);
    // Queued, so start() returns before the first frame is drawn.
    QTimer::singleShot(0, this, &VLMovieExport::step);
    return true;
}

// One frame drawn and encoded per pass, so events are handled in between.
void VLMovieExport::step()
{
    if (!frames_)
        return; // cancelled meanwhile
    // The dialog's cancel() slot marks it cancelled without a signal.
    if (dialog_ && dialog_->wasCanceled()) {
        cancel();
        return;
    }
    QString problem;
    const QImage image = frames_->frame(next_, &problem);
    if (image.isNull()) {
        // end() does not touch the writer, so a failure in mid-movie has to cancel it first.
        writer_.cancel();
        end(problem);
        return;
    }
    // The row stride is passed because QImage pads its rows to 4 bytes: at 3 bytes a pixel, 10
    // pixels fill 30 bytes of a 32-byte row.
    const VLResult<bool> added =
        writer_.addFrame(image.constBits(), size_t(image.bytesPerLine()), size_t(image.sizeInBytes()));
    if (!added.ok()) {
        writer_.cancel();
        end(QString::fromStdString(added.failure().reason));
        return;
    }
    ++next_;
    if (dialog_)
        dialog_->setValue(next_); // handles events: Cancel may end the export here
    // A cancel during setValue() has already run end(), so the writer must not be finished and no
    // further step queued.
    if (!frames_)
        return;
    if (next_ < frames_->count()) {
        QTimer::singleShot(0, this, &VLMovieExport::step);
        return;
    }
    const int count = frames_->count();
    const VLResult<bool> written = writer_.finish();
    // The path is inserted last, so a "%1" inside it is not taken for a placeholder.
    end(written.ok() ? tr("Exported a movie of %1 frames to %2").arg(count).arg(path_)
                     : QString::fromStdString(written.failure().reason));
}

void VLMovieExport::cancel()
{
    // Stops a repeated or late cancel here, so finished is not emitted a second time.
    if (!frames_)
        return;
    writer_.cancel();
    end(tr("The movie export was cancelled; nothing was written"));
}

void VLMovieExport::end(const QString &message)
{
    // The frames release their GL objects, the 2D renderer's among them,
    // before the renderer goes.
    frames_.reset();
    source_.reset();
    if (dialog_) {
        // Disconnected so that the dialog can no longer call cancel(), and deleted later because
        // end() may be running inside one of the dialog's own signals or its setValue().
        dialog_->disconnect(this);
        dialog_->deleteLater();
    }
    dialog_ = nullptr;
    // Comes last, when the frames, renderer and dialog are let go, so a receiver does not meet a
    // half-ended export.
    emit finished(message);
}
