#include "VLPictureExport.h"

#include "VLAtomicFile.h"
#include "VLMTKView.h"
#include "VLMeasurementOverlay.h"
#include "VLMprView.h"
#include "VLOrientationOverlay.h"
#include "VLPictureRenderer.h"
#include "VLRenderer2D.h"
#include "VLViewLayout.h"
#include "ViewController2D.h"
#include "ViewController3D.h"

#include <QBuffer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

namespace {

QSize deviceSize(QSizeF logical, qreal ratio)
{
    return QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio)));
}

// The visible, non-empty texts of labels, in order.
QStringList texts(std::initializer_list<const QLabel *> labels)
{
    QStringList lines;
    for (const QLabel *label : labels)
        if (label && label->isVisible() && !label->text().isEmpty())
            lines << label->text();
    return lines;
}

VLPictureRenderer::View2D singleView(const ViewController2D &viewer)
{
    VLPictureRenderer::View2D view;
    view.state = viewer.renderer()->state();
    view.shown = viewer.view()->drawableSize().toSize();
    view.measurements = &viewer.viewLayout()->measurementOverlay()->tool();
    VLPictureRenderer::Texts &t = view.texts;
    t.corners[0] = texts({viewer.patientNameLabel(), viewer.patientIDLabel(), viewer.patientAgeLabel(),
                          viewer.patientSexLabel()});
    t.corners[1] = texts({viewer.modalityLabel(), viewer.imageSizeLabel(), viewer.xfer2Label()});
    t.corners[2] = texts({viewer.wlLabel(), viewer.wwLabel()});
    t.corners[3] = texts({viewer.selectedZLabel()});
    if (const VLOrientationOverlay *edges = viewer.orientationOverlay()) {
        const QLabel *labels[] = {edges->topLabel(), edges->bottomLabel(), edges->leftLabel(), edges->rightLabel()};
        for (size_t i = 0; i < t.edges.size(); ++i)
            t.edges[i] = labels[i]->isVisibleTo(edges) ? labels[i]->text() : QString();
    }
    t.font = viewer.wlLabel()->font();
    t.lineHeight = viewer.wlLabel()->sizeHint().height();
    return view;
}

VLPictureRenderer::Pane activePane(const ViewController2D &viewer)
{
    const VLMprView &mpr = *viewer.viewLayout()->mprView();
    VLPictureRenderer::Pane pane;
    pane.state = mpr.state();
    pane.plane = mpr.activePane();
    pane.shown = mpr.paneRect(pane.plane).size();
    const VLFrameState2D loaded = viewer.renderer()->state();
    pane.window = {VLFrameState2D::low32(mpr.windowLevel()), VLFrameState2D::low32(mpr.windowWidth()),
                   loaded.photointerpret};
    pane.measurements = &mpr.measurementTool();
    return pane;
}

bool multiPlanar(const ViewController2D &viewer)
{
    return viewer.viewLayout()->layout() != VLLayout::single;
}

// The 3D pane of the 2 × 2 layout while it is the active one.
const VLRenderer3D *active3D(const ViewController2D &viewer)
{
    const VLMprView &mpr = *viewer.viewLayout()->mprView();
    return multiPlanar(viewer) && mpr.active3D() ? mpr.renderer3D() : nullptr;
}

// A large picture takes a while on a software renderer: the pointer says so.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

QSize pane3DSize(const VLMprView &mpr)
{
    return deviceSize(QSizeF(VLMprDrawing::layout(mpr.size(), true).pane3D.size()), mpr.devicePixelRatioF());
}

} // namespace

std::optional<VLPictureExport::Request> VLPictureExport::ask(QWidget *parent, QSize shown)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Export Picture"));
    auto *form = new QFormLayout(&dialog);
    auto *asShown = new QRadioButton(QObject::tr("As the window (%1 × %2)").arg(shown.width()).arg(shown.height()),
                                     &dialog);
    auto *chosen = new QRadioButton(QObject::tr("Chosen size"), &dialog);
    asShown->setChecked(true);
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
    if (chosen->isChecked())
        request.size = QSize(width->value(), height->value());
    request.path =
        QFileDialog::getSaveFileName(parent, QObject::tr("Export Picture"), QString(), QObject::tr("PNG pictures (*.png)"));
    if (request.path.isEmpty())
        return std::nullopt;
    if (!request.path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        request.path += QLatin1String(".png");
    return request;
}

QSize VLPictureExport::shownSize(const ViewController2D &viewer)
{
    if (!multiPlanar(viewer))
        return viewer.view()->drawableSize().toSize();
    const VLMprView &mpr = *viewer.viewLayout()->mprView();
    if (active3D(viewer))
        return pane3DSize(mpr);
    return deviceSize(QSizeF(mpr.paneRect(mpr.activePane()).size()), mpr.devicePixelRatioF());
}

QSize VLPictureExport::shownSize(const ViewController3D &viewer)
{
    return viewer.view()->drawableSize().toSize();
}

QImage VLPictureExport::picture(const ViewController2D &viewer, std::optional<QSize> size, QString *error)
{
    const QSize target = size.value_or(shownSize(viewer));
    if (!multiPlanar(viewer))
        return VLPictureRenderer::render2D(singleView(viewer), target, error);
    if (const VLRenderer3D *look = active3D(viewer))
        return VLPictureRenderer::render3D(*look, target, error);
    return VLPictureRenderer::renderPane(activePane(viewer), target, error);
}

QImage VLPictureExport::picture(const ViewController3D &viewer, std::optional<QSize> size, QString *error)
{
    return VLPictureRenderer::render3D(*viewer.renderer(), size.value_or(shownSize(viewer)), error);
}

QString VLPictureExport::exportPicture(const ViewController2D &viewer, const Request &request)
{
    const BusyCursor busy;
    QString problem;
    const QImage image = picture(viewer, request.size, &problem);
    return finish(image, request.path, problem);
}

QString VLPictureExport::exportPicture(const ViewController3D &viewer, const Request &request)
{
    const BusyCursor busy;
    QString problem;
    const QImage image = picture(viewer, request.size, &problem);
    return finish(image, request.path, problem);
}

QString VLPictureExport::finish(const QImage &image, const QString &path, const QString &problem)
{
    if (image.isNull())
        return QObject::tr("No picture was exported: %1").arg(problem);
    QString error;
    if (!save(image, path, &error))
        return QObject::tr("No picture was exported: cannot write %1: %2").arg(path, error);
    return QObject::tr("Exported a picture of %1 × %2 pixels to %3").arg(image.width()).arg(image.height()).arg(path);
}

bool VLPictureExport::save(const QImage &image, const QString &path, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        *error = QObject::tr("the picture could not be encoded as PNG");
        return false;
    }
    VLAtomicFile file{std::filesystem::path(path.toStdString())};
    if (file.problem().empty() && file.write(bytes.constData(), size_t(bytes.size())) && file.commit())
        return true;
    *error = QString::fromStdString(file.problem());
    return false;
}
