/*
 * Counts the voxels of each non-zero label and, in the same pass, gathers the sum and maximum of
 * the PET values under them. Each row's start goes from label index through patient space to PET
 * index, and a constant step covers the rest of the row. Sums stay in the PET's own units until
 * the end, where the factor turns them into SUV.
 */
#include "VLMeasurementSegments.h"

#include "VLVolumeFrame.h"

#include <glm/common.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

namespace {

// Running sums per label value.
struct Sums {
    uint64_t voxels = 0;
    uint64_t sampled = 0;
    double sum = 0.0;
    // Starts at the lowest double, so the first sample replaces it even when negative.
    double maximum = std::numeric_limits<double>::lowest();
};

// Both buffers hold what their size says.
bool complete(const VLData &volume, const VLVolumeFrame &frame)
{
    // The buffer is tested before its size is read. Labels and PET samples both take two bytes, so
    // one check serves both.
    return frame.valid() && volume.data() &&
           volume.data()->size() >= frame.size.x * frame.size.y * frame.size.z * sizeof(uint16_t);
}

} // namespace

std::vector<VLSegmentMeasure> VLMeasurementSegments::measure(const VLLabelVolume &labels, const VLData *pet,
                                                             std::optional<double> suvFactor)
{
    std::vector<VLSegmentMeasure> measures;
    if (!labels.labels())
        return measures;
    const VLData &volume = *labels.labels();
    const VLVolumeFrame frame = VLVolumeFrame::forVolume(volume);
    if (!complete(volume, frame))
        return measures;
    const VLVolumeFrame petFrame = pet ? VLVolumeFrame::forVolume(*pet) : VLVolumeFrame{};
    // If any of these is lacking, the PET is never read and the segments still get their volumes.
    const bool uptake = pet && suvFactor && complete(*pet, petFrame);
    // Label index to PET index is affine: one step along x adds one column of it.
    const glm::dmat3 toPet = uptake ? glm::inverse(petFrame.axes) * frame.axes : glm::dmat3(1.0);
    // Millimetres along the label's x, divided by the PET spacing per axis: with aligned axes, 2
    // mm labels over 4 mm PET voxels step by (0.5, 0, 0).
    const glm::dvec3 stepX = uptake ? toPet[0] * frame.spacing.x / petFrame.spacing : glm::dvec3(0.0);
    const uint16_t *values = reinterpret_cast<const uint16_t *>(volume.data()->data());
    const uint8_t *petSamples = uptake ? pet->data()->data() : nullptr;
    // Ordered by label value, which gives the result its increasing order.
    std::map<uint32_t, Sums> sums;
    for (uint64_t z = 0; z < frame.size.z; ++z)
        for (uint64_t y = 0; y < frame.size.y; ++y) {
            const uint16_t *row = values + (z * frame.size.y + y) * frame.size.x;
            // Computed afresh for each row, so rounding errors from the repeated additions cannot
            // build up across rows.
            glm::dvec3 petIndex = uptake ? petFrame.indexFromPatient(frame.patientFromIndex({0.0, double(y), double(z)}))
                                         : glm::dvec3(0.0);
            // petIndex advances in the loop header so that both continue statements below still
            // move it on; inside the body it would fall behind x.
            for (uint64_t x = 0; x < frame.size.x; ++x, petIndex += stepX) {
                if (row[x] == 0)
                    continue;
                Sums &segment = sums[row[x]];
                ++segment.voxels;
                if (!uptake || !petFrame.contains(petIndex))
                    continue;
                const glm::u64vec3 at(glm::round(petIndex));
                int16_t sample = 0;
                std::memcpy(&sample, petSamples + ((at.z * petFrame.size.y + at.y) * petFrame.size.x + at.x) * 2,
                            sizeof sample);
                const double value = pet->valueMap().value(sample);
                segment.sum += value;
                segment.maximum = std::max(segment.maximum, value);
                ++segment.sampled;
            }
        }
    const double voxelMillilitres = frame.spacing.x * frame.spacing.y * frame.spacing.z / 1000.0;
    for (const auto &[value, segment] : sums) {
        VLSegmentMeasure measure{value, segment.voxels, double(segment.voxels) * voxelMillilitres, {}, {}};
        // A sample was counted only with uptake true, so the factor is present here and the mean's
        // divisor is not zero.
        if (segment.sampled > 0) {
            measure.suvMax = segment.maximum * *suvFactor;
            measure.suvMean = segment.sum / double(segment.sampled) * *suvFactor;
        }
        measures.push_back(measure);
    }
    return measures;
}
