/*
 * Paints the annotations that lie over a finished pane picture, and builds a few of the texts
 * shown with it. The painting functions keep no state of their own: each opens a PaneScope, which
 * lets it work in the pane's own pixels and leaves the painter as it was. Patient positions pass
 * through the mapping's pixelFromPatient before anything is drawn, so marks follow the zoom and
 * pan of the picture. All text goes through shadowedText, as a baseline for labels that must be
 * measured and placed, or as a box where Qt's alignment is enough.
 */
#include "VLPaneOverlay.h"

#include "VLOrientationLabels.h"
#include "VLScaleBar.h"
#include "VLValueText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

QPointF point(const glm::dvec2 &p)
{
    return QPointF(p.x, p.y);
}

// Saves the painter, moves its origin to the pane's corner and clips to the
// pane; restores on destruction.
class PaneScope {
public:
    PaneScope(QPainter &painter, QRectF pane) : painter_(painter)
    {
        painter_.save();
        // The clip is set before the origin moves because pane is given in the caller's
        // coordinates. With a pane at x = 300, translating first would put the clip at 600.
        // Intersecting keeps any clip the caller already had.
        painter_.setClipRect(pane, Qt::IntersectClip);
        painter_.translate(pane.topLeft());
        painter_.setRenderHint(QPainter::Antialiasing, true);
    }
    ~PaneScope() { painter_.restore(); }
    // A copy would call restore a second time and pop a painter state that this scope never saved.
    PaneScope(const PaneScope &) = delete;
    PaneScope &operator=(const PaneScope &) = delete;

private:
    QPainter &painter_;
};

// Text readable on any grey: a dark shadow under the coloured letters.
void shadowedText(QPainter &painter, QPointF baseline, const QString &text, const QColor &colour)
{
    painter.setPen(QColor(0, 0, 0, 200));
    painter.drawText(baseline + QPointF(1, 1), text);
    painter.setPen(colour);
    painter.drawText(baseline, text);
}

// The box form leaves placement to Qt's flags. Shadow and letters use the same flags in boxes of
// equal size, so they wrap and align alike, one pixel apart.
void shadowedText(QPainter &painter, QRectF box, int flags, const QString &text, const QColor &colour)
{
    painter.setPen(QColor(0, 0, 0, 200));
    painter.drawText(box.translated(1, 1), flags, text);
    painter.setPen(colour);
    painter.drawText(box, flags, text);
}

QString directionLetters(const glm::dvec3 &direction)
{
    return QString::fromStdString(VLOrientationLabels::letters({direction.x, direction.y, direction.z}));
}

// Works in pane pixels with the pen already set by the caller. An ellipse that has only one point
// so far falls through to the dots, so its first click is visible.
void paintShape(QPainter &painter, const VLMeasurement &measurement, const std::vector<QPointF> &points)
{
    if (measurement.kind == VLMeasurementKind::ellipse && points.size() >= 2) {
        // The two points are opposite corners of the bounding box in either order. From (50, 40)
        // to (20, 10) the width and height are −30; normalized turns that into a 30 × 30 box at
        // (20, 10).
        painter.drawEllipse(QRectF(points[0], points[1]).normalized());
        return;
    }
    // Comparing i + 1 with the size, instead of i with size − 1, keeps an empty list from wrapping
    // the unsigned count.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        painter.drawLine(points[i], points[i + 1]);
    for (const QPointF &p : points)
        painter.drawEllipse(p, 2.0, 2.0);
}

// Beside the measurement: right of its rightmost point, or left of its
// leftmost one when the pane's edge is too near; kept inside the pane.
QPointF labelPosition(const std::vector<QPointF> &points, QSizeF text, QSizeF pane)
{
    // Needs at least one point; paintMeasurement returns early for an empty measurement.
    QPointF right = points.front();
    QPointF left = points.front();
    for (const QPointF &p : points) {
        if (p.x() > right.x())
            right = p;
        if (p.x() < left.x())
            left = p;
    }
    QPointF at = right + QPointF(8, -6);
    // For a pane 200 wide, a text of 60 and a rightmost point at 150, the label would end at 218,
    // so it moves left of the leftmost point: from 100 it starts at 100 − 8 − 60 = 32.
    if (at.x() + text.width() > pane.width())
        at = left + QPointF(-8 - text.width(), -6);
    // std::clamp needs its lower bound not to exceed the upper one, hence the inner max. A
    // 60-pixel label in a 50-pixel pane would give an upper bound of −12; with the max it starts
    // at 2 and the clip cuts its end.
    at.setX(std::clamp(at.x(), 2.0, std::max(2.0, pane.width() - text.width() - 2.0)));
    // y is the text's baseline and text.height() its ascent, so the lower bound keeps the tops of
    // the letters inside, and the 4 pixels at the bottom leave some room for descenders.
    at.setY(std::clamp(at.y(), text.height(), std::max(text.height(), pane.height() - 4.0)));
    return at;
}

} // namespace

