// Paints vlview's application icon as a square PNG of the given size: the
// shapes of resources/icons/vlview.svg, drawn with QPainter in the same
// 256-unit coordinates, so the PNG is made at build time without an SVG
// renderer.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cstdio>
#include <cstdlib>

namespace {

// Draws three stacked parallelograms in 256-unit coordinates, so the painter must already be
// scaled. It leaves its pen and brush set.
void drawSlices(QPainter &painter)
{
    const char *const fills[] = {"#3d5a73", "#5b829f", "#9cc3dd"};
    QPen edge(QColor("#0f1419"), 4);
    edge.setJoinStyle(Qt::RoundJoin);
    painter.setPen(edge);
    // The lowest slice comes first so that each higher one overlaps it. The lifts 0, 40 and 80 put
    // the front edges at y 200, 160 and 120.
    for (int i = 0; i < 3; ++i) {
        const double lift = 40.0 * i;
        const QPolygonF slice{{40, 200 - lift}, {160, 200 - lift}, {216, 156 - lift}, {96, 156 - lift}};
        painter.setBrush(QColor(fills[i]));
        painter.drawPolygon(slice);
    }
}

// Centred on (128, 98), the middle of the top slice, whose edges lie at y 120 and 76; it must be
// drawn after the slices or they would cover it.
void drawCrossSection(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#e8eef2"));
    painter.drawEllipse(QPointF(128, 98), 46, 16);
    painter.setBrush(QColor("#7a8b99"));
    painter.drawEllipse(QPointF(128, 98), 32, 10);
    QPen line(QColor("#f29a38"), 4);
    line.setCapStyle(Qt::RoundCap);
    painter.setPen(line);
    painter.drawLine(QPointF(128, 72), QPointF(128, 124));
    painter.drawLine(QPointF(70, 98), QPointF(186, 98));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: vldrawicon OUT.png SIZE\n", stderr);
        return 2;
    }
    // Text that does not start with a number gives 0, which the range check refuses.
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 4096) {
        std::fputs("vldrawicon: SIZE must be 16 to 4096\n", stderr);
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the corners outside the rounded square need this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 64 the factor is 0.25, so the corner radius of 40 becomes 10 pixels.
    painter.scale(size / 256.0, size / 256.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#1d2630"));
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 40, 40);
    drawSlices(painter);
    drawCrossSection(painter);
    // Painting has to end before the image is saved.
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "vldrawicon: %s could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
