/*
 * Joins a view, its 2D renderer and a transparent overlay into one pane of a grid. Input on the
 * view arrives through its signals or an event filter; zoom, pan and fit go to the renderer here,
 * and the rest is emitted for the grid to answer. show() and showProblem() set what the pane
 * holds, while follow() and setSlice() adjust it only when a stack is shown. The renderer owns the
 * live slice, window and camera, so viewport() reads them from there and not from viewport_.
 * applying_ marks the windows the pane sets itself.
 */
#include "VLViewportPane.h"

#include "VLData.h"
#include "VLMTKView.h"
#include "VLPaneOverlay.h"
#include "VLRenderer2D.h"
#include "VLValueText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

const char *const VLViewportPane::stackMimeType = "application/x-vlview-stack";

namespace {

const QColor activeFrame(255, 200, 0);
const QColor referenceColour(255, 200, 0);
const QColor textColour = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.9f);
constexpr int frameWidth = 2;

// Lines stacked up from the bottom edge, the last line lowest.
void paintBottomCorner(QPainter &painter, const QStringList &lines, QRectF pane, Qt::Alignment side)
{
    const QFontMetricsF metrics(painter.font());
    const double pitch = metrics.height() + 2.0;
    // The block is placed by its line count so that it ends 4 above the bottom edge: with a pitch
    // of 16, two lines in a pane ending at 200 start at 164 and 180.
    QRectF line(pane.left() + 6, pane.bottom() - 4 - pitch * lines.size(), pane.width() - 12, pitch);
    for (const QString &text : lines) {
        painter.drawText(line, int(side | Qt::AlignVCenter), text);
        line.translate(0, pitch);
    }
}

} // namespace

VLViewportPane::VLViewportPane(std::shared_ptr<const VLData> initial, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // The margin leaves a strip of the pane's own background around the view; that strip is the
    // frame setActive() colours.
    layout->setContentsMargins(frameWidth, frameWidth, frameWidth, frameWidth);
    view_ = new VLMTKView(this);
    view_->setObjectName(QStringLiteral("viewportView"));
    renderer_ = new VLRenderer2D(view_, std::move(initial), this);
    view_->setDelegate(renderer_);
    // The view covers the pane, so drags land on it and reach dropEvent() through the event
    // filter.
    view_->setAcceptDrops(true);
    view_->installEventFilter(this);
    layout->addWidget(view_);
    // As a child of the view the overlay lies above the image, and being transparent for the mouse
    // it lets presses, wheel steps and drags through to the view.
    overlay_ = new QWidget(view_);
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The overlay is a plain QWidget, so its painting is done from the filter when its paint event
    // comes by.
    overlay_->installEventFilter(this);
    setAutoFillBackground(true);
    setActive(false);
    connect(view_, &VLMTKView::wheelStepped, this, &VLViewportPane::wheelStepped);
    connect(view_, &VLMTKView::zoomRequested, this, [this](QPointF pixel, double factor) {
        // The renderer changes first, so that a receiver of cameraChanged() that calls viewport()
        // reads the new camera.
        renderer_->zoomAbout(pixel, factor);
        emit cameraChanged();
    });
    connect(view_, &VLMTKView::panned, this, [this](QPointF pixels) {
        renderer_->panBy(pixels);
        emit cameraChanged();
    });
    connect(view_, &VLMTKView::fitRequested, this, [this] {
        renderer_->fit();
        emit cameraChanged();
    });
    // The renderer tells its window after every frame it draws: only a
    // window that differs from the one shown is a change.
    const auto windowMoved = [this] {
        const std::pair<qint64, qint64> window{renderer_->wl(), renderer_->ww()};
        if (window == shownWindow_)
            return;
        // Recorded even while applying_ is set. When a later frame signals the same window with
        // the flag cleared, it compares equal and is not taken for a change by the reader.
        shownWindow_ = window;
        overlay_->update();
        if (!applying_)
            emit windowChanged();
    };
    // Both signals compare the whole pair, so if level and width have both changed by the first
    // signal, the second finds nothing new and windowChanged() goes out once.
    connect(renderer_, &VLRenderer2D::wlChanged, this, windowMoved);
    connect(renderer_, &VLRenderer2D::wwChanged, this, windowMoved);
    connect(renderer_, &VLRenderer2D::selectedZChanged, overlay_, qOverload<>(&QWidget::update));
}

