/*
 * Loads a label volume and rebuilds it as an overlay. read() picks the NIfTI or the NRRD path, and
 * both hand back a VLData whose 16-bit samples still need their value map. labelsOf() applies that
 * map, refuses the first voxel that is no label and marks which labels occur. read() then puts the
 * labels on a copy of the volume and lists a segment for each marked label except 0.
 */
#include "VLLabelMapReader.h"

#include "VLLog.h"
#include "VLNiftiReader.h"
#include "VLNrrdFields.h"
#include "VLNrrdImport.h"
#include "VLSegmentPalette.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

bool isFloatingPoint(VLSampleType type) { return type == VLSampleType::float32 || type == VLSampleType::float64; }

std::string floatRefusal(const std::filesystem::path &path, VLSampleType type)
{
    return path.string() + " is not a label map: its samples are " + std::string(vlSampleTypeName(type)) +
           ", not whole numbers";
}

// The volume as read, its samples still signed 16-bit under their value map.
struct ReadVolume {
    // read() dereferences this without a check, so a reader that reports success must have set it.
    std::shared_ptr<VLData> volume;
};

VLResult<ReadVolume> readNifti(const std::filesystem::path &path)
{
    VLResult<VLNiftiVolume> read = VLNiftiReader::read(path);
    if (!read.ok())
        return read.failure();
    // The type is the one the file declares, so a floating-point file is refused even when its
    // values all happen to be whole.
    if (isFloatingPoint(read.value().sampleType))
        return VLFailure{floatRefusal(path, read.value().sampleType)};
    if (read.value().volumes > 1)
        return VLFailure{path.string() + " is not a label map: it holds " + std::to_string(read.value().volumes) +
                         " volumes, a label map one"};
    return ReadVolume{read.value().volume};
}

VLResult<ReadVolume> readNrrd(const std::filesystem::path &path)
{
    // The type is checked before the samples are read: a float volume is not read at all.
    const std::optional<NRRDfmt> header = VLNrrdImport::readHeader(path);
    if (!header)
        return VLFailure{path.string() + " is not a NRRD volume this viewer reads"};
    // A header without a type counts as short. A type that sampleType() does not know passes this
    // check and is left to load() to accept or refuse.
    const std::optional<VLSampleType> type = VLNrrdFields::sampleType(header->type.empty() ? "short" : header->type);
    if (type && isFloatingPoint(*type))
        return VLFailure{floatRefusal(path, *type)};
    VLResult<NRRDfmt> read = VLNrrdImport::load(path, std::nullopt);
    if (!read.ok())
        return read.failure();
    const NRRDfmt &record = read.value();
    auto volume = std::make_shared<VLData>();
    volume->setWidth(record.width);
    volume->setHeight(record.height);
    // A two-dimensional record becomes one slice, whatever its depth field holds; labelsOf()
    // multiplies by this depth to count the voxels.
    volume->setDepth(record.dimension >= 3 ? record.depth : 1);
    volume->setCellspaceX(record.cellspaceX);
    volume->setCellspaceY(record.cellspaceY);
    volume->setCellspaceZ(record.cellspaceZ);
    volume->setOrigin(record.lpsOrigin());
    volume->setDirection(record.lpsDirection());
    volume->setData(record.data);
    // The map has to travel with the samples, because labelsOf() needs it to get from stored
    // numbers to the file's values.
    volume->setValueMap(record.valueMap);
    return ReadVolume{volume};
}

