#include "VLOverlayProbe.h"

#include "VLValueText.h"
#include "VLVolumeFrame.h"

#include <glm/common.hpp>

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
    if (!frame.contains(index))
        return std::nullopt;
    const glm::u64vec3 voxel(glm::floor(index + 0.5));
    const uint64_t offset = ((voxel.z * frame.size.y + voxel.y) * frame.size.x + voxel.x) * 2;
    const VLBuffer &data = volume.data();
    if (!data || data->size() < offset + 2)
        return std::nullopt;
    int16_t sample = 0;
    std::memcpy(&sample, data->data() + offset, sizeof sample);
    return volume.valueMap().value(sample);
}

QStringList VLOverlayProbe::segmentNames(const VLViewOverlays &overlays, const glm::dvec3 &patient)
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
            const auto shown = display.segments.find(value);
            if (shown != display.segments.end() && !shown->second.visible)
                continue;
            const VLSegment *segment = labels->segment(value);
            names << (segment && !segment->name.empty() ? QString::fromStdString(segment->name)
                                                         : QStringLiteral("label %1").arg(value));
        }
    }
    return names;
}

QString VLOverlayProbe::text(const VLViewOverlays &overlays, const glm::dvec3 &patient)
{
    QString text;
    if (const std::optional<double> value = fusedValue(overlays, patient)) {
        text += QStringLiteral(" · fused ") +
                QString::fromStdString(VLValueText::value(*value)).replace(QLatin1Char('-'), QChar(0x2212));
        if (overlays.fusion->modality == "CT")
            text += QStringLiteral(" HU");
    }
    for (const QString &name : segmentNames(overlays, patient))
        text += QStringLiteral(" · ") + name;
    return text;
}
