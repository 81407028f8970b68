#include "VLMeasurement.h"

#include "VLBytes.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>

namespace {

// Normals closer than this to (anti)parallel name the same plane direction.
constexpr double parallel = 1e-6;
// A region never samples more points than this: a huge ellipse on a fine
// volume gets a coarser grid instead of stalling the pointer.
constexpr double maximumSamples = 1e6;

constexpr double pi = 3.14159265358979323846;
// The radius of a sphere of 1 cm³ (1000 mm³), in mm.
const double peakRadius = std::cbrt(3000.0 / (4.0 * pi));
// The sphere means SUVpeak adds up at most, a bound for the pointer's sake
// (a PET region of a few thousand voxels needs a fraction of it): past it,
// every n-th voxel of the region is taken as a centre.
constexpr double maximumPeakWork = 2e7;

size_t pointsNeeded(VLMeasurementKind kind) { return kind == VLMeasurementKind::angle ? 3 : 2; }

// The samples of the volume, or null when the buffer cannot hold them.
const uint8_t *samplesOf(const VLData &volume, const VLVolumeFrame &frame)
{
    const VLBuffer &data = volume.data();
    if (!frame.valid() || glm::u64vec3(volume.width(), volume.height(), volume.depth()) != frame.size || !data ||
        data->size() < frame.size.x * frame.size.y * frame.size.z * 2)
        return nullptr;
    return data->data();
}

int16_t sampleOf(const uint8_t *samples, const VLVolumeFrame &frame, const glm::u64vec3 &voxel)
{
    int16_t sample = 0;
    std::memcpy(&sample, samples + ((voxel.z * frame.size.y + voxel.y) * frame.size.x + voxel.x) * 2, sizeof sample);
    return sample;
}

glm::u64vec3 voxelAt(const glm::dvec3 &index) { return glm::u64vec3(glm::floor(index + 0.5)); }

// The voxel steps whose centres lie within the radius of a voxel's centre.
std::vector<glm::i64vec3> sphereOffsets(const VLVolumeFrame &frame, double radius)
{
    std::vector<glm::i64vec3> offsets;
    const glm::i64vec3 reach(glm::ceil(glm::dvec3(radius) / frame.spacing) + 1.0);
    for (int64_t k = -reach.z; k <= reach.z; ++k)
        for (int64_t j = -reach.y; j <= reach.y; ++j)
            for (int64_t i = -reach.x; i <= reach.x; ++i) {
                const glm::dvec3 step = frame.axes * (glm::dvec3(i, j, k) * frame.spacing);
                if (glm::dot(step, step) <= radius * radius)
                    offsets.emplace_back(i, j, k);
            }
    return offsets;
}

// Running sums of the sampled values.
struct Tally {
    double sum = 0.0;
    double squares = 0.0;
    double minimum = std::numeric_limits<double>::max();
    double maximum = std::numeric_limits<double>::lowest();
    size_t count = 0;

    void add(double value)
    {
        sum += value;
        squares += value * value;
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
        ++count;
    }
};

std::string formatted(const char *format, double a, double b = 0, double c = 0, double d = 0, double e = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c, d, e);
    return text;
}

} // namespace

VLMeasurement VLMeasurement::onPane(VLMeasurementKind kind, const VLPaneMapping &pane)
{
    VLMeasurement measurement;
    measurement.kind = kind;
    measurement.planeNormal = pane.normal;
    measurement.planeRight = pane.right;
    measurement.planeOffset = glm::dot(pane.normal, pane.centre);
    measurement.planeTolerance = 0.5 * pane.frame.stepAlong(pane.normal);
    return measurement;
}

bool VLMeasurement::complete() const { return points.size() >= pointsNeeded(kind); }

bool VLMeasurement::visibleOn(const VLPaneMapping &pane) const
{
    if (std::abs(glm::dot(planeNormal, pane.normal)) < 1.0 - parallel)
        return false;
    // Measured along the measurement's own normal, so a flipped normal on
    // the pane still finds the same plane. The slack keeps a zero tolerance
    // (a frame without spacing) showing on its own plane.
    const double distance = std::abs(glm::dot(planeNormal, pane.centre) - planeOffset);
    return distance <= planeTolerance + 1e-9;
}

double VLMeasurement::lengthMillimetres() const
{
    if (points.size() < 2)
        return 0.0;
    return glm::length(points[1] - points[0]);
}

double VLMeasurement::angleDegrees() const
{
    if (points.size() < 3)
        return 0.0;
    const glm::dvec3 a = points[0] - points[1], b = points[2] - points[1];
    if (glm::length(a) == 0.0 || glm::length(b) == 0.0)
        return 0.0;
    // atan2 of sine and cosine stays accurate near 0° and 180°, where acos does not.
    return std::atan2(glm::length(glm::cross(a, b)), glm::dot(a, b)) * 180.0 / pi;
}

