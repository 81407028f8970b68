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
    // Only what is drawn on the window's own grey changes: text on a field's
    // base (trees, spin boxes, line edits) keeps the platform's pair, light
    // or dark, or it would read light grey on white. Text on the grey and on
    // the buttons keeps a contrast of at least 4.5:1 to it.
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, shown);
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    palette.setColor(QPalette::ButtonText, Qt::white);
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
