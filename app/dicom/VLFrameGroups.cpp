/*
 * Looks a functional group up in the frame's own item first and in the shared item second, handing
 * back pointers into the dataset, which still owns them.
 */
#include "VLFrameGroups.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

namespace {

// The first item of a sequence inside item, or nullptr.
DcmItem *firstItem(DcmItem *item, const DcmTagKey &sequence)
{
    DcmItem *found = nullptr;
    if (!item || item->findAndGetSequenceItem(sequence, found, 0).bad())
        return nullptr;
    return found;
}

} // namespace

DcmItem *VLFrameGroups::find(DcmItem &dataset, uint32_t frame, const DcmTagKey &group)
{
    DcmItem *perFrame = nullptr;
    if (dataset.findAndGetSequenceItem(DCM_PerFrameFunctionalGroupsSequence, perFrame,
                                       static_cast<signed long>(frame))
            .good()) {
        if (DcmItem *found = firstItem(perFrame, group))
            return found;
    }
    // Reached when the frame has no per-frame item or its item lacks the group; a missing shared
    // sequence passes on as a null item and gives nullptr.
    return firstItem(firstItem(&dataset, DCM_SharedFunctionalGroupsSequence), group);
}

bool VLFrameGroups::hasPerFrameGroups(DcmItem &dataset)
{
    DcmItem *first = nullptr;
    return dataset.findAndGetSequenceItem(DCM_PerFrameFunctionalGroupsSequence, first, 0).good() && first;
}
