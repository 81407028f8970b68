#include "VLOrientationLabels.h"

#include "VLData.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

using Vector = std::array<double, 3>;

// The letter of each LPS axis, for the positive and the negative way along it.
constexpr char positiveLetters[3] = {'L', 'P', 'S'};
constexpr char negativeLetters[3] = {'R', 'A', 'I'};

Vector negated(const Vector &v) { return {-v[0], -v[1], -v[2]}; }

double length(const Vector &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

char letterOf(const Vector &v, size_t axis) { return v[axis] > 0 ? positiveLetters[axis] : negativeLetters[axis]; }

} // namespace

std::string VLOrientationLabels::letters(const Vector &vector)
{
    const double size = length(vector);
    if (!std::isfinite(size) || size == 0.0)
        return {};
    std::array<size_t, 3> axes{};
    std::iota(axes.begin(), axes.end(), 0);
    // Strongest first; a stable sort keeps x before y before z on equal terms.
    std::stable_sort(axes.begin(), axes.end(),
                     [&](size_t a, size_t b) { return std::abs(vector[a]) > std::abs(vector[b]); });
    std::string text(1, letterOf(vector, axes[0]));
    if (std::abs(vector[axes[1]]) / size >= negligible)
        text += letterOf(vector, axes[1]);
    return text;
}

VLOrientationLabels VLOrientationLabels::forDirection(const std::array<double, 9> &direction)
{
    const Vector row{direction[0], direction[1], direction[2]};
    const Vector column{direction[3], direction[4], direction[5]};
    VLOrientationLabels labels{letters(negated(column)), letters(column), letters(negated(row)), letters(row)};
    // Half a set of letters would mislead more than none.
    if (labels.top.empty() || labels.left.empty())
        return {};
    return labels;
}

VLOrientationLabels VLOrientationLabels::forVolume(const VLData &volume)
{
    if (!volume.hasPatientOrientation())
        return {};
    return forDirection(volume.direction());
}