VLViewport VLViewportPane::viewport() const
{
    VLViewport shown = viewport_;
    // Without a stack on screen the renderer still holds the initial or the previous volume, so
    // its state must not be mixed into the answer.
    if (shown.empty() || !shown.problem.empty())
        return shown;
    const VLFrameState2D state = renderer_->state();
    // A negative slice would wrap to a huge number in size_t, hence the floor at 0.
    shown.slice = size_t(std::max(state.selectedZ, 0));
    shown.wl = state.wl;
    shown.ww = state.ww;
    shown.zoom = state.zoom;
    shown.pan = state.pan;
    return shown;
}

void VLViewportPane::show(VLOpenedVolume opened, VLViewport viewport)
{
    opened_ = std::move(opened);
    viewport_ = std::move(viewport);
    // Slice 40 of a stack of 30 becomes 29. The inner max keeps a count of 0 from wrapping below
    // zero and gives slice 0.
    viewport_.slice = std::min(viewport_.slice, std::max<size_t>(viewport_.sliceCount(), 1) - 1);
    {
        // Window signals sent while the new volume goes in are the pane's doing; the flag returns
        // to its former value at the end of the block.
        const QScopedValueRollback<bool> quiet(applying_, true);
        VLWindowValues window = opened_.window;
        // The viewport's level and width replace the opened ones in a copy only, so opened_.window
        // keeps the values the volume came with.
        window.wl = viewport_.wl;
        window.ww = viewport_.ww;
        renderer_->show(opened_.volume, window);
        // Set after the volume, because the index counts the slices of the new one.
        renderer_->setSelectedZ(qint32(viewport_.slice));
    }
    // An earlier showProblem() may have hidden the view.
    view_->setVisible(true);
    view_->setNeedsDisplay();
    overlay_->update();
    update();
}

void VLViewportPane::showProblem(const VLViewport &viewport, const QString &problem)
{
    viewport_ = viewport;
    // The text must not be empty: the other methods tell a failed pane by a non-empty problem,
    // which stops follow() and setSlice() and makes viewport() return the stored values.
    viewport_.problem = problem.toStdString();
    // With no volume here cornerTexts() returns four empty lists.
    opened_ = VLOpenedVolume();
    lines_.clear();
    view_->setVisible(false);
    update();
}

QString VLViewportPane::note() const
{
    // The problem is tested first, so it wins over the invitation to drop a series.
    if (!viewport_.problem.empty())
        return QString::fromStdString(viewport_.problem);
    if (viewport_.empty())
        return tr("Drop a series here, or double-click one in the browser");
    return QString();
}

void VLViewportPane::setActive(bool active)
{
    active_ = active;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, active ? activeFrame : QColor(40, 40, 40));
    setPalette(palette);
    update();
}

void VLViewportPane::follow(const VLViewport &viewport)
{
    if (viewport_.empty() || !viewport_.problem.empty())
        return;
    // The renderer knows nothing of these two, so they are kept in viewport_, from where
    // viewport() and the corner texts take them.
    viewport_.linked = viewport.linked;
    viewport_.outside = viewport.outside;
    const VLFrameState2D now = renderer_->state();
    // A window taken over from a linked pane must not be emitted as windowChanged(), or it would
    // go back to the grid as the reader's own change.
    const QScopedValueRollback<bool> quiet(applying_, true);
    if (now.wl != viewport.wl)
        renderer_->setWl(viewport.wl);
    if (now.ww != viewport.ww)
        renderer_->setWw(viewport.ww);
    if (now.zoom != viewport.zoom || now.pan != viewport.pan) {
        // The state is read again and not taken from now, which still holds the level and width
        // from before the two setters; writing it back would undo them.
        VLFrameState2D state = renderer_->state();
        state.zoom = viewport.zoom;
        state.pan = viewport.pan;
        renderer_->setState(state);
    }
    // Comes last and repaints the overlay even if the slice stays, so changed link notes show as
    // well.
    setSlice(viewport.slice);
}

