/*
 * Gives widgets an in-memory image to paint into, which toImage hands back, while flush sends
 * nothing anywhere.
 */
#include "VLHeadlessBackingStore.h"

VLHeadlessBackingStore::VLHeadlessBackingStore(QWindow *window) : QPlatformBackingStore(window) {}

QPaintDevice *VLHeadlessBackingStore::paintDevice()
{
    return &image_;
}

void VLHeadlessBackingStore::flush(QWindow *, const QRegion &, const QPoint &) {}

void VLHeadlessBackingStore::resize(const QSize &size, const QRegion &)
{
    // An unchanged size keeps the pixels already painted; a new image starts uninitialised.
    if (image_.size() != size)
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
}

QImage VLHeadlessBackingStore::toImage() const
{
    return image_;
}
