/*
 * Finds the label at the voxel nearest a patient-space point, answering 0 when there is none to
 * read, and looks up the segment with a given value.
 */
#include "VLLabelVolume.h"

#include "VLVolumeFrame.h"

#include <glm/common.hpp>

#include <cmath>

VLLabelVolume::VLLabelVolume(std::shared_ptr<const VLData> labels, std::vector<VLSegment> segments)
    : labels_(std::move(labels)), segments_(std::move(segments))
{
}

uint16_t VLLabelVolume::labelAt(const std::array<double, 3> &lps) const
{
    if (!labels_ || !labels_->data())
        return 0;
    const VLVolumeFrame frame = VLVolumeFrame::forVolume(*labels_);
    if (!frame.valid())
        return 0;
    const glm::dvec3 index = frame.indexFromPatient(glm::dvec3(lps[0], lps[1], lps[2]));
    if (!frame.contains(index))
        return 0;
    const glm::u64vec3 at(glm::round(index));
    // x runs fastest: in a volume 4 wide and 3 high, voxel (1, 2, 1) is at (1 × 3 + 2) × 4 + 1 =
    // 21.
    const uint64_t offset = (at.z * frame.size.y + at.y) * frame.size.x + at.x;
    // A volume whose buffer is shorter than its size says has no label there.
    if ((offset + 1) * sizeof(uint16_t) > labels_->data()->size())
        return 0;
    return reinterpret_cast<const uint16_t *>(labels_->data()->data())[offset];
}

// The first match wins, and null means no match. The pointer refers into segments_, so it must not
// outlive this object.
const VLSegment *VLLabelVolume::segment(uint32_t value) const
{
    for (const VLSegment &s : segments_)
        if (s.value == value)
            return &s;
    return nullptr;
}
