/*
 * Finds segmentations and structure sets among files and describes each from its header. beside
 * gathers the files under a chosen path that no image stack uses and hands them to scan, which
 * calls read for each; read opens the file and fromDataset fills the object. Files that cannot be
 * opened or are of another kind come back as nothing and are left out.
 */
#include "VLOverlayScan.h"

#include "VLDicomFileFinder.h"
#include "VLLog.h"
#include "VLOpenedDicom.h"
#include "VLTextValues.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <set>

namespace {

std::string text(DcmItem &item, const DcmTagKey &tag)
{
    OFString value;
    return item.findAndGetOFString(tag, value).good() ? std::string(value.c_str()) : std::string();
}

// Takes all values of the tag as one string, where text takes the first. Invalid UTF-8 yields
// nothing rather than a damaged string.
std::optional<std::string> freeText(DcmItem &item, const DcmTagKey &tag)
{
    OFString value;
    if (item.findAndGetOFStringArray(tag, value).bad() || value.empty() || !VLTextValues::isValidUtf8(value.c_str()))
        return std::nullopt;
    return std::string(value.c_str());
}

// Accepts null and returns null when the sequence is absent or empty, so calls can be nested to
// walk down several levels with one check at the end.
DcmItem *firstItem(DcmItem *item, const DcmTagKey &sequence)
{
    DcmItem *found = nullptr;
    if (!item || item->findAndGetSequenceItem(sequence, found, 0).bad())
        return nullptr;
    return found;
}

uint64_t items(DcmItem &dataset, const DcmTagKey &sequence)
{
    DcmSequenceOfItems *found = nullptr;
    return dataset.findAndGetSequence(sequence, found).good() && found ? found->card() : 0;
}

std::string kindOf(DcmItem &dataset)
{
    const std::string sopClass = text(dataset, DCM_SOPClassUID);
    const std::string modality = text(dataset, DCM_Modality);
    // Either the SOP class or the modality is enough, so an object with only one of them set is
    // still recognised. When they disagree, SEG wins because it is tested first.
    if (sopClass == UID_SegmentationStorage || modality == "SEG")
        return "SEG";
    if (sopClass == UID_RTStructureSetStorage || modality == "RTSTRUCT")
        return "RTSTRUCT";
    return {};
}

void readStructureSet(DcmItem &dataset, VLOverlayObject &object)
{
    object.segments = items(dataset, DCM_StructureSetROISequence);
    DcmItem *frame = firstItem(&dataset, DCM_ReferencedFrameOfReferenceSequence);
    if (frame)
        object.frameOfReferenceUID = text(*frame, DCM_FrameOfReferenceUID);
    // Follows the first item at each level, so a structure set that references several series is
    // tied to the first. frame may be null here; firstItem passes that through.
    DcmItem *series = firstItem(firstItem(frame, DCM_RTReferencedStudySequence), DCM_RTReferencedSeriesSequence);
    if (series)
        object.referencedSeriesUID = text(*series, DCM_SeriesInstanceUID);
    // Runs after fromDataset has tried Series Description, so the label only fills a gap.
    if (!object.description)
        object.description = freeText(dataset, DCM_StructureSetLabel);
}

} // namespace

bool VLOverlayScan::isOverlay(const VLHeaderRecord &record)
{
    // Goes by the modality alone, as the record is all it has; kindOf also looks at the SOP class.
    return record.modality == "SEG" || record.modality == "RTSTRUCT";
}

std::optional<VLOverlayObject> VLOverlayScan::fromDataset(DcmItem &dataset, const std::filesystem::path &path)
{
    // Decided before anything else is read, so a dataset of another kind costs two lookups.
    const std::string kind = kindOf(dataset);
    if (kind.empty())
        return std::nullopt;
    VLOverlayObject object;
    object.path = path;
    object.modality = kind;
    object.studyUID = text(dataset, DCM_StudyInstanceUID);
    object.seriesUID = text(dataset, DCM_SeriesInstanceUID);
    object.sopUID = text(dataset, DCM_SOPInstanceUID);
    Sint32 number = 0;
    if (dataset.findAndGetSint32(DCM_SeriesNumber, number).good())
        object.seriesNumber = number;
    object.description = freeText(dataset, DCM_SeriesDescription);
    object.patientName = freeText(dataset, DCM_PatientName);
    object.patientID = freeText(dataset, DCM_PatientID);
    object.studyDate = freeText(dataset, DCM_StudyDate);
    object.studyTime = freeText(dataset, DCM_StudyTime);
    object.studyDescription = freeText(dataset, DCM_StudyDescription);
    // A segmentation names its series directly under the dataset, while a structure set nests it
    // under the frame of reference.
    if (kind == "SEG") {
        object.segments = items(dataset, DCM_SegmentSequence);
        object.frameOfReferenceUID = text(dataset, DCM_FrameOfReferenceUID);
        if (DcmItem *series = firstItem(&dataset, DCM_ReferencedSeriesSequence))
            object.referencedSeriesUID = text(*series, DCM_SeriesInstanceUID);
    } else {
        readStructureSet(dataset, object);
    }
    return object;
}

std::optional<VLOverlayObject> VLOverlayScan::read(const std::filesystem::path &path)
{
    std::string failure;
    // Values past a few kilobytes (Pixel Data, Contour Data) are not loaded.
    std::unique_ptr<VLOpenedDicom> file = VLOpenedDicom::open(path.string(), &failure, 4096);
    if (!file)
        return std::nullopt;
    return fromDataset(file->dataset(), path);
}

std::vector<VLOverlayObject> VLOverlayScan::scan(const std::vector<VLFoundFile> &files)
{
    std::vector<VLOverlayObject> found;
    // Results keep the order of files. A file that yields nothing is skipped without a log line.
    for (const VLFoundFile &file : files)
        if (std::optional<VLOverlayObject> object = read(file.path))
            found.push_back(std::move(*object));
    if (!found.empty())
        vlLog("%zu segmentations and structure sets among %zu files that hold no image stack.", found.size(),
              files.size());
    return found;
}

std::vector<VLOverlayObject> VLOverlayScan::beside(const std::filesystem::path &chosen, const std::vector<VLStack> &stacks)
{
    std::set<std::filesystem::path> images;
    // Both sides are normalised as text, so a/./b.dcm and a/b.dcm match; the disk is not
    // consulted, and a link to an image under another name still counts as a separate file.
    for (const VLStack &stack : stacks)
        for (const VLHeaderRecord &slice : stack.slices)
            images.insert(slice.path.lexically_normal());
    std::vector<VLFoundFile> rest;
    for (VLFoundFile &file : VLDicomFileFinder::find(chosen))
        if (!images.count(file.path.lexically_normal()))
            rest.push_back(std::move(file));
    return scan(rest);
}
