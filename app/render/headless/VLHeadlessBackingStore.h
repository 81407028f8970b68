#pragma once

// Widgets paint into an image that nobody shows; grabbing a widget reads it.

#include <qpa/qplatformbackingstore.h>

#include <QImage>

class VLHeadlessBackingStore : public QPlatformBackingStore {
public:
    explicit VLHeadlessBackingStore(QWindow *window);

    QPaintDevice *paintDevice() override;
    void flush(QWindow *window, const QRegion &region, const QPoint &offset) override;
    void resize(const QSize &size, const QRegion &staticContents) override;
    QImage toImage() const override;

private:
    QImage image_;
};
