#pragma once

// The one screen of the display-less platform. Qt needs a screen for windows,
// fonts and pixel ratios; it matches the Xvfb screen the window tests use
// (1280x1024, 24 bits, 96 dots per inch) so text is laid out alike.

#include <qpa/qplatformscreen.h>

class VLHeadlessScreen : public QPlatformScreen {
public:
    QRect geometry() const override;
    int depth() const override;
    QImage::Format format() const override;
    QSizeF physicalSize() const override;
    QDpi logicalDpi() const override;
    QString name() const override;
};
