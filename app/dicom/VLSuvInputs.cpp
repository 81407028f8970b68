/*
 * Gathers the text attributes that the SUV calculation needs from one data set, one file or a
 * scanned stack. The stack entry point reads its first file, and the file entry point loads the
 * data set and hands it to the collector that fills the fields. Every text goes through one
 * trimming step, which turns blank into absent. Only acquisition times become numbers here;
 * judging the other values is left to the calculator.
 */
#include "VLSuvInputs.h"

#include "VLDimensionValues.h"
#include "VLPrivateTags.h"
#include "VLStack.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <string_view>

namespace {

// An odd group number is private in DICOM, so its elements mean something only together with the
// creator name below.
constexpr Uint16 philipsGroup = 0x7053;
constexpr const char *philipsCreator = "Philips PET Private Group";

// Text made up of padding alone becomes nullopt, so an attribute that is present but blank is
// later reported as missing ("no Patient Weight") and not as unreadable.
std::optional<std::string> trimmed(OFString value)
{
    // Padding: spaces, and the NUL some writers pad UIDs and numbers with.
    const std::string_view padding(" \t\r\n\0", 5);
    // The explicit length keeps NUL characters in the copy, so that the search below can strip
    // them.
    std::string text(value.c_str(), value.length());
    const size_t first = text.find_first_not_of(padding);
    if (first == std::string::npos)
        return std::nullopt;
    const size_t last = text.find_last_not_of(padding);
    return text.substr(first, last - first + 1);
}

// A null item counts as an absent attribute, which lets the caller pass a missing sequence item
// straight in. Multiple values come back in one string joined by backslashes, the form in which
// Corrected Image is later searched for ATTN and DECY.
std::optional<std::string> textOf(DcmItem *item, const DcmTagKey &tag)
{
    OFString value;
    if (!item || item->findAndGetOFStringArray(tag, value).bad())
        return std::nullopt;
    return trimmed(value);
}

std::optional<std::string> privateText(DcmItem &dataset, Uint16 element)
{
    DcmElement *found = VLPrivateTags::find(dataset, philipsGroup, philipsCreator, element);
    OFString value;
    if (!found || found->getOFStringArray(value).bad())
        return std::nullopt;
    return trimmed(value);
}

// An acquisition time written as a date and time in one (enhanced objects).
std::optional<VLSuvInputs::Acquisition> acquisitionOf(DcmItem &dataset)
{
    // Eight characters are a date without a time. Such a value, or one whose time cannot be read,
    // falls through to the separate Acquisition Date and Time.
    if (const std::optional<std::string> when = textOf(&dataset, DCM_AcquisitionDateTime); when && when->size() > 8) {
        if (const std::optional<double> seconds = VLDimensionValues::secondsOfDateTime(*when))
            return VLSuvInputs::Acquisition{when->substr(0, 8), *seconds};
    }
    const std::optional<std::string> time = textOf(&dataset, DCM_AcquisitionTime);
    const std::optional<double> seconds = time ? VLDimensionValues::secondsOfDay(*time) : std::nullopt;
    if (!seconds)
        return std::nullopt;
    // The date may be empty here, but the time may not: without a readable time there is no
    // acquisition at all.
    return VLSuvInputs::Acquisition{textOf(&dataset, DCM_AcquisitionDate), *seconds};
}

} // namespace

VLSuvInputs VLSuvInputs::fromDataset(DcmItem &dataset)
{
    VLSuvInputs inputs;
    inputs.modality = textOf(&dataset, DCM_Modality).value_or(std::string());
    inputs.units = textOf(&dataset, DCM_Units);
    inputs.decayCorrection = textOf(&dataset, DCM_DecayCorrection);
    inputs.correctedImage = textOf(&dataset, DCM_CorrectedImage);
    inputs.seriesDate = textOf(&dataset, DCM_SeriesDate);
    inputs.seriesTime = textOf(&dataset, DCM_SeriesTime);
    inputs.timezoneOffset = textOf(&dataset, DCM_TimezoneOffsetFromUTC);
    if (const std::optional<Acquisition> acquisition = acquisitionOf(dataset))
        inputs.acquisitions.push_back(*acquisition);

    DcmItem *drug = nullptr;
    // On failure the pointer is reset, so the four dose fields below stay empty and the other
    // attributes are still collected.
    if (dataset.findAndGetSequenceItem(DCM_RadiopharmaceuticalInformationSequence, drug, 0).bad())
        drug = nullptr;
    inputs.startDateTime = textOf(drug, DCM_RadiopharmaceuticalStartDateTime);
    inputs.startTime = textOf(drug, DCM_RadiopharmaceuticalStartTime);
    inputs.totalDose = textOf(drug, DCM_RadionuclideTotalDose);
    inputs.halfLife = textOf(drug, DCM_RadionuclideHalfLife);

    inputs.patientWeight = textOf(&dataset, DCM_PatientWeight);
    inputs.patientSize = textOf(&dataset, DCM_PatientSize);
    inputs.patientSex = textOf(&dataset, DCM_PatientSex);
    inputs.philipsSuvScale = privateText(dataset, 0x00);
    inputs.philipsActivityScale = privateText(dataset, 0x09);
    return inputs;
}

VLResult<VLSuvInputs> VLSuvInputs::read(const std::filesystem::path &path)
{
    DcmFileFormat file;
    // The attributes all come before the pixels, which are never needed here.
    const OFCondition status = file.loadFileUntilTag(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength,
                                                     ERM_autoDetect, DCM_PixelData);
    if (status.bad())
        return VLFailure{path.string() + " could not be read for its SUV attributes: " + status.text()};
    return fromDataset(*file.getDataset());
}

VLResult<VLSuvInputs> VLSuvInputs::forStack(const VLStack &stack)
{
    // Must come before first(), which needs a slice to return.
    if (stack.slices.empty())
        return VLFailure{"the stack has no slices"};
    VLResult<VLSuvInputs> inputs = read(stack.first().path);
    if (!inputs.ok())
        return inputs;
    // The scan read every slice's acquisition; the first file's own is among them.
    std::vector<Acquisition> acquisitions;
    for (const VLHeaderRecord &slice : stack.slices)
        if (slice.acquisitionTime)
            acquisitions.push_back({slice.acquisitionDate, *slice.acquisitionTime});
    // The list replaces the first file's entry, which would otherwise appear twice. If no slice
    // carries a time, that entry stays as the only one.
    if (!acquisitions.empty())
        inputs.value().acquisitions = std::move(acquisitions);
    return inputs;
}