void VLViewportPane::setSlice(size_t slice)
{
    if (viewport_.empty() || !viewport_.problem.empty())
        return;
    slice = std::min(slice, std::max<size_t>(viewport_.sliceCount(), 1) - 1);
    viewport_.slice = slice;
    if (renderer_->selectedZ() != qint32(slice))
        renderer_->setSelectedZ(qint32(slice));
    overlay_->update();
}

void VLViewportPane::setReferenceLines(std::vector<VLReferenceSegment> lines)
{
    // Compared by end points, order included; the call with both ends also tells lists of
    // different length apart. An unchanged list costs no repaint.
    const auto same = [](const VLReferenceSegment &a, const VLReferenceSegment &b) {
        return a.from == b.from && a.to == b.to;
    };
    if (std::equal(lines.begin(), lines.end(), lines_.begin(), lines_.end(), same))
        return;
    lines_ = std::move(lines);
    overlay_->update();
}

std::array<QStringList, 4> VLViewportPane::cornerTexts() const
{
    std::array<QStringList, 4> corners;
    const VLViewport shown = viewport();
    if (!opened_.volume)
        return corners;
    // Null when there is no stack or it has no slices; the patient name and series description are
    // then left out.
    const VLHeaderRecord *first = opened_.stack && !opened_.stack->slices.empty() ? &opened_.stack->first() : nullptr;
    if (first && first->patientName)
        corners[0] << QString::fromStdString(*first->patientName);
    if (!shown.patientID.empty())
        corners[0] << "ID: " + QString::fromStdString(shown.patientID);
    corners[1] << QString::fromStdString(shown.modality);
    if (first && first->seriesDescription)
        corners[1] << QString::fromStdString(*first->seriesDescription);
    const VLValueMap &map = opened_.volume->valueMap();
    corners[2] << "WL: " + QString::fromStdString(VLValueText::level(shown.wl, map))
               << "WW: " + QString::fromStdString(VLValueText::width(shown.ww, map));
    // Counted from 1: index 0 of 30 slices reads "1/30". Link notes come after it and so are
    // painted below it.
    corners[3] << QString::asprintf("%zu/%zu", shown.slice + 1, shown.sliceCount());
    if (shown.linked == VLViewport::Linked::byOffset)
        corners[3] << tr("linked by offset");
    if (shown.outside)
        corners[3] << tr("beyond this stack's slices");
    return corners;
}

bool VLViewportPane::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here, so the widget's own paint handling does not run.
    if (watched == overlay_ && event->type() == QEvent::Paint) {
        paintOverlay();
        return true;
    }
    if (watched == view_) {
        // No layout manages the overlay, so it is fitted to the view by hand. The view already has
        // its new size when this event arrives.
        if (event->type() == QEvent::Resize)
            overlay_->setGeometry(view_->rect());
        return viewEvent(event);
    }
    return QWidget::eventFilter(watched, event);
}

void VLViewportPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    overlay_->setGeometry(view_->rect());
}

// A press makes the pane active and goes on to the view (window level, pan);
// a left double-click and Tab are the grid's.
bool VLViewportPane::viewEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Qt sends a press before a double-click, so the grid hears pressed() before
        // doubleClicked().
        emit pressed();
        return false;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        emit doubleClicked();
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
            return false;
        // Taken before the view sees the key, since Qt would otherwise move the keyboard focus.
        emit tabbed(key == Qt::Key_Backtab);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return dropEvent(event);
    default:
        return false;
    }
}

