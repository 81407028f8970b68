#include "VLWindowStyle.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace VLWindowStyle {

QColor mainWindowColour() { return QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.9f); }

QColor aboutWindowColour() { return QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.8f); }

void setBackgroundColour(QWidget *window, const QColor &colour)
{
    // The window is opaque: the colour is shown as it looks over black, so
    // the alpha still darkens it as it would over a dark desktop.
    const QColor shown = QColor::fromRgbF(colour.redF() * colour.alphaF(), colour.greenF() * colour.alphaF(),
                                          colour.blueF() * colour.alphaF());
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, shown);
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    palette.setColor(QPalette::Text, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    palette.setColor(QPalette::ButtonText, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    palette.setColor(QPalette::Button, shown.lighter(120));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

void styleLabel(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.9f));
    label->setPalette(palette);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(14);
    label->setFont(font);
}

} // namespace VLWindowStyle