VLRegionStatistics VLMeasurement::regionStatistics(const VLData &volume, const VLVolumeFrame &frame) const
{
    VLRegionStatistics statistics;
    if (points.size() < 2)
        return statistics;
    const glm::dvec3 down = glm::cross(planeNormal, planeRight);
    const glm::dvec3 diagonal = points[1] - points[0];
    const double a = std::abs(glm::dot(diagonal, planeRight)) * 0.5;
    const double b = std::abs(glm::dot(diagonal, down)) * 0.5;
    statistics.areaSquareMillimetres = pi * a * b;
    const uint8_t *samples = samplesOf(volume, frame);
    const double finest = std::min({frame.spacing.x, frame.spacing.y, frame.spacing.z});
    if (!samples || a <= 0.0 || b <= 0.0 || !std::isfinite(a * b))
        return statistics;
    double grid = std::max(finest, std::sqrt(4.0 * a * b / maximumSamples));
    // A long thin ellipse can still make a long grid: coarsen until it is short.
    while ((2.0 * a / grid + 1.0) * (2.0 * b / grid + 1.0) > maximumSamples)
        grid *= 1.5;
    // Stepped in index space: one conversion for the whole grid.
    const glm::dvec3 middle = frame.indexFromPatient((points[0] + points[1]) * 0.5);
    const glm::dvec3 across = frame.indexDirection(planeRight) * grid, along = frame.indexDirection(down) * grid;
    const int64_t columns = int64_t(a / grid), rows = int64_t(b / grid);
    // The statistics are in the file's units, like the probe's value.
    const VLValueMap &map = volume.valueMap();
    Tally tally;
    std::vector<glm::u64vec3> centres;
    for (int64_t j = -rows; j <= rows; ++j)
        for (int64_t i = -columns; i <= columns; ++i) {
            const double u = double(i) * grid / a, v = double(j) * grid / b;
            if (u * u + v * v > 1.0)
                continue;
            const glm::dvec3 index = middle + across * double(i) + along * double(j);
            if (!frame.contains(index))
                continue;
            tally.add(map.value(sampleOf(samples, frame, voxelAt(index))));
            if (suvFactor)
                centres.push_back(voxelAt(index));
        }
    if (tally.count == 0)
        return statistics;
    statistics.samples = tally.count;
    statistics.mean = tally.sum / double(tally.count);
    // The spread of the region itself (population), not an estimate for a larger one.
    statistics.standardDeviation =
        std::sqrt(std::max(0.0, tally.squares / double(tally.count) - statistics.mean * statistics.mean));
    statistics.minimum = tally.minimum;
    statistics.maximum = tally.maximum;
    if (suvFactor) {
        statistics.suvMax = statistics.maximum * *suvFactor;
        statistics.suvMean = statistics.mean * *suvFactor;
        statistics.suvPeak = peakMean(samples, frame, map, centres) * *suvFactor;
    }
    return statistics;
}

double VLMeasurement::peakMean(const uint8_t *samples, const VLVolumeFrame &frame, const VLValueMap &map,
                               const std::vector<glm::u64vec3> &voxels)
{
    // The grid may sample a voxel more than once; each is one centre.
    std::vector<glm::u64vec3> centres = voxels;
    const auto order = [](const glm::u64vec3 &p, const glm::u64vec3 &q) {
        return std::tie(p.z, p.y, p.x) < std::tie(q.z, q.y, q.x);
    };
    std::sort(centres.begin(), centres.end(), order);
    centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
    const std::vector<glm::i64vec3> offsets = sphereOffsets(frame, peakRadius);
    const double work = double(centres.size()) * double(offsets.size());
    const size_t stride = std::max<size_t>(1, size_t(std::ceil(work / maximumPeakWork)));
    const glm::i64vec3 size(frame.size);
    double peak = std::numeric_limits<double>::lowest();
    for (size_t c = 0; c < centres.size(); c += stride) {
        const glm::i64vec3 centre(centres[c]);
        double sum = 0.0;
        size_t count = 0;
        for (const glm::i64vec3 &offset : offsets) {
            const glm::i64vec3 voxel = centre + offset;
            if (glm::any(glm::lessThan(voxel, glm::i64vec3(0))) || glm::any(glm::greaterThanEqual(voxel, size)))
                continue;
            sum += map.value(sampleOf(samples, frame, glm::u64vec3(voxel)));
            ++count;
        }
        if (count > 0)
            peak = std::max(peak, sum / double(count));
    }
    return peak;
}

std::string VLMeasurement::unitOf(const std::string &modality) { return modality == "CT" ? "HU" : std::string(); }

std::string VLMeasurement::label(const VLData &volume, const VLVolumeFrame &frame) const
{
    if (!complete())
        return {};
    switch (kind) {
    case VLMeasurementKind::length:
        return formatted("%.1f mm", lengthMillimetres());
    case VLMeasurementKind::angle:
        return formatted("%.1f\u00b0", angleDegrees());
    case VLMeasurementKind::ellipse:
        break;
    }
    const VLRegionStatistics s = regionStatistics(volume, frame);
    if (s.samples == 0)
        return formatted("area %.1f mm\u00b2", s.areaSquareMillimetres);
    if (valueUnit.empty())
        return formatted("mean %.1f sd %.1f min %.0f max %.0f area %.1f mm\u00b2", s.mean, s.standardDeviation,
                         s.minimum, s.maximum, s.areaSquareMillimetres) +
               uptakeText(s);
    const std::string unit = " " + valueUnit;
    return formatted("mean %.1f", s.mean) + unit + formatted(" sd %.1f", s.standardDeviation) + unit +
           formatted(" min %.0f", s.minimum) + unit + formatted(" max %.0f", s.maximum) + unit +
           formatted(" area %.1f mm\u00b2", s.areaSquareMillimetres) + uptakeText(s);
}

std::string VLMeasurement::uptakeText(const VLRegionStatistics &s)
{
    if (!s.suvMax || !s.suvMean || !s.suvPeak)
        return {};
    return formatted(" SUVmax %.2f SUVmean %.2f SUVpeak %.2f", *s.suvMax, *s.suvMean, *s.suvPeak);
}