// A value for a message: whole numbers as integers, others as they are.
std::string valueText(double value)
{
    // The size limit keeps the cast within int64_t. 1234567 is printed in full here, where %g
    // would give 1.23457e+06; 2.5, infinities and NaN go on to %g.
    if (std::isfinite(value) && value == std::nearbyint(value) && std::abs(value) < 1e15)
        return std::to_string(int64_t(value));
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The labels of the samples, or why they are not labels.
VLResult<VLBuffer> labelsOf(const std::filesystem::path &path, const VLData &volume, std::vector<bool> &present)
{
    const VLBuffer &samples = volume.data();
    const uint64_t count = volume.width() * volume.height() * volume.depth();
    // Two bytes per sample. A longer buffer is accepted and its tail ignored.
    if (!samples || samples->size() < count * 2)
        return VLFailure{path.string() + " holds fewer samples than its size says"};
    std::shared_ptr<VLBytes> labels = VLBytes::allocate(size_t(count * 2));
    if (!labels)
        return VLFailure{"not enough memory to load " + path.string(), true};
    const VLValueMap map = volume.valueMap();
    // Each of the 65536 stored values maps to one label: a table makes the
    // pass over the voxels one look-up each, and says once which are refused.
    constexpr int32_t notWhole = -1, outOfRange = -2;
    // Entries are signed 32-bit to hold labels up to 65535 as well as the two negative refusal
    // codes. Stored value -32768 sits at index 0 and 32767 at index 65535.
    std::vector<int32_t> table(65536);
    for (int stored = -32768; stored <= 32767; ++stored) {
        const double value = map.value(stored);
        const double whole = std::nearbyint(value);
        int32_t &entry = table[size_t(stored + 32768)];
        // The tolerance absorbs rounding in the map's arithmetic: 2.9995 becomes label 3, while
        // 2.5 is refused. Values that are not finite must be caught here, before the cast to an
        // integer.
        if (!std::isfinite(value) || std::abs(value - whole) > 1e-3)
            entry = notWhole;
        else if (whole < 0.0 || whole > 65535.0)
            entry = outOfRange;
        else
            entry = int32_t(whole);
    }
    const auto *in = reinterpret_cast<const int16_t *>(samples->data());
    auto *out = reinterpret_cast<uint16_t *>(labels->mutableData());
    // A refused table entry matters only once a voxel uses it, so a map may send unused stored
    // values out of range without failing the file.
    for (uint64_t i = 0; i < count; ++i) {
        const int32_t label = table[size_t(in[i] + 32768)];
        if (label < 0) {
            const double value = map.value(in[i]);
            if (label == notWhole)
                return VLFailure{path.string() + " is not a label map: it holds the value " + valueText(value) +
                                 ", which is not a whole number"};
            return VLFailure{path.string() + " is not a label map: it holds the value " + valueText(value) +
                             ", outside 0 to 65535"};
        }
        out[i] = uint16_t(label);
        // The caller must size present for all 65536 labels, since nothing is checked here.
        present[size_t(label)] = true;
    }
    return VLBuffer(std::move(labels));
}

} // namespace

bool VLLabelMapReader::isLabelMapFile(const std::filesystem::path &path)
{
    return VLNiftiReader::isNiftiFile(path) || VLNrrdImport::isHeaderFile(path);
}

VLResult<VLOverlay> VLLabelMapReader::read(const std::filesystem::path &path)
{
    // Whatever is not NIfTI goes to the NRRD reader, so an unrelated file fails with that reader's
    // message.
    VLResult<ReadVolume> read = VLNiftiReader::isNiftiFile(path) ? readNifti(path) : readNrrd(path);
    if (!read.ok())
        return read.failure();
    const VLData &volume = *read.value().volume;
    std::vector<bool> present(65536, false);
    VLResult<VLBuffer> labels = labelsOf(path, volume, present);
    if (!labels.ok())
        return labels.failure();
    // The copy keeps the size, spacing, origin and direction that place the labels.
    auto placed = std::make_shared<VLData>(volume);
    placed->setData(labels.value());
    // The labels are final values already; the file's map left in place would be applied to them a
    // second time.
    placed->setValueMap(VLValueMap{});
    std::vector<VLSegment> segments;
    // Voxels holding 0, 3 and 7 give two segments, named 3 and 7, in ascending order. A volume of
    // zeros gives an overlay without segments, not a failure.
    for (uint32_t value = 1; value < present.size(); ++value) {
        if (!present[value])
            continue;
        VLSegment segment;
        segment.value = value;
        segment.number = value;
        segment.name = std::to_string(value);
        // Looked up by the label's value and not by its place in the list, so gaps in the
        // numbering do not shift the colours.
        segment.colour = VLSegmentPalette::colour(value);
        segments.push_back(std::move(segment));
    }
    VLOverlay overlay;
    overlay.path = path;
    overlay.modality = "LABELS";
    overlay.name = path.filename().string();
    overlay.labels.push_back(std::make_shared<const VLLabelVolume>(placed, std::move(segments)));
    vlLog("%s is a label map of %zu labels.", path.c_str(), overlay.labels.front()->segments().size());
    return overlay;
}
