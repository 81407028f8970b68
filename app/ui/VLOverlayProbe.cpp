/*
 * Turns one point in patient space into a line of text by way of two independent lookups. text
 * first calls fusedValue, which maps the point to a voxel of the fused volume and reads its
 * sample, then segmentNames, which asks label volumes for the value at the point and tests contour
 * sets by geometry through encloses. The functions keep no state between calls. What is hidden,
 * absent or outside adds nothing to the text, and no error is reported.
 */
#include "VLOverlayProbe.h"

#include "VLValueText.h"
#include "VLVolumeFrame.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

std::optional<double> VLOverlayProbe::fusedValue(const VLViewOverlays &overlays, const glm::dvec3 &patient)
{
    if (!overlays.fusion || !overlays.fusion->visible || !overlays.fusion->volume)
        return std::nullopt;
    const VLData &volume = *overlays.fusion->volume;
    const VLVolumeFrame frame = VLVolumeFrame::forVolume(volume);
    if (!frame.valid())
        return std::nullopt;
    const glm::dvec3 index = frame.indexFromPatient(patient);
    // The bounds test has to come before the conversion below: a negative index has no defined
    // value as an unsigned voxel.
    if (!frame.contains(index))
        return std::nullopt;
    // Adding 0.5 before the floor picks the nearest voxel: 2.4 gives 2 and 2.5 gives 3.
    const glm::u64vec3 voxel(glm::floor(index + 0.5));
    // Samples take two bytes each, x running fastest, then y, then z. In a volume 4 wide and 3
    // high, voxel (1, 2, 0) is sample 9 and starts at byte 18.
    const uint64_t offset = ((voxel.z * frame.size.y + voxel.y) * frame.size.x + voxel.x) * 2;
    const VLBuffer &data = volume.data();
    if (!data || data->size() < offset + 2)
        return std::nullopt;
    int16_t sample = 0;
    std::memcpy(&sample, data->data() + offset, sizeof sample);
    return volume.valueMap().value(sample);
}

namespace {

// A value with no entry in the display's segments counts as shown; it takes an entry to hide it.
bool shown(const VLOverlayDisplay &display, uint32_t value)
{
    const auto found = display.segments.find(value);
    return found == display.segments.end() || found->second.visible;
}

QString nameOf(const VLSegment *segment, uint32_t value)
{
    return segment && !segment->name.empty() ? QString::fromStdString(segment->name)
                                             : QStringLiteral("label %1").arg(value);
}

} // namespace

// Newell's normal copes with contours whose points are not quite coplanar;
// the crossing test then runs in the plane's two largest axes.
bool VLOverlayProbe::encloses(const VLContour &contour, const glm::dvec3 &patient, double reach)
{
    const std::vector<std::array<double, 3>> &points = contour.points;
    if (!contour.closed || points.size() < 3)
        return false;
    // The sum gives a normal whose length is twice the contour's area: a unit square in the xy
    // plane yields (0, 0, 2).
    glm::dvec3 normal(0.0), centre(0.0);
    for (size_t i = 0; i < points.size(); ++i) {
        const std::array<double, 3> &a = points[i];
        const std::array<double, 3> &b = points[(i + 1) % points.size()];
        normal += glm::dvec3((a[1] - b[1]) * (a[2] + b[2]), (a[2] - b[2]) * (a[0] + b[0]), (a[0] - b[0]) * (a[1] + b[1]));
        centre += glm::dvec3(a[0], a[1], a[2]);
    }
    // Points on one line span no area, so there is no plane to test against and the division below
    // would be by zero.
    const double length = glm::length(normal);
    if (length == 0.0)
        return false;
    normal /= length;
    centre /= double(points.size());
    if (std::abs(glm::dot(patient - centre, normal)) > reach)
        return false;
    const glm::dvec3 across = glm::abs(normal);
    // The axis with the largest normal component is dropped, since the contour keeps most of its
    // area seen along it. A normal of (0, 0, 1) drops z and leaves u = x and v = y.
    const int drop = across.x >= across.y && across.x >= across.z ? 0 : across.y >= across.z ? 1 : 2;
    const int u = drop == 0 ? 1 : 0;
    const int v = drop == 2 ? 1 : 2;
    bool inside = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const double ui = points[i][u], vi = points[i][v], uj = points[j][u], vj = points[j][v];
        // An edge counts when its ends lie on different sides of the point's v and it crosses that
        // height at a greater u. The same strict comparison at both ends skips level edges, so vj
        // - vi is not zero here.
        if ((vi > patient[v]) != (vj > patient[v]) && patient[u] < (uj - ui) * (patient[v] - vi) / (vj - vi) + ui)
            inside = !inside;
    }
    return inside;
}

QStringList VLOverlayProbe::segmentNames(const VLViewOverlays &overlays, const glm::dvec3 &patient, double reach)
{
    QStringList names;
    const std::array<double, 3> point{patient.x, patient.y, patient.z};
    for (const VLOverlayDisplay &display : overlays.overlays) {
        if (!display.visible || !display.overlay)
            continue;
        for (const std::shared_ptr<const VLLabelVolume> &labels : display.overlay->labels) {
            const uint16_t value = labels ? labels->labelAt(point) : 0;
            if (value == 0)
                continue;
            if (shown(display, value))
                names << nameOf(labels->segment(value), value);
        }
        if (!display.overlay->contours)
            continue;
        for (const VLContourRoi &roi : display.overlay->contours->rois) {
            if (!shown(display, roi.segment.value))
                continue;
            const auto inside = [&](const VLContour &contour) { return encloses(contour, patient, reach); };
            // A hole inside a region is a second contour around the point.
            const auto count = std::count_if(roi.contours.begin(), roi.contours.end(), inside);
            // One contour around the point is inside, two are a region and its hole, three an
            // island in that hole. A reach that took in contours of neighbouring planes would
            // upset this count.
            if (count % 2 == 1)
                names << nameOf(&roi.segment, roi.segment.value);
        }
    }
    return names;
}

QString VLOverlayProbe::text(const VLViewOverlays &overlays, const glm::dvec3 &patient, double reach)
{
    QString text;
    if (const std::optional<double> value = fusedValue(overlays, patient)) {
        text += QStringLiteral(" · fused ") +
                QString::fromStdString(VLValueText::value(*value)).replace(QLatin1Char('-'), QChar(0x2212));
        // A value implies that overlays.fusion is set, as fusedValue has checked it.
        if (overlays.fusion->modality == "CT")
            text += QStringLiteral(" HU");
    }
    for (const QString &name : segmentNames(overlays, patient, reach))
        text += QStringLiteral(" · ") + name;
    return text;
}
