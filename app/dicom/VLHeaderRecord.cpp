/*
 * Turns a parsed dataset into a header record. The image size is checked first and ends the work
 * when unusable; helpers then fill identity, geometry, dimension values and mosaic data in turn.
 * They share small getters that turn a failed lookup into an empty string, an empty optional or a
 * fallback, so a missing attribute never stops the record.
 */
#include "VLHeaderRecord.h"

#include "VLDimensionValues.h"
#include "VLFrameGroups.h"
#include "VLMosaic.h"
#include "VLTextValues.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <cmath>

namespace {

// Several values come back joined with backslashes, and a missing element looks the same as an
// empty one.
std::string textOf(DcmItem &dataset, const DcmTagKey &tag)
{
    OFString value;
    if (dataset.findAndGetOFStringArray(tag, value).bad())
        return {};
    return std::string(value.c_str(), value.length());
}

// Free text is kept only when it is UTF-8, so the JSON written from it stays valid.
std::optional<std::string> optionalText(DcmItem &dataset, const DcmTagKey &tag)
{
    std::string value = textOf(dataset, tag);
    if (value.empty() || !VLTextValues::isValidUtf8(value))
        return std::nullopt;
    return value;
}

// Takes the first value only, read as 32 bits and then widened.
std::optional<int64_t> optionalInteger(DcmItem &dataset, const DcmTagKey &tag)
{
    Sint32 value = 0;
    if (dataset.findAndGetSint32(tag, value).bad())
        return std::nullopt;
    return value;
}

// All or nothing: with N = 3, an element holding two values fails at i = 2 and gives nothing,
// never a half-filled array. Values past N are ignored.
template <size_t N>
std::optional<std::array<double, N>> numbers(DcmItem &dataset, const DcmTagKey &tag)
{
    std::array<double, N> values{};
    for (size_t i = 0; i < N; ++i) {
        Float64 value = 0;
        if (dataset.findAndGetFloat64(tag, value, static_cast<unsigned long>(i)).bad())
            return std::nullopt;
        values[i] = value;
    }
    return values;
}

uint16_t unsignedShort(DcmItem &dataset, const DcmTagKey &tag, uint16_t fallback)
{
    Uint16 value = 0;
    return dataset.findAndGetUint16(tag, value).good() ? value : fallback;
}

// Frame Time in ms, else the Cine Rate's frames per second turned into ms;
// nothing when neither is a positive, finite number.
std::optional<double> frameTimeOf(DcmItem &dataset)
{
    if (const auto time = numbers<1>(dataset, DCM_FrameTime); time && std::isfinite((*time)[0]) && (*time)[0] > 0.0)
        return (*time)[0];
    // A Frame Time of zero or below lands here as well. A Cine Rate of 25 gives 1000 / 25 = 40 ms.
    const std::optional<int64_t> rate = optionalInteger(dataset, DCM_CineRate);
    if (rate && *rate > 0)
        return 1000.0 / static_cast<double>(*rate);
    return std::nullopt;
}

// UIDs and modality use textOf, so they skip the UTF-8 check and are empty when absent; the
// scanner relies on that to fill in missing study and series UIDs.
void readIdentity(DcmItem &dataset, VLHeaderRecord &record)
{
    record.studyUID = textOf(dataset, DCM_StudyInstanceUID);
    record.seriesUID = textOf(dataset, DCM_SeriesInstanceUID);
    record.sopUID = textOf(dataset, DCM_SOPInstanceUID);
    record.seriesNumber = optionalInteger(dataset, DCM_SeriesNumber);
    record.seriesDescription = optionalText(dataset, DCM_SeriesDescription);
    record.modality = textOf(dataset, DCM_Modality);
    record.studyDate = optionalText(dataset, DCM_StudyDate);
    record.studyTime = optionalText(dataset, DCM_StudyTime);
    record.patientName = optionalText(dataset, DCM_PatientName);
    record.patientID = optionalText(dataset, DCM_PatientID);
    record.studyDescription = optionalText(dataset, DCM_StudyDescription);
    record.instanceNumber = optionalInteger(dataset, DCM_InstanceNumber);
    record.acquisitionDate = optionalText(dataset, DCM_AcquisitionDate);
}

// An enhanced object keeps its geometry in functional groups: the first
// frame's stand for the file where the top level has none (a multi-frame
// file's frames then get their own from VLMultiFrameScan).
template <size_t N>
std::optional<std::array<double, N>> frameNumbers(DcmItem &dataset, const DcmTagKey &group, const DcmTagKey &tag)
{
    if (const auto value = numbers<N>(dataset, tag))
        return value;
    // Also reached when the top level holds fewer than N values. Geometry shared by every frame is
    // found too, since find falls back to the shared group.
    if (DcmItem *item = VLFrameGroups::find(dataset, 0, group))
        return numbers<N>(*item, tag);
    return std::nullopt;
}

void readGeometry(DcmItem &dataset, VLHeaderRecord &record)
{
    record.position = frameNumbers<3>(dataset, DCM_PlanePositionSequence, DCM_ImagePositionPatient);
    record.orientation = frameNumbers<6>(dataset, DCM_PlaneOrientationSequence, DCM_ImageOrientationPatient);
    record.pixelSpacing = frameNumbers<2>(dataset, DCM_PixelMeasuresSequence, DCM_PixelSpacing);
    // Assigned only when found, so a reused record would keep its old spacing.
    if (const auto between = frameNumbers<1>(dataset, DCM_PixelMeasuresSequence, DCM_SpacingBetweenSlices))
        record.spacingBetweenSlices = (*between)[0];
}

void readMosaic(DcmItem &dataset, VLHeaderRecord &record)
{
    // Looked up at the top level only, unlike the geometry, and set before VLMosaic gets the
    // record.
    if (const auto thickness = numbers<1>(dataset, DCM_SliceThickness))
        record.sliceThickness = (*thickness)[0];
    VLMosaic::readHeader(dataset, record);
}

} // namespace

bool VLHeaderRecord::fromDataset(DcmItem &dataset, VLHeaderRecord &record, std::string *failure)
{
    // The fallback of 0 lets one test catch both a missing and a zero size. On failure these two
    // fields are already overwritten.
    record.rows = unsignedShort(dataset, DCM_Rows, 0);
    record.columns = unsignedShort(dataset, DCM_Columns, 0);
    if (record.rows == 0 || record.columns == 0) {
        if (failure)
            *failure = "no image (Rows or Columns missing or zero)";
        return false;
    }
    record.samplesPerPixel = unsignedShort(dataset, DCM_SamplesPerPixel, 1);
    record.bitsAllocated = unsignedShort(dataset, DCM_BitsAllocated, 0);
    // Kept as written, even below one: the frame scan refuses such a count.
    record.numberOfFrames = optionalInteger(dataset, DCM_NumberOfFrames).value_or(1);
    record.frameTime = frameTimeOf(dataset);
    readIdentity(dataset, record);
    readGeometry(dataset, record);
    VLDimensionValues::readFile(dataset, record);
    readMosaic(dataset, record);
    return true;
}

std::optional<std::string> VLHeaderRecord::patientKey() const
{
    if (!patientName && !patientID)
        return std::nullopt;
    // The newline sorts before any printable character, so "A\n2" comes before "AB\n1" and names
    // decide first. An ID alone gives "\n7".
    return patientName.value_or(std::string()) + '\n' + patientID.value_or(std::string());
}
