#pragma once

// The look the viewer windows share.

#include <QColor>

class QLabel;
class QWidget;

namespace VLWindowStyle {

// Window backgrounds, as red, green, blue, alpha from 0 to 1.
QColor mainWindowColour();
QColor aboutWindowColour();

void setBackgroundColour(QWidget *window, const QColor &colour);

// Light text of 14 points, readable over the images.
void styleLabel(QLabel *label);

} // namespace VLWindowStyle