QColor VLPaneOverlay::planeColour(VLPlane plane)
{
    switch (plane) {
    case VLPlane::axial:
        return QColor(70, 140, 255);
    case VLPlane::coronal:
        return QColor(60, 200, 90);
    case VLPlane::sagittal:
        return QColor(255, 150, 40);
    }
    // Reached only by a value that none of the cases names.
    return Qt::white;
}

QColor VLPaneOverlay::measurementColour()
{
    return QColor(255, 220, 0);
}

QColor VLPaneOverlay::selectedColour()
{
    return QColor(255, 80, 80);
}

// The lines are drawn far too long and cut by the scope's clip, which spares computing where they
// meet the edges. A 300 × 400 pane has a diagonal of 500, so each half is at least 1000 pixels
// along a unit direction; the centre's distance from the corner is added for a centre outside the
// pane.
void VLPaneOverlay::paintCrosshair(QPainter &painter, const VLMprState::Lines &lines, QRectF pane)
{
    PaneScope scope(painter, pane);
    // Long enough to cross the pane from any centre the pane can show.
    const double across = 2.0 * std::hypot(pane.width(), pane.height()) + glm::length(lines.centre);
    const std::pair<glm::dvec2, VLPlane> traces[] = {{lines.horizontal, lines.horizontalPlane},
                                                     {lines.vertical, lines.verticalPlane}};
    for (const auto &[direction, plane] : traces) {
        const QColor colour = planeColour(plane);
        painter.setPen(QPen(colour, 1.0));
        painter.drawLine(point(lines.centre - across * direction), point(lines.centre + across * direction));
    }
    // Handles 0 and 1 end the horizontal line, 2 and 3 the vertical one.
    for (size_t i = 0; i < lines.handleCount; ++i) {
        const QColor colour = planeColour(i < 2 ? lines.horizontalPlane : lines.verticalPlane);
        painter.setPen(QPen(Qt::black, 1.0));
        // The scope undoes this brush on return. paintShape sets none, so a brush left behind
        // would fill measurement ellipses painted later with the same painter.
        painter.setBrush(colour);
        painter.drawEllipse(point(lines.handles[i]), 4.0, 4.0);
    }
}

void VLPaneOverlay::paintMeasurements(QPainter &painter, const VLPaneMapping &mapping,
                                      const std::vector<VLMeasurement> &measurements, int selected,
                                      const VLData &volume, const VLVolumeFrame &frame, QRectF pane)
{
    for (size_t i = 0; i < measurements.size(); ++i) {
        const VLMeasurement &measurement = measurements[i];
        // An unfinished measurement is skipped here; one being drawn is painted by calling
        // paintMeasurement directly. The label is worked out only for measurements that pass.
        if (!measurement.complete() || !measurement.visibleOn(mapping))
            continue;
        const QString label = QString::fromStdString(measurement.label(volume, frame));
        // pane goes on unchanged because paintMeasurement opens its own scope; opening one here as
        // well would shift everything twice.
        paintMeasurement(painter, mapping, measurement, int(i) == selected, label, pane);
    }
}

void VLPaneOverlay::paintMeasurement(QPainter &painter, const VLPaneMapping &mapping,
                                     const VLMeasurement &measurement, bool selected, const QString &label,
                                     QRectF pane)
{
    if (measurement.points.empty())
        return;
    PaneScope scope(painter, pane);
    std::vector<QPointF> points;
    // Points off the plane are drawn where their projection onto it falls; deciding whether the
    // measurement belongs on this plane is left to the caller.
    for (const glm::dvec3 &p : measurement.points)
        points.push_back(point(mapping.pixelFromPatient(p)));
    const QColor colour = selected ? selectedColour() : measurementColour();
    painter.setPen(QPen(colour, selected ? 2.0 : 1.5));
    paintShape(painter, measurement, points);
    if (label.isEmpty())
        return;
    const QFontMetricsF metrics(painter.font());
    const QSizeF text(metrics.horizontalAdvance(label), metrics.ascent());
    shadowedText(painter, labelPosition(points, text, pane.size()), label, colour);
}

