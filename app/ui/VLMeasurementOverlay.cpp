/*
 * Paints the measurements and the scale bar over the view and passes pointer input to the
 * measurement tool. The view's pointer signals drive the tool, whose answers go to changed(),
 * which asks for a repaint when something is different. Resizes, and clicks in window-level mode,
 * arrive through the event filter instead. The tool works in drawable pixels, and paintEvent()
 * scales its painter to match.
 */
#include "VLMeasurementOverlay.h"

#include "VLMTKView.h"
#include "VLPaneOverlay.h"
#include "VLRenderer2D.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
glm::dvec2 toPixel(QPointF point) { return {point.x(), point.y()}; }
} // namespace

VLMeasurementOverlay::VLMeasurementOverlay(VLMTKView *view, VLRenderer2D *renderer)
    : QWidget(view), view_(view), renderer_(renderer)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    view->installEventFilter(this);
    setGeometry(view->rect());
    raise();
    connectPointer();
    // Zoom, pan and the slice change with every frame the view draws.
    connect(view_, &QOpenGLWidget::frameSwapped, this, qOverload<>(&QWidget::update));
}

void VLMeasurementOverlay::connectPointer()
{
    connect(view_, &VLMTKView::pointerPressed, this, &VLMeasurementOverlay::pressed);
    connect(view_, &VLMTKView::pointerDragged, this, &VLMeasurementOverlay::dragged);
    connect(view_, &VLMTKView::pointerReleased, this, &VLMeasurementOverlay::released);
    connect(view_, &VLMTKView::pointerMoved, this, &VLMeasurementOverlay::moved);
}

void VLMeasurementOverlay::setToolMode(VLToolMode mode)
{
    mode_ = mode;
    // A half-drawn measurement is dropped before the kind changes, so its points are not carried
    // on as another kind.
    const bool dropped = tool_.cancel();
    switch (mode) {
    case VLToolMode::length: tool_.setKind(VLMeasurementKind::length); break;
    case VLToolMode::angle: tool_.setKind(VLMeasurementKind::angle); break;
    case VLToolMode::ellipse: tool_.setKind(VLMeasurementKind::ellipse); break;
    case VLToolMode::windowLevel: break;
    }
    view_->setMeasuring(mode != VLToolMode::windowLevel);
    changed(dropped);
}

// The press hands over the mapping as well; move and release pass only the pixel.
void VLMeasurementOverlay::pressed(QPointF pixel) { changed(tool_.press(renderer_->paneMapping(), toPixel(pixel))); }

void VLMeasurementOverlay::dragged(QPointF pixel) { changed(tool_.move(toPixel(pixel))); }

void VLMeasurementOverlay::released(QPointF pixel) { changed(tool_.release(toPixel(pixel))); }

// An angle's last end follows the pointer between clicks, with no button held.
void VLMeasurementOverlay::moved(QPointF pixel)
{
    if (tool_.drawing() && mode_ != VLToolMode::windowLevel)
        changed(tool_.move(toPixel(pixel)));
}

void VLMeasurementOverlay::deleteSelected() { changed(tool_.removeSelected()); }

void VLMeasurementOverlay::clear()
{
    tool_.clear();
    update();
}

void VLMeasurementOverlay::changed(bool redraw)
{
    if (redraw)
        update();
}

// The view's size decides the overlay's. In window level the view keeps its
// presses for the window; a click on a measurement still selects it for
// Delete, and a click elsewhere lets go of the selection.
bool VLMeasurementOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == parent() && event->type() == QEvent::MouseButtonPress && mode_ == VLToolMode::windowLevel) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton) {
            // Compared with the selection after the pick, so a click that changes nothing asks for
            // no repaint.
            const int before = tool_.selected();
            // The event's position is in logical pixels, so it is converted before it meets the
            // mapping.
            tool_.pick(renderer_->paneMapping(), toPixel(view_->drawablePixel(press->position())));
            changed(tool_.selected() != before);
        }
    }
    // The base filter lets the event go on, so the view still gets its own resize and window-level
    // press.
    return QWidget::eventFilter(watched, event);
}

// The mapping works in drawable pixels; the painter in logical ones.
void VLMeasurementOverlay::paintEvent(QPaintEvent *)
{
    const VLPaneMapping mapping = renderer_->paneMapping();
    if (mapping.viewport.x <= 0 || mapping.viewport.y <= 0)
        return;
    const std::shared_ptr<const VLData> volume = renderer_->vldata();
    QPainter painter(this);
    const double ratio = view_->devicePixelRatioF();
    // At a ratio of 2 the scale is 0.5: drawable pixel 200 is painted at logical 100, the same
    // spot on the screen.
    painter.scale(1.0 / ratio, 1.0 / ratio);
    const QRectF pane(0.0, 0.0, mapping.viewport.x, mapping.viewport.y);
    VLPaneOverlay::paintMeasurements(painter, mapping, tool_.measurements(), tool_.selected(), *volume, mapping.frame,
                                     pane);
    // The measurement still being drawn goes over the finished ones, unselected and with an empty
    // text.
    if (tool_.pending())
        VLPaneOverlay::paintMeasurement(painter, mapping, *tool_.pending(), false, QString(), pane);
    VLPaneOverlay::paintScaleBar(painter, mapping, scaleBarArea(pane, ratio));
}

QRectF VLMeasurementOverlay::scaleBarArea(const QRectF &pane, double ratio) const
{
    // The QPointer turns null when the widget is destroyed; then, or while the widget is hidden,
    // the whole pane is used.
    if (!scaleBarCeiling_ || !scaleBarCeiling_->isVisible())
        return pane;
    const double top = scaleBarCeiling_->mapTo(view_, QPoint(0, 0)).y() * ratio;
    QRectF area = pane;
    // The bottom edge moves up to the widget's top but not above the middle of the pane. In a pane
    // 800 high at ratio 2, a widget at y 350 gives 700, while one at y 100 gives 200 and is held
    // at 400.
    area.setBottom(std::clamp(top, pane.top() + pane.height() / 2, pane.bottom()));
    return area;
}
