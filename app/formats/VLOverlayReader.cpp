/*
 * Finds out which of three overlay kinds a path holds and hands it to the matching reader. The
 * label map test comes first and works from the path alone, so a file is opened as DICOM only
 * after that test turns it down. From there the SOP class or modality of the dataset picks the
 * reader, and a path that fits none comes back as a VLFailure naming it.
 */
#include "VLOverlayReader.h"

#include "VLLabelMapReader.h"
#include "VLOpenedDicom.h"
#include "VLSegReader.h"
#include "VLStructureSetReader.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

namespace {

std::string kindOf(DcmDataset &dataset)
{
    OFString sopClass, modality;
    dataset.findAndGetOFString(DCM_SOPClassUID, sopClass);
    dataset.findAndGetOFString(DCM_Modality, modality);
    // Either attribute is enough, so a file without a SOP class still counts when its modality
    // says SEG.
    if (sopClass == UID_SegmentationStorage || modality == "SEG")
        return "SEG";
    if (sopClass == UID_RTStructureSetStorage || modality == "RTSTRUCT")
        return "RTSTRUCT";
    return modality.c_str();
}

} // namespace

VLResult<VLOverlay> VLOverlayReader::read(const std::filesystem::path &path)
{
    if (VLLabelMapReader::isLabelMapFile(path))
        return VLLabelMapReader::read(path);
    std::string failure;
    std::unique_ptr<VLOpenedDicom> file = VLOpenedDicom::open(path.string(), &failure);
    if (!file)
        return VLFailure{path.string() + " is not a label map, segmentation or structure set: " + failure};
    const std::string kind = kindOf(file->dataset());
    if (kind == "SEG")
        return VLSegReader::read(*file);
    if (kind == "RTSTRUCT")
        return VLStructureSetReader::read(*file);
    return VLFailure{path.string() + " is not a segmentation or structure set" +
                     (kind.empty() ? std::string() : " (its modality is " + kind + ")")};
}
