/*
 * Collects what a segmentation says about each of its frames into one flat record per frame. The
 * frame's own item and the shared item are looked up once per frame, and each group of attributes
 * is taken from the first of the two that holds it. Attributes that are missing or malformed leave
 * their field at its default instead of failing, so the caller must check what it needs.
 */
#include "VLSegFrames.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <cmath>

namespace {

DcmItem *firstItem(DcmItem *item, const DcmTagKey &sequence)
{
    DcmItem *found = nullptr;
    if (!item || item->findAndGetSequenceItem(sequence, found, 0).bad())
        return nullptr;
    return found;
}

// The group's item: the frame's own, else the shared one.
DcmItem *group(DcmItem *perFrame, DcmItem *shared, const DcmTagKey &sequence)
{
    // The choice is made for the whole group: if the frame has its own item, an attribute missing
    // from it is not looked up in the shared one.
    if (DcmItem *own = firstItem(perFrame, sequence))
        return own;
    return firstItem(shared, sequence);
}

// N finite numbers of one attribute, or nothing.
template <size_t N>
std::optional<std::array<double, N>> numbers(DcmItem *item, const DcmTagKey &tag)
{
    if (!item)
        return std::nullopt;
    std::array<double, N> values{};
    for (size_t i = 0; i < N; ++i) {
        Float64 value = 0.0;
        // A single missing or non-finite component rejects the whole attribute, so a position
        // never comes back half filled.
        if (item->findAndGetFloat64(tag, value, static_cast<unsigned long>(i)).bad() || !std::isfinite(value))
            return std::nullopt;
        values[i] = value;
    }
    return values;
}

uint32_t segmentOf(DcmItem *identification)
{
    Uint16 number = 0;
    if (!identification || identification->findAndGetUint16(DCM_ReferencedSegmentNumber, number).bad())
        return 0;
    return number;
}

void readSource(DcmItem *derivation, VLSegFrame &frame)
{
    DcmItem *source = firstItem(derivation, DCM_SourceImageSequence);
    if (!source)
        return;
    OFString uid;
    if (source->findAndGetOFString(DCM_ReferencedSOPInstanceUID, uid).good())
        frame.sourceSOPInstanceUID = uid.c_str();
    Sint32 number = 0;
    // Frame numbers start at 1, so zero or a negative number leaves sourceFrame at 0, meaning
    // none.
    if (source->findAndGetSint32(DCM_ReferencedFrameNumber, number).good() && number > 0)
        frame.sourceFrame = static_cast<uint32_t>(number);
}

} // namespace

std::vector<VLSegFrame> VLSegFrames::read(DcmItem &dataset, uint32_t frames)
{
    DcmItem *shared = firstItem(&dataset, DCM_SharedFunctionalGroupsSequence);
    DcmSequenceOfItems *perFrameItems = nullptr;
    dataset.findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, perFrameItems);
    std::vector<VLSegFrame> described(frames);
    // The items are walked in order: asking for item i each time would walk
    // the list from its start for every frame.
    DcmObject *next = perFrameItems ? perFrameItems->nextInContainer(nullptr) : nullptr;
    for (uint32_t index = 0; index < frames; ++index) {
        // When the sequence has fewer items than frames, next is null from there on and the
        // remaining frames are described by the shared groups alone.
        DcmItem *perFrame = static_cast<DcmItem *>(next);
        if (next)
            next = perFrameItems->nextInContainer(next);
        VLSegFrame &frame = described[index];
        frame.segment = segmentOf(group(perFrame, shared, DCM_SegmentIdentificationSequence));
        frame.position = numbers<3>(group(perFrame, shared, DCM_PlanePositionSequence), DCM_ImagePositionPatient);
        frame.orientation =
            numbers<6>(group(perFrame, shared, DCM_PlaneOrientationSequence), DCM_ImageOrientationPatient);
        DcmItem *measures = group(perFrame, shared, DCM_PixelMeasuresSequence);
        frame.pixelSpacing = numbers<2>(measures, DCM_PixelSpacing);
        // Optional in the record: without it the grid derives the slice step from the positions.
        if (const auto between = numbers<1>(measures, DCM_SpacingBetweenSlices))
            frame.spacingBetweenSlices = (*between)[0];
        readSource(group(perFrame, shared, DCM_DerivationImageSequence), frame);
    }
    return described;
}
