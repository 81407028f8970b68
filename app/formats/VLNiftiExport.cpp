#include "VLNiftiExport.h"

#include "VLAtomicFile.h"
#include "VLNiftiReader.h"

#include <charconv>
#include <cmath>

namespace {

// Six significant digits, as dcm2niix writes gradients; a negative zero,
// which a rounding of the projection leaves, is written as 0.
void appendNumber(std::string &out, double value)
{
    if (!std::isfinite(value))
        value = 0;
    if (value == 0)
        value = 0; // drops the sign of -0
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.append(text, written.ptr);
}

std::string line(const std::vector<double> &values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ' ';
        appendNumber(text, values[i]);
    }
    return text + "\n";
}

std::string writeText(const std::filesystem::path &path, const std::string &text)
{
    VLAtomicFile file(path);
    if (!file.problem().empty() || !file.write(text.data(), text.size()) || !file.commit())
        return path.string() + " could not be written: " + file.problem();
    return {};
}

double determinant(const VLNiftiGeometry::Affine &a)
{
    return a[0] * (a[5] * a[10] - a[6] * a[9]) - a[1] * (a[4] * a[10] - a[6] * a[8]) +
           a[2] * (a[4] * a[9] - a[5] * a[8]);
}

} // namespace

bool VLNiftiExport::isNiftiName(const std::filesystem::path &path) { return VLNiftiReader::isNiftiFile(path); }

void VLNiftiExport::setWindow(VLNiftiSidecar &sidecar, const VLData &volume, int64_t level, int64_t width)
{
    const VLValueMap &map = volume.valueMap();
    sidecar.windowCenter = map.value(double(level));
    sidecar.windowWidth = double(width) * std::fabs(map.slope);
}

VLResult<VLNiftiWriter::Written> VLNiftiExport::write(const VLData &volume, const VLNiftiSidecar &sidecar,
                                                      const std::filesystem::path &out)
{
    VLResult<VLNiftiWriter::Written> written = VLNiftiWriter::write(volume, out);
    if (!written.ok())
        return written;
    const std::filesystem::path json = VLNiftiSidecar::pathFor(out);
    if (std::string problem = sidecar.write(json); !problem.empty())
        return VLFailure{json.string() + " could not be written: " + problem};
    return written;
}

VLResult<VLNiftiWriter::Written> VLNiftiExport::write(const VLData &first, const VLNiftiWriter::Series &series,
                                                      const VLNiftiSidecar &sidecar,
                                                      const std::optional<Diffusion> &diffusion,
                                                      const std::filesystem::path &out)
{
    VLResult<VLNiftiWriter::Written> written = VLNiftiWriter::write(first, series, out);
    if (!written.ok())
        return written;
    const std::filesystem::path json = VLNiftiSidecar::pathFor(out);
    if (std::string problem = sidecar.write(json); !problem.empty())
        return VLFailure{json.string() + " could not be written: " + problem};
    if (!diffusion)
        return written;
    const auto vectors = voxelGradients(diffusion->gradients, first.direction(), written.value().affine);
    if (std::string problem = writeText(besideImage(out, ".bval"), bvalText(diffusion->bValues)); !problem.empty())
        return VLFailure{problem};
    if (std::string problem = writeText(besideImage(out, ".bvec"), bvecText(vectors)); !problem.empty())
        return VLFailure{problem};
    return written;
}

std::filesystem::path VLNiftiExport::besideImage(const std::filesystem::path &image, const std::string &extension)
{
    std::filesystem::path path = image;
    if (path.extension() == ".gz" || path.extension() == ".GZ")
        path.replace_extension();
    return path.replace_extension(extension);
}

// FSL reads a gradient in the image's voxel axes, not in patient space: its
// components along the axes in which the first, second and third index grow.
// Those axes are the volume's row, column and normal directions, and since
// LPS and RAS differ by the same sign change for the gradient and for the
// axes, the projections are taken in LPS directly. FSL then counts voxels in
// radiological order: for an image whose affine has a positive determinant
// (neurological storage, as DICOM's row, column and normal give for axial
// slices) it reverses the first axis, so the x component changes sign there.
// dcm2niix states the same rule; its files differ from these only in that it
// turns the rows upside down first (its second axis is minus the column
// direction), so its numbers for the same acquisition differ from these in
// the sign of x or y, each describing its own image correctly.
std::array<std::vector<double>, 3> VLNiftiExport::voxelGradients(const std::vector<std::array<double, 3>> &gradients,
                                                                 const std::array<double, 9> &direction,
                                                                 const VLNiftiGeometry::Affine &affine)
{
    std::array<std::vector<double>, 3> vectors;
    const bool neurological = determinant(affine) > 0;
    for (const std::array<double, 3> &gradient : gradients) {
        for (size_t axis = 0; axis < 3; ++axis) {
            double along = 0;
            for (size_t i = 0; i < 3; ++i)
                along += gradient[i] * direction[axis * 3 + i];
            vectors[axis].push_back(axis == 0 && neurological ? -along : along);
        }
    }
    return vectors;
}

std::string VLNiftiExport::bvalText(const std::vector<double> &bValues) { return line(bValues); }

std::string VLNiftiExport::bvecText(const std::array<std::vector<double>, 3> &vectors)
{
    return line(vectors[0]) + line(vectors[1]) + line(vectors[2]);
}