void VLPaneOverlay::paintScaleBar(QPainter &painter, const VLPaneMapping &mapping, QRectF pane)
{
    const double millimetresPerPixel = mapping.millimetresPerPixel();
    // Written as a negated comparison so that NaN is turned away along with the 0 of an empty
    // viewport.
    if (!(millimetresPerPixel > 0.0) || pane.width() < 40.0)
        return;
    const VLScaleBar bar = VLScaleBar::forPane(millimetresPerPixel, pane.width());
    if (!(bar.pixels > 0.0))
        return;
    PaneScope scope(painter, pane);
    constexpr double margin = 10.0;
    constexpr double tick = 5.0;
    // In a pane 200 high the bar lies at 190, its ticks reach up to 185 and the label's baseline
    // is at 182.
    const double y = pane.height() - margin;
    const QPointF left(margin, y);
    const QPointF right(margin + bar.pixels, y);
    // Two passes over the same three lines: a wide dark one shifted by a pixel, then a thin white
    // one on top. In the reverse order the dark pass would cover the white.
    for (const auto &[pen, offset] : {std::pair{QPen(QColor(0, 0, 0, 200), 3.0), 1.0}, {QPen(Qt::white, 1.0), 0.0}}) {
        painter.setPen(pen);
        const QPointF shift(offset, offset);
        painter.drawLine(left + shift, right + shift);
        painter.drawLine(left + shift, left + shift - QPointF(0, tick));
        painter.drawLine(right + shift, right + shift - QPointF(0, tick));
    }
    shadowedText(painter, left + QPointF(0, -tick - 3), QString::fromStdString(bar.label), Qt::white);
}

void VLPaneOverlay::paintOrientation(QPainter &painter, const VLPaneMapping &mapping, QRectF pane,
                                     bool hasPatientOrientation)
{
    if (!hasPatientOrientation)
        return;
    PaneScope scope(painter, pane);
    constexpr double margin = 6.0;
    const QRectF area(margin, margin, pane.width() - 2 * margin, pane.height() - 2 * margin);
    const QColor colour(230, 230, 230);
    // Screen x grows along mapping.right, so that direction names the right edge and its negation
    // the left; down does the same for bottom and top. A right of (1, 0, 0), toward the patient's
    // left, therefore labels the right edge.
    shadowedText(painter, area, Qt::AlignRight | Qt::AlignVCenter, directionLetters(mapping.right), colour);
    shadowedText(painter, area, Qt::AlignLeft | Qt::AlignVCenter, directionLetters(-mapping.right), colour);
    shadowedText(painter, area, Qt::AlignHCenter | Qt::AlignBottom, directionLetters(mapping.down), colour);
    shadowedText(painter, area, Qt::AlignHCenter | Qt::AlignTop, directionLetters(-mapping.down), colour);
}

void VLPaneOverlay::paintCorner(QPainter &painter, const QStringList &lines, QRectF pane, Qt::Alignment side)
{
    if (lines.isEmpty())
        return;
    PaneScope scope(painter, pane);
    constexpr double margin = 6.0;
    const QRectF area(margin, margin, pane.width() - 2 * margin, pane.height() - 2 * margin);
    // AlignTop is added here, so the caller chooses only the side. The joined text is drawn in one
    // call, and Qt breaks it at the newlines.
    shadowedText(painter, area, (side | Qt::AlignTop).toInt(), lines.join(QLatin1Char('\n')), QColor(230, 230, 230));
}

QString VLPaneOverlay::slabText(const VLSlab &slab)
{
    if (slab.millimetres <= 0.0)
        return {};
    // A mode that is neither minimum nor mean is named MIP.
    const char *mode = slab.mode == VLSlabMode::minimum ? "MinIP" : slab.mode == VLSlabMode::mean ? "Mean" : "MIP";
    // Four significant digits without trailing zeros: 20 gives "20", 2.5 gives "2.5" and 12.346
    // gives "12.35".
    return QStringLiteral("%1 %2 mm").arg(QLatin1String(mode), QString::number(slab.millimetres, 'g', 4));
}

QString VLPaneOverlay::transferText(const QString &label, bool lossy)
{
    return lossy ? label + QStringLiteral("\nLOSSY") : label;
}

void VLPaneOverlay::paintNote(QPainter &painter, const QString &note, QRectF pane)
{
    if (note.isEmpty())
        return;
    PaneScope scope(painter, pane);
    const QRectF area(0, 0, pane.width(), pane.height());
    // Wrapping within an 8-pixel margin lets a long reason stay readable in a narrow pane.
    shadowedText(painter, area.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, note,
                 QColor(200, 200, 200));
}

namespace {

QString number(double value, int decimals)
{
    // A typographic minus reads better in the status bar than a hyphen.
    return QString::number(value, 'f', decimals).replace(QLatin1Char('-'), QChar(0x2212));
}

} // namespace

QString VLPaneOverlay::probeText(const VLProbe &probe, const VLUptake &uptake)
{
    // The single arg calls fill %1 to %3 with plain integers. The last call replaces %4 to %7 in
    // one pass, so nothing inside the reading's text can be taken for a placeholder.
    return QStringLiteral("voxel %1, %2, %3 · %4, %5, %6 mm · %7")
        .arg(probe.index[0])
        .arg(probe.index[1])
        .arg(probe.index[2])
        .arg(number(probe.patient.x, 1), number(probe.patient.y, 1), number(probe.patient.z, 1),
             QString::fromStdString(VLValueText::reading(probe.value, uptake))
                 .replace(QLatin1Char('-'), QChar(0x2212)));
}
