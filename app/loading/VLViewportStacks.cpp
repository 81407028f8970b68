/*
 * Gathers the stacks found in several paths into one flat list, from which a viewport's choice can
 * be looked up and opened. Each entry keeps its path, the scan it came from and its place in that
 * scan, and opening it passes the scan along with the request. Patient and frame of reference
 * identifiers are not part of the list; they are read from a stack's first file when asked for.
 */
#include "VLViewportStacks.h"

#include "VLOpenedDicom.h"

#include <dcmtk/dcmdata/dcdeftag.h>

VLViewportStacks VLViewportStacks::scan(const std::vector<std::string> &paths)
{
    VLViewportStacks stacks;
    for (const std::string &path : paths) {
        std::optional<std::vector<VLStack>> scanned = VLVolumeSource::catalogue({path, std::nullopt, std::nullopt});
        if (!scanned)
            continue;
        // The entries of one path share a single scan, so a Found copied out of the list keeps its
        // stacks alive by itself.
        const auto shared = std::make_shared<const std::vector<VLStack>>(std::move(*scanned));
        for (size_t i = 0; i < shared->size(); ++i)
            stacks.m_found.push_back({path, shared, i});
    }
    return stacks;
}

std::optional<VLViewportStacks::Found> VLViewportStacks::find(const VLSeriesChoice &choice) const
{
    // The first match wins: when two paths hold the same series and index, the path given earlier
    // is used.
    for (const Found &found : m_found)
        if (found.stack().seriesUID == choice.seriesUID && found.stack().index == choice.stack.value_or(0))
            return found;
    return std::nullopt;
}

VLOpenResult VLViewportStacks::open(const Found &found)
{
    VLSourceRequest request{found.path, std::nullopt, VLSeriesChoice{found.stack().seriesUID, found.stack().index}};
    request.scanned = *found.scan;
    return VLVolumeSource::open(request);
}

VLViewportStacks::Identity VLViewportStacks::identityOf(const VLStack &stack)
{
    Identity identity;
    if (stack.slices.empty())
        return identity;
    // Only short values are read: the pixels stay on disk.
    const std::unique_ptr<VLOpenedDicom> file = VLOpenedDicom::open(stack.first().path.string(), nullptr, 256);
    if (!file)
        return identity;
    OFString value;
    // Each value is taken only if its own lookup succeeds, so a missing tag leaves that string
    // empty and the others are still read.
    if (file->dataset().findAndGetOFString(DCM_FrameOfReferenceUID, value).good())
        identity.frameOfReferenceUID = value.c_str();
    if (file->dataset().findAndGetOFString(DCM_PatientID, value).good())
        identity.patientID = value.c_str();
    if (file->dataset().findAndGetOFString(DCM_BodyPartExamined, value).good())
        identity.bodyPart = value.c_str();
    return identity;
}

std::string VLViewportStacks::listing() const
{
    if (m_found.empty())
        return "  none\n";
    std::string text;
    for (const Found &found : m_found) {
        const VLStack &stack = found.stack();
        // A stack without slices has no first record to ask, so its modality is left blank.
        text += "  " + stack.seriesUID + ":" + std::to_string(stack.index) + "  " +
                (stack.slices.empty() ? std::string() : stack.first().modality) + "  " +
                std::to_string(stack.depth()) + (stack.depth() == 1 ? " slice" : " slices");
        if (!stack.slices.empty() && stack.first().seriesDescription)
            text += "  " + *stack.first().seriesDescription;
        text += "\n";
    }
    return text;
}
