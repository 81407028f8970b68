/*
 * Collects what a picture export needs from whichever pane is active. The layout decides first
 * between the single view and the multi-planar view; within the latter an active 3D pane wins over
 * the plane panes. shownSize() and content() take the same branches, so they must be changed
 * together. The results borrow pointers to measurement tools and the 3D renderer, so they must not
 * outlive the views.
 */
#include "VLActivePanePicture.h"

#include "VLMTKView.h"
#include "VLMeasurementOverlay.h"
#include "VLMprView.h"
#include "VLOrientationOverlay.h"
#include "VLRenderer2D.h"
#include "VLViewLayout.h"

#include <QLabel>

#include <cmath>

namespace {

QSize deviceSize(QSizeF logical, qreal ratio)
{
    // Rounds each side to the nearest device pixel: 301 logical pixels at a ratio of 1.5 are 451.5
    // and become 452.
    return QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio)));
}

// The visible, non-empty texts of labels, in order.
QStringList texts(const std::vector<const QLabel *> &labels)
{
    QStringList lines;
    // isVisible() also needs every parent to be shown, so labels in a hidden window give no lines.
    for (const QLabel *label : labels)
        if (label && label->isVisible() && !label->text().isEmpty())
            lines << label->text();
    return lines;
}

QSize pane3DSize(const VLMprView &mpr)
{
    // The 3D pane's rectangle is computed afresh from the view's size, then scaled to device
    // pixels.
    return deviceSize(QSizeF(VLMprDrawing::layout(mpr.size(), true).pane3D.size()), mpr.devicePixelRatioF());
}

} // namespace

VLActivePanePicture::VLActivePanePicture(const VLViewLayout &layout, const VLMTKView &view,
                                         const VLRenderer2D &renderer, Labels labels)
    : layout_(layout), view_(view), renderer_(renderer), labels_(std::move(labels))
{
}

QSize VLActivePanePicture::shownSize() const
{
    if (!multiPlanar())
        return view_.drawableSize().toSize();
    const VLMprView &mpr = *layout_.mprView();
    if (active3D())
        return pane3DSize(mpr);
    return deviceSize(QSizeF(mpr.paneRect(mpr.activePane()).size()), mpr.devicePixelRatioF());
}

VLPictureSource::Content VLActivePanePicture::content() const
{
    if (!multiPlanar())
        return singleView();
    // Null when a plane pane is active or there is no 3D renderer; both fall through to the plane.
    if (const VLRenderer3D *look = active3D())
        return look;
    return activePane();
}

bool VLActivePanePicture::multiPlanar() const { return layout_.layout() != VLLayout::single; }

// The 3D pane of the 2 × 2 layout while it is the active one.
const VLRenderer3D *VLActivePanePicture::active3D() const
{
    const VLMprView &mpr = *layout_.mprView();
    return multiPlanar() && mpr.active3D() ? mpr.renderer3D() : nullptr;
}

VLPictureRenderer::View2D VLActivePanePicture::singleView() const
{
    VLPictureRenderer::View2D view;
    view.state = renderer_.state();
    view.shown = view_.drawableSize().toSize();
    view.measurements = &layout_.measurementOverlay()->tool();
    VLPictureRenderer::Texts &t = view.texts;
    for (size_t corner = 0; corner < t.corners.size(); ++corner)
        t.corners[corner] = texts(labels_.corners[corner]);
    if (const VLOrientationOverlay *edges = labels_.edges) {
        // The order top, bottom, left, right must match the slots of the edge texts.
        const QLabel *labels[] = {edges->topLabel(), edges->bottomLabel(), edges->leftLabel(), edges->rightLabel()};
        // A label hidden within the overlay leaves an empty string, so the other directions keep
        // their slots.
        for (size_t i = 0; i < t.edges.size(); ++i)
            t.edges[i] = labels[i]->isVisibleTo(edges) ? labels[i]->text() : QString();
    }
    // Index 2 is the bottom-left corner. Without a label there, font and line height keep their
    // defaults.
    if (!labels_.corners[2].empty() && labels_.corners[2].front()) {
        const QLabel &first = *labels_.corners[2].front();
        t.font = first.font();
        t.lineHeight = first.sizeHint().height();
    }
    return view;
}

VLPictureRenderer::Pane VLActivePanePicture::activePane() const
{
    const VLMprView &mpr = *layout_.mprView();
    VLPictureRenderer::Pane pane;
    pane.state = mpr.state();
    pane.plane = mpr.activePane();
    pane.shown = mpr.paneRect(pane.plane).size();
    // The multi-planar view supplies level and width, but the photometric interpretation comes
    // from the 2D renderer's state.
    const VLFrameState2D loaded = renderer_.state();
    pane.window = {VLFrameState2D::low32(mpr.windowLevel()), VLFrameState2D::low32(mpr.windowWidth()),
                   loaded.photointerpret};
    pane.measurements = &mpr.measurementTool();
    return pane;
}
