/*
 * Reports the requested format as its own, since no real buffer exists that could differ, and is
 * valid from construction.
 */
#include "VLHeadlessOffscreenSurface.h"

#include <QOffscreenSurface>

VLHeadlessOffscreenSurface::VLHeadlessOffscreenSurface(QOffscreenSurface *surface)
    : QPlatformOffscreenSurface(surface)
{
}

QSurfaceFormat VLHeadlessOffscreenSurface::format() const
{
    return offscreenSurface()->requestedFormat();
}

bool VLHeadlessOffscreenSurface::isValid() const
{
    return true;
}
