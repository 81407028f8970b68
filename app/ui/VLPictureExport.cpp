/*
 * Turns what a view shows into a PNG file and a sentence for the status bar. The command's handler
 * asks for a size and a path, then looks at the kind of content: a 3D renderer is handed to a job
 * that draws it tile by tile, while 2D content is rendered and written before the handler returns.
 * Failures travel as text through error out-parameters and end up in the returned message. The
 * functions are static and share no state; the job, which outlasts the call that starts it,
 * belongs to the window.
 */
#include "VLPictureExport.h"

#include "VLAtomicFile.h"
#include "VLPictureExportJob.h"
#include "VLPictureRenderer.h"
#include "VLPictureSource.h"

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>

namespace {

// A large picture takes a while on a software renderer: the pointer says so.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each push needs exactly one pop. Tying the pair to
    // a scope pops on whichever return is taken, and forbidding copies keeps one push from being
    // popped twice.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

std::optional<VLPictureExport::Request> VLPictureExport::ask(QWidget *parent, QSize shown, const QString &suggestedName)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Export Picture"));
    auto *form = new QFormLayout(&dialog);
    auto *asShown = new QRadioButton(QObject::tr("As the window (%1 × %2)").arg(shown.width()).arg(shown.height()),
                                     &dialog);
    auto *chosen = new QRadioButton(QObject::tr("Chosen size"), &dialog);
    asShown->setChecked(true);
    // Each box gets its range before its value, so a shown side outside the range is clamped: with
    // a minimum of 16, a view 10 pixels wide starts the box at 16. The "as the window" choice does
    // not read the boxes and keeps the unclamped size.
    auto side = [&](int value) {
        auto *box = new QSpinBox(&dialog);
        box->setRange(VLPictureRenderer::minimumSide, VLPictureRenderer::maximumSide);
        box->setValue(value);
        box->setEnabled(false);
        QObject::connect(chosen, &QRadioButton::toggled, box, &QWidget::setEnabled);
        return box;
    };
    QSpinBox *width = side(shown.width());
    QSpinBox *height = side(shown.height());
    form->addRow(asShown);
    form->addRow(chosen);
    form->addRow(QObject::tr("Width:"), width);
    form->addRow(QObject::tr("Height:"), height);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK is not wired straight to accept(): a refused size leaves the dialog open with the entered
    // values, so the user can correct them.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QSize size = chosen->isChecked() ? QSize(width->value(), height->value()) : shown;
        const QString problem = VLPictureRenderer::sizeProblem(size);
        if (problem.isEmpty())
            dialog.accept();
        else
            QMessageBox::warning(&dialog, dialog.windowTitle(), problem);
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    Request request;
    // The size stays empty for "as the window", so the view is asked for its size again when the
    // picture is made.
    if (chosen->isChecked())
        request.size = QSize(width->value(), height->value());
    request.path =
        QFileDialog::getSaveFileName(parent, QObject::tr("Export Picture"), suggestedName, QObject::tr("PNG pictures (*.png)"));
    // An empty path means the file dialog was cancelled; the size already chosen is dropped with
    // it.
    if (request.path.isEmpty())
        return std::nullopt;
    if (!request.path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        request.path += QLatin1String(".png");
    return request;
}

QSize VLPictureExport::shownSize(const VLPictureSource &viewer) { return viewer.pictureShownSize(); }

QString VLPictureExport::suggestedName(const VLPictureSource &viewer)
{
    const VLExportName name = viewer.exportName();
    return std::holds_alternative<const VLRenderer3D *>(viewer.pictureContent()) ? name.picture3D() : name.picture();
}

QImage VLPictureExport::picture(const VLPictureSource &viewer, std::optional<QSize> size, QString *error)
{
    const QSize target = size.value_or(viewer.pictureShownSize());
    // Held in a local because get_if returns pointers into the variant, which must stay alive
    // while the renderer reads through them.
    const VLPictureSource::Content content = viewer.pictureContent();
    if (const auto *view = std::get_if<VLPictureRenderer::View2D>(&content))
        return VLPictureRenderer::render2D(*view, target, error);
    if (const auto *pane = std::get_if<VLPictureRenderer::Pane>(&content))
        return VLPictureRenderer::renderPane(*pane, target, error);
    // With the two 2D alternatives ruled out, only the renderer pointer is left. A fourth
    // alternative in Content would need its own branch above, or std::get throws here.
    return VLPictureRenderer::render3D(*std::get<const VLRenderer3D *>(content), target, error);
}

QString VLPictureExport::exportPicture(const VLPictureSource &viewer, const Request &request)
{
    // Named, not a temporary, so the wait cursor lasts through both rendering and writing.
    const BusyCursor busy;
    QString problem;
    const QImage image = picture(viewer, request.size, &problem);
    return finish(image, request.path, problem);
}

QString VLPictureExport::finish(const QImage &image, const QString &path, const QString &problem)
{
    // A null image is the sign of failure; problem is read only in that case.
    if (image.isNull())
        return QObject::tr("No picture was exported: %1").arg(problem);
    QString error;
    if (!save(image, path, &error))
        return QObject::tr("No picture was exported: cannot write %1: %2").arg(path, error);
    return QObject::tr("Exported a picture of %1 × %2 pixels to %3").arg(image.width()).arg(image.height()).arg(path);
}

bool VLPictureExport::save(const QImage &image, const QString &path, QString *error)
{
    // Encoding goes to memory first, so a picture that cannot be encoded returns before the target
    // file is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        *error = QObject::tr("the picture could not be encoded as PNG");
        return false;
    }
    VLAtomicFile file{std::filesystem::path(path.toStdString())};
    // The steps short-circuit: nothing is written if opening reported a problem, and nothing is
    // committed unless the whole write succeeded.
    if (file.problem().empty() && file.write(bytes.constData(), size_t(bytes.size())) && file.commit())
        return true;
    *error = QString::fromStdString(file.problem());
    return false;
}

QAction *VLPictureExport::addCommand(QMenu *menu, const QString &text, const QString &objectName, QMainWindow *window,
                                     const VLPictureSource &viewer, int messageMs)
{
    QAction *command = menu->addAction(text);
    command->setObjectName(objectName);
    command->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // Several windows can each own a Ctrl+E command; with window context the active window's one
    // answers, instead of the shortcut being ambiguous.
    command->setShortcutContext(Qt::WindowShortcut);
    // A 3D picture can take long: it is drawn in tiles under a progress
    // dialog, and the window goes on meanwhile.
    auto *job = new VLPictureExportJob(window);
    job->setObjectName(objectName + QStringLiteral("Job"));
    QObject::connect(job, &VLPictureExportJob::finished, window,
                     [window, messageMs](const QString &message) { window->statusBar()->showMessage(message, messageMs); });
    QObject::connect(command, &QAction::triggered, window, [window, job, &viewer, messageMs] {
        const std::optional<Request> request = ask(window, shownSize(viewer), suggestedName(viewer));
        if (!request)
            return;
        // Read after the dialogs close, so the picture is of what the viewer shows then, not of
        // what it showed when the command was triggered.
        const VLPictureSource::Content content = viewer.pictureContent();
        // get_if gives a pointer to the stored pointer, hence the double dereference. The result
        // of start() can be ignored because a refusal also arrives through finished.
        if (const auto *const *look = std::get_if<const VLRenderer3D *>(&content))
            job->start(**look, request->size.value_or(shownSize(viewer)), request->path);
        else
            window->statusBar()->showMessage(exportPicture(viewer, *request), messageMs);
    });
    return command;
}