// A stack dragged from the series browser fills this pane; Shift is kept for
// fusion and changes nothing yet. Anything else goes on to the window.
bool VLViewportPane::dropEvent(QEvent *event)
{
    // Drag enter and drag move events derive from QDropEvent, so one cast serves all three types.
    auto *drop = static_cast<QDropEvent *>(event);
    if (!drop->mimeData()->hasFormat(QString::fromLatin1(stackMimeType)))
        return false;
    const QStringList lines =
        QString::fromUtf8(drop->mimeData()->data(QString::fromLatin1(stackMimeType))).split(QLatin1Char('\n'));
    bool number = false;
    // "/data/ct", "1.2.3" and "2" on three lines give stack 2. With fewer lines number stays
    // false, and the test below then stops before it indexes lines[1].
    const int stack = lines.size() >= 3 ? lines[2].trimmed().toInt(&number) : 0;
    if (!number || lines[0].isEmpty() || lines[1].isEmpty())
        return false;
    drop->setDropAction(Qt::CopyAction);
    // Enter and move must be accepted too, or Qt would not deliver the drop; only the drop itself
    // is emitted.
    drop->accept();
    if (event->type() == QEvent::Drop)
        emit stackDropped(lines[0], lines[1].trimmed(), stack);
    return true;
}

void VLViewportPane::paintOverlay()
{
    QPainter painter(overlay_);
    const QRectF pane(overlay_->rect());
    const QString why = note();
    if (!why.isEmpty() || !opened_.volume) {
        VLPaneOverlay::paintNote(painter, why, pane);
        return;
    }
    const std::array<QStringList, 4> corners = cornerTexts();
    painter.setPen(textColour);
    VLPaneOverlay::paintCorner(painter, corners[0], pane, Qt::AlignLeft);
    VLPaneOverlay::paintCorner(painter, corners[1], pane, Qt::AlignRight);
    painter.setPen(textColour);
    paintBottomCorner(painter, corners[2], pane, Qt::AlignLeft);
    paintBottomCorner(painter, corners[3], pane, Qt::AlignRight);
    // The mapping and the lines are in drawable pixels.
    const double ratio = view_->devicePixelRatioF();
    // At a ratio of 2 a view 800 wide has a drawable 1600 wide, and the scale of 0.5 brings x =
    // 1600 back to 800. The corner texts are in widget units and so must be painted before this.
    painter.scale(1.0 / ratio, 1.0 / ratio);
    const QRectF drawable(QPointF(0, 0), view_->drawableSize());
    const VLPaneMapping mapping = renderer_->paneMapping();
    VLPaneOverlay::paintOrientation(painter, mapping, drawable, opened_.volume->hasPatientOrientation());
    QRectF scaleArea = drawable;
    // Lifts the scale bar by two and a half text lines, clear of the two window lines in the
    // corner. With a font height of 14 and a ratio of 2 that is 2 × 16 × 2.5 = 80 drawable pixels.
    scaleArea.setBottom(drawable.bottom() - ratio * (QFontMetricsF(font()).height() + 2.0) * 2.5);
    VLPaneOverlay::paintScaleBar(painter, mapping, scaleArea);
    paintLines(painter);
}

void VLViewportPane::paintLines(QPainter &painter)
{
    const VLFrameState2D state = renderer_->state();
    const double z = double(state.selectedZ);
    painter.setPen(QPen(referenceColour, 1.0));
    for (const VLReferenceSegment &line : lines_) {
        // Half a pixel comes off x and y to turn the segment's coordinates into slice indices:
        // 10.5 becomes 10. Taking z from the slice on screen places the line in the plane being
        // shown.
        const glm::dvec2 from = state.pixelFromIndex({line.from.x - 0.5, line.from.y - 0.5, z});
        const glm::dvec2 to = state.pixelFromIndex({line.to.x - 0.5, line.to.y - 0.5, z});
        painter.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
    }
}
