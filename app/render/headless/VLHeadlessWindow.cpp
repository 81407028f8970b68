/*
 * Gives each window a unique id and a usable size, and tells Qt about exposure itself because no
 * window system will.
 */
#include "VLHeadlessWindow.h"

#include <qpa/qwindowsysteminterface.h>

#include <atomic>

namespace {

// Qt keys some bookkeeping on window ids, so each window gets its own.
WId nextWindowId()
{
    // Atomic, so concurrent calls cannot share an id; the increment comes first, so ids start at 1
    // and 0 stays unused.
    static std::atomic<quintptr> last{0};
    return WId(++last);
}

} // namespace

VLHeadlessWindow::VLHeadlessWindow(QWindow *window) : QPlatformWindow(window), id_(nextWindowId())
{
    QRect rect = window->geometry();
    // A width or height of zero or less counts as empty; the position is kept.
    if (rect.isEmpty())
        rect.setSize(QSize(640, 480));
    QPlatformWindow::setGeometry(rect);
}

void VLHeadlessWindow::setVisible(bool visible)
{
    QPlatformWindow::setVisible(visible);
    // Exposed regions are in window coordinates, hence the origin at 0,0.
    const QRect rect(QPoint(), geometry().size());
    if (visible)
        QWindowSystemInterface::handleGeometryChange(window(), geometry());
    QWindowSystemInterface::handleExposeEvent(window(), visible ? QRegion(rect) : QRegion());
}

WId VLHeadlessWindow::winId() const
{
    return id_;
}
