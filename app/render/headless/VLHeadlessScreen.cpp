/*
 * Describes a fixed screen whose size, density and format never change; physicalSize derives from
 * geometry, so 1280 x 1024 pixels become about 338.7 x 270.9 mm at 96 dots per inch.
 */
#include "VLHeadlessScreen.h"

QRect VLHeadlessScreen::geometry() const
{
    return QRect(0, 0, 1280, 1024);
}

int VLHeadlessScreen::depth() const
{
    return 24;
}

QImage::Format VLHeadlessScreen::format() const
{
    return QImage::Format_RGB32;
}

// 96 dots per inch, as X servers report unless told otherwise.
QSizeF VLHeadlessScreen::physicalSize() const
{
    return QSizeF(geometry().size()) * 25.4 / 96.0;
}

QDpi VLHeadlessScreen::logicalDpi() const
{
    return QDpi(96.0, 96.0);
}

QString VLHeadlessScreen::name() const
{
    return QStringLiteral("vlegl");
}
